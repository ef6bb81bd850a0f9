"""What Debian knows of the packages of the toolchain: the versions
installed, the source packages they were built from, and where its
archive keeps the .deb files, with the hashes of its package index."""

import collections
import re
import urllib.parse

from release.command import ReleaseError, run

Package = collections.namedtuple(
    "Package", "name version arch source source_version built_using")

# The archive of Debian's own addresses, whatever mirror set-up used.
ARCHIVE = "https://deb.debian.org/"


def installed(names):
    """The installed packages among names, by name."""
    listing = run(["dpkg-query", "-W", "-f",
                   "${db:Status-Status}\t${Package}\t${Version}\t"
                   "${Architecture}\t${source:Package}\t${source:Version}\t"
                   "${Built-Using}\n", *names], ok_codes=(0, 1)).decode()
    packages = {}
    for line in listing.splitlines():
        status, *fields = line.split("\t")
        if status == "installed":
            packages[fields[0]] = Package(*fields)
    return packages


def true_source(package):
    """The source package the code comes from, and its version: the one
    that Built-Using names first (gcc-12 for the cross compilers, whose
    own source package holds only the packaging), else its own."""
    found = re.match(r"\s*([^\s(,]+) \(= ([^)]+)\)", package.built_using)
    if found:
        return found.group(1), found.group(2)
    return package.source, package.source_version


def upstream_version(version):
    """A Debian version without its epoch and its Debian revision."""
    version = version.split(":", 1)[-1]
    return version.rsplit("-", 1)[0] if "-" in version else version


def distro():
    with open("/etc/os-release") as f:
        release = dict(line.rstrip("\n").split("=", 1) for line in f
                       if "=" in line)
    return "%s-%s" % (release["ID"], release["VERSION_ID"].strip('"'))


def architecture():
    return run(["dpkg", "--print-architecture"]).decode().strip()


def quote(text):
    return urllib.parse.quote(text, safe=".-_~")


def purl(package, subpath=None):
    """The Package URL of a Debian package, with a file inside it."""
    text = "pkg:deb/debian/%s@%s?arch=%s&distro=%s" % (
        quote(package.name), quote(package.version), package.arch, distro())
    if subpath:
        text += "#" + "/".join(quote(part)
                               for part in subpath.strip("/").split("/"))
    return text


def archive_file(package):
    """The .deb of an installed package in Debian's archive: its URL and
    the SHA-256 that the package index gives.  The index must know the
    version: apt-get update, or a sources.list of snapshot.debian.org for
    an older one."""
    show = run(["apt-cache", "show", "--no-all-versions", "%s=%s" % (
        package.name, package.version)], ok_codes=(0, 100)).decode()
    fields = dict(re.findall(r"^(Filename|SHA256): (\S+)$", show, re.M))
    if set(fields) != {"Filename", "SHA256"}:
        raise ReleaseError("the package index does not list %s %s; run "
                           "apt-get update" % (package.name, package.version))
    # Which archive: Debian's own, or its security archive.
    madison = run(["apt-cache", "madison", package.name]).decode()
    archive = "debian"
    for line in madison.splitlines():
        parts = [part.strip() for part in line.split("|")]
        if len(parts) == 3 and parts[1] == package.version:
            archive = parts[2].split()[0].rstrip("/").rsplit("/", 1)[-1]
            break
    if archive not in ("debian", "debian-security"):
        archive = "debian"
    return ARCHIVE + archive + "/" + fields["Filename"], fields["SHA256"]
