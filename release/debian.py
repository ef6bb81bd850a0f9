"""What Debian knows of the packages of the toolchain: the versions
installed, the source packages they were built from, and where its
archive keeps the .deb files, with the hashes of its package index."""

import collections
import hashlib
import os
import re
import urllib.parse

from release import ReleaseError
from release.command import run

Package = collections.namedtuple(
    "Package", "name version arch source source_version built_using")

# The snapshot archive serves each file it holds at the SHA-1 of its
# bytes, for good.
SNAPSHOT_FILE = "https://snapshot.debian.org/file/"

# url: the .deb's permanent address; pool_path: its path in the archive.
DebFile = collections.namedtuple("DebFile", "url pool_path sha256 sha512")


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


def _os_release():
    with open("/etc/os-release") as f:
        return {name: value.strip('"') for name, value in
                (line.rstrip("\n").split("=", 1) for line in f if "=" in line)}


def distro():
    """The system, as the buildinfo names it: debian-12."""
    release = _os_release()
    return "%s-%s" % (release["ID"], release["VERSION_ID"])


def architecture():
    return run(["dpkg", "--print-architecture"]).decode().strip()


def quote(text):
    """A part of a Package URL: percent-encoded but for the characters the
    Package URL format leaves as they are, the colon among them (an
    epoch's, 1:2.40-2)."""
    return urllib.parse.quote(text, safe=".-_~:")


def purl(package, subpath=None):
    """The Package URL of a Debian package, with a file inside it; the
    distribution by its code name, as Package URL's own deb
    examples give it."""
    text = "pkg:deb/debian/%s@%s?arch=%s&distro=%s" % (
        quote(package.name), quote(package.version), package.arch,
        codename())
    if subpath:
        text += "#" + "/".join(quote(part)
                               for part in subpath.strip("/").split("/"))
    return text


def _deb_file(package, pool_path, folder):
    """The .deb of an installed package: from apt's cache, or fetched
    with apt-get download into folder."""
    cached = os.path.join("/var/cache/apt/archives",
                          os.path.basename(pool_path))
    if os.path.isfile(cached):
        return cached
    os.makedirs(folder, exist_ok=True)
    run(["apt-get", "download", "-q", "%s=%s" % (package.name,
                                                 package.version)],
        cwd=folder)
    return os.path.join(folder, os.path.basename(pool_path))


def archive_file(package, folder):
    """The .deb of an installed package, as Debian's archive has it: the
    permanent address of its bytes in the snapshot archive (which serves
    every file it holds by its SHA-1), its path in the archive's pool,
    and its SHA-256 and SHA-512.  The file comes from apt's cache or is
    fetched into folder, and must have the SHA-256 of the package index,
    which must know the version: apt-get update, or a sources.list of
    snapshot.debian.org for an older one."""
    show = run(["apt-cache", "show", "--no-all-versions", "%s=%s" % (
        package.name, package.version)], ok_codes=(0, 100)).decode()
    fields = dict(re.findall(r"^(Filename|SHA256): (\S+)$", show, re.M))
    if set(fields) != {"Filename", "SHA256"}:
        raise ReleaseError("the package index does not list %s %s; run "
                           "apt-get update" % (package.name, package.version))
    path = _deb_file(package, fields["Filename"], folder)
    digests = {name: hashlib.new(name) for name in ("sha1", "sha256",
                                                     "sha512")}
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            for digest in digests.values():
                digest.update(block)
    if digests["sha256"].hexdigest() != fields["SHA256"]:
        raise ReleaseError("%s does not have the SHA-256 that the package "
                           "index gives for %s %s" % (path, package.name,
                                                      package.version))
    return DebFile(SNAPSHOT_FILE + digests["sha1"].hexdigest(),
                   fields["Filename"], digests["sha256"].hexdigest(),
                   digests["sha512"].hexdigest())


def suites(packages):
    """The suite of Debian's archive that the installed version of each
    package came from, by name, as apt's policy shows it; where no package
    index lists that version any more, what its version tells (~bpo:
    backports), or "unknown"."""
    policy = run(["apt-cache", "policy"] + [p.name for p in packages]
                 ).decode()
    found = {}
    for block in re.split(r"^(?=\S)", policy, flags=re.M):
        name = block.split(":", 1)[0]
        package = next((p for p in packages if p.name == name), None)
        if package is None:
            continue
        lines = block.splitlines()
        for at, line in enumerate(lines):
            if line.replace("***", "").split()[:1] != [package.version]:
                continue
            for origin in lines[at + 1:]:
                parts = origin.split()
                if len(parts) < 3 or not parts[0].isdigit():
                    break
                if parts[1] != "/var/lib/dpkg/status":
                    found[name] = parts[2].split("/")[0]
                    break
            break
    for package in packages:
        if package.name not in found:
            found[package.name] = ("%s-backports" % codename()
                                   if re.search(r"~bpo\d+", package.version)
                                   else "unknown")
    return found


def codename():
    return _os_release().get("VERSION_CODENAME", "unknown")


def closure(names):
    """The installed packages among names with every installed package
    they depend on, recursively (Depends and Pre-Depends; of alternatives,
    those installed; of a virtual package, every installed provider), by
    name."""
    providers = _providers()
    found, todo = {}, sorted(set(names))
    while todo:
        batch, todo = todo, []
        listing = run(["dpkg-query", "-W", "-f",
                       "${db:Status-Status}\t${Package}\t${Depends}, "
                       "${Pre-Depends}\n", *batch], ok_codes=(0, 1)).decode()
        for line in listing.splitlines():
            status, name, depends = line.split("\t")
            if status != "installed" or name in found:
                continue
            found[name] = True
            for alternative in re.split(r"[,|]", depends):
                word = alternative.strip().split(" ")[0].split(":")[0]
                if word:
                    todo += [word] + providers.get(word, [])
        todo = sorted(set(todo) - set(found))
    return installed(sorted(found))


def _providers():
    """The installed packages that provide each virtual package, by its
    name."""
    listing = run(["dpkg-query", "-W", "-f",
                   "${db:Status-Status}\t${Package}\t${Provides}\n"]
                  ).decode()
    found = collections.defaultdict(list)
    for line in listing.splitlines():
        status, name, provides = line.split("\t")
        if status != "installed":
            continue
        for virtual in provides.split(","):
            word = virtual.strip().split(" ")[0].split(":")[0]
            if word:
                found[word].append(name)
    return found


def tainted_by():
    """Why the build system is tainted, as dpkg's vendor hook tells it
    (deb-buildinfo(5), Build-Tainted-By)."""
    return run(["perl", "-MDpkg::Vendor", "-e",
                'print join("\\n", '
                'Dpkg::Vendor::run_vendor_hook("build-tainted-by"))']
               ).decode().split()


def essential():
    """The names of the installed essential packages, which every build
    has."""
    listing = run(["dpkg-query", "-W", "-f",
                   "${db:Status-Status}\t${Essential}\t${Package}\n"]).decode()
    return sorted(name for status, flag, name in
                  (line.split("\t") for line in listing.splitlines())
                  if status == "installed" and flag == "yes")
