"""The buildinfo of a release, in the format of Debian's .buildinfo files
(deb-buildinfo(5)): what a rebuild needs to give the same bytes.  The
checksums of what the build made (ZIP, MSI, sources, SBOM), why dpkg
finds the build system tainted, every package of the build environment
with its recursive dependencies (and the providers of the virtual
packages among them) and the suite it came from, the variables that
changed the bytes, and, in fields of its own, the commit and the preset.
tools/release --buildinfo FILE compares this machine with one.

The release is cross-built for Windows, for which Debian has no
architecture: its files are as the Debian packages of mingw-w64 ship
Windows code, "all" (the same whatever the build machine's architecture),
and the sources are built too ("source"); so the file is named as
deb-buildinfo(5) names a build that includes "all",
mavo_VERSION_all.buildinfo.
"""

import collections
import hashlib
import os
import re

from release import debian, settings
from release import ROOT, ReleaseError

# What the build and the packaging run, and what shapes their bytes; with
# the essential packages, the roots of the package set.
COMMON = [
    "binutils-mingw-w64-x86-64", "cmake", "dpkg", "faketime",
    "gcc-mingw-w64-base", "gir1.2-libmsi-1.0", "git", "libdpkg-perl",
    "libfaketime",
    "libgcab-1.0-0", "libglib2.0-0", "libmsi0", "libpython3.11-stdlib",
    "libssl3", "libyaml-0-2", "make", "mingw-w64-common",
    "mingw-w64-x86-64-dev", "msitools", "osslsigncode", "python3",
    "python3-cryptography", "python3-gi", "python3-pefile", "python3-yaml",
    "python3.11", "wixl", "zlib1g",
]
COMPILERS = {
    "windows": ["g++-mingw-w64-x86-64-win32", "gcc-mingw-w64-x86-64-win32"],
    # clang takes the C++ library and the runtime of GCC's mingw-w64.
    "windows-clang": ["clang-{clang}", "lld-{clang}", "libclang-cpp{clang}",
                      "libllvm{clang}", "g++-mingw-w64-x86-64-win32",
                      "gcc-mingw-w64-x86-64-win32"],
}
# The tools the SBOM names in its metadata, as they ran: those of every
# release, the compilers of the preset, and the signing tools.
SBOM_TOOLS = ["binutils-mingw-w64-x86-64", "mingw-w64-x86-64-dev", "cmake",
              "make", "wixl", "msitools", "gir1.2-libmsi-1.0", "faketime",
              "python3"]
COMPILER_TOOLS = {"windows": ["g++-mingw-w64-x86-64-win32"],
                  "windows-clang": ["clang-{clang}", "lld-{clang}"]}
SIGNING_TOOLS = ["osslsigncode", "python3-cryptography"]
# The checksum fields of deb-buildinfo(5) and their algorithms.
CHECKSUMS = (("Checksums-Md5", "md5"), ("Checksums-Sha1", "sha1"),
             ("Checksums-Sha256", "sha256"))


def clang_version(root=ROOT):
    with open(os.path.join(root, "cmake", "clang.cmake")) as f:
        return re.search(r"set\(MAVO_CLANG_VERSION (\d+)\)", f.read()).group(1)


def roots(preset, root=ROOT):
    clang = clang_version(root)
    return sorted(set(COMMON + [name.format(clang=clang)
                                for name in COMPILERS[preset]]))


def packages(preset, root=ROOT):
    """Every package of the build environment of this preset: the
    packages it runs, the essential ones, and all they depend on."""
    names = roots(preset, root)
    missing = sorted(set(names) - set(debian.installed(names)))
    if missing:
        raise ReleaseError("not installed: %s" % ", ".join(missing))
    found = debian.closure(names + debian.essential())
    return [found[name] for name in sorted(found)]


def sbom_tools(preset, root=ROOT, signed=False):
    """The packages of the tools that ran."""
    clang = clang_version(root)
    wanted = {name.format(clang=clang) for name in SBOM_TOOLS +
              COMPILER_TOOLS[preset] + (SIGNING_TOOLS if signed else [])}
    found = debian.installed(sorted(wanted))
    return [found[name] for name in sorted(found)]


def _checksums(files, algorithm):
    lines = []
    for path in files:
        with open(path, "rb") as f:
            digest = hashlib.file_digest(f, algorithm).hexdigest()
        lines.append(" %s %d %s" % (digest, os.path.getsize(path),
                                    os.path.basename(path)))
    return lines


def environment(epoch, base_url):
    """The settings that changed the bytes, and that a rebuild must give
    again: the time of the files, and the URL that the manifests and the
    SBOM name, where one was given.  What the release fixes itself (PATH,
    locale, time zone) is the same in every run, and changes nothing."""
    found = {"SOURCE_DATE_EPOCH": str(epoch)}
    if base_url is not None:
        found["MAVO_RELEASE_BASE_URL"] = base_url
    return found


def text(product, commit, preset, epoch, base_url, made, root=ROOT):
    """made: the paths of what the build made, listed with checksums."""
    found = packages(preset, root)
    lines = ["Format: 1.0", "Source: mavo", "Architecture: all source",
             "Version: %s" % product.version]
    for field, algorithm in CHECKSUMS:
        lines += [field + ":"] + _checksums(made, algorithm)
    lines += ["Build-Origin: Debian",
              "Build-Architecture: %s" % debian.architecture()]
    tainted = debian.tainted_by()
    if tainted:
        lines += ["Build-Tainted-By:"] + [" " + tag for tag in tainted]
    lines.append("Installed-Build-Depends:")
    listed = ["%s (= %s)" % (p.name, p.version) for p in found]
    lines += [" " + entry + ("," if n < len(listed) - 1 else "")
              for n, entry in enumerate(listed)]
    lines.append("Environment:")
    lines += [' %s="%s"' % item
              for item in sorted(environment(epoch, base_url).items())]
    # Fields of mavo's own.
    lines += ["Build-Distribution: %s" % debian.distro(),
              "Commit: %s" % commit, "Preset: %s" % preset,
              "Installed-Build-Depends-Suites:"]
    suites = debian.suites(found)
    lines += [" %s %s" % (p.name, suites[p.name]) for p in found]
    return "\n".join(lines) + "\n"


def read(path):
    """The fields of a buildinfo (a multiline field as its lines), and its
    packages by name."""
    try:
        with open(path, encoding="utf-8") as f:
            content = f.read()
    except UnicodeDecodeError as error:
        raise ReleaseError("%s is not UTF-8 (byte %d)" % (path, error.start))
    fields, name = {}, None
    for line in content.splitlines():
        if line.startswith(" ") and name:
            fields[name].append(line[1:])
        elif ":" in line:
            name, _, value = line.partition(":")
            fields[name] = [value.strip()] if value.strip() else []
    versions = dict(re.findall(r"^([a-z0-9][a-z0-9.+-]*) \(= ([^)]+)\),?$",
                               "\n".join(fields.get("Installed-Build-Depends",
                                                    [])), re.M))
    if "Preset" not in fields or not versions:
        raise ReleaseError("%s is not a buildinfo of tools/release" % path)
    return {k: " ".join(v) if k not in ("Installed-Build-Depends",
                                        "Environment")
            else v for k, v in fields.items()}, versions


# What --verify takes from a buildinfo: the file, the commit, the preset,
# the time of the files and the base URL.
Recorded = collections.namedtuple("Recorded",
                                  "path commit preset epoch base_url")


def recorded(release_dir, presets):
    """What the buildinfo of the release in release_dir records for its
    rebuild, each field checked as the release's settings are."""
    found = [name for name in os.listdir(release_dir)
             if name.endswith(".buildinfo")]
    if len(found) != 1:
        raise ReleaseError("%r holds no release of tools/release: %s "
                           "buildinfo files" % (release_dir, len(found)))
    path = os.path.join(release_dir, found[0])
    fields, _ = read(path)
    commit = fields.get("Commit", "")
    if not re.fullmatch(r"[0-9a-f]{40}", commit):
        raise ReleaseError("%s names no commit: %r" % (path, commit))
    if fields.get("Preset") not in presets:
        raise ReleaseError("%s names the preset %r, not one of %s"
                           % (path, fields.get("Preset"), ", ".join(presets)))
    variables = dict(re.findall(r'^([A-Z_]+)="(.*)"$',
                                "\n".join(fields.get("Environment", [])),
                                re.M))
    if "SOURCE_DATE_EPOCH" not in variables:
        raise ReleaseError("%s records no SOURCE_DATE_EPOCH" % path)
    epoch = settings.epoch(variables["SOURCE_DATE_EPOCH"])
    base_url = variables.get("MAVO_RELEASE_BASE_URL")
    if base_url is not None and settings.url_fault(base_url):
        raise ReleaseError("%s records MAVO_RELEASE_BASE_URL=%r, which is "
                           "refused: %s" % (path, base_url,
                                            settings.url_fault(base_url)))
    return Recorded(path, commit, fields["Preset"], epoch, base_url)


def differences(path, commit, preset):
    """How this machine and this run differ from a buildinfo: one line for
    each difference, the whole package set compared."""
    fields, versions = read(path)
    found = []
    for name, have in (("Commit", commit), ("Preset", preset),
                       ("Build-Distribution", debian.distro())):
        if fields.get(name) != have:
            found.append("%s %s, the buildinfo's %s" % (
                {"Commit": "commit", "Preset": "preset",
                 "Build-Distribution": "system"}[name], have,
                fields.get(name)))
    here = {p.name: p.version for p in packages(fields.get("Preset", preset))}
    for name in sorted(set(versions) | set(here)):
        have = here.get(name, "not installed")
        if have != versions.get(name, "not listed"):
            found.append("%s %s, the buildinfo's %s" % (
                name, have, versions.get(name, "not listed")))
    return found
