"""The buildinfo of a release: what a rebuild needs to give the same bytes.
The commit, the preset, SOURCE_DATE_EPOCH, the system, and every Debian
package that the build and the packaging use, with its version, in the
form of Debian's own .buildinfo files.  tools/release --buildinfo FILE
compares this machine with one."""

import os
import re

from release import debian
from release.command import ReleaseError
from release.product import ROOT

# What the build and the packaging run, and what shapes their bytes.
COMMON = [
    "binutils-mingw-w64-x86-64", "cmake", "dpkg", "faketime",
    "gcc-mingw-w64-base", "gir1.2-libmsi-1.0", "git", "libfaketime",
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
# The tools the SBOM names in its metadata.
SBOM_TOOLS = ["g++-mingw-w64-x86-64-win32", "clang-{clang}", "lld-{clang}",
              "binutils-mingw-w64-x86-64", "mingw-w64-x86-64-dev", "wixl",
              "msitools", "gir1.2-libmsi-1.0", "osslsigncode", "python3"]
FIELDS = ["Format", "Source", "Version", "Commit", "Preset",
          "Source-Date-Epoch", "Build-Origin", "Build-Architecture",
          "Build-Distribution"]


def clang_version():
    with open(os.path.join(ROOT, "cmake", "clang.cmake")) as f:
        return re.search(r"set\(MAVO_CLANG_VERSION (\d+)\)", f.read()).group(1)


def packages(preset):
    """The Debian packages of a release with this preset, by name."""
    clang = clang_version()
    names = COMMON + [name.format(clang=clang) for name in COMPILERS[preset]]
    found = debian.installed(sorted(set(names)))
    missing = sorted(set(names) - set(found))
    if missing:
        raise ReleaseError("not installed: %s" % ", ".join(missing))
    return [found[name] for name in sorted(found)]


def sbom_tools(preset):
    clang = clang_version()
    wanted = {name.format(clang=clang) for name in SBOM_TOOLS}
    return [package for package in packages(preset) if package.name in wanted]


def text(product, commit, preset, epoch):
    fields = {"Format": "1.0", "Source": "mavo", "Version": product.version,
              "Commit": commit, "Preset": preset,
              "Source-Date-Epoch": str(epoch), "Build-Origin": "Debian",
              "Build-Architecture": debian.architecture(),
              "Build-Distribution": debian.distro()}
    lines = ["%s: %s" % (name, fields[name]) for name in FIELDS]
    lines.append("Installed-Build-Depends:")
    listed = ["%s (= %s)" % (p.name, p.version) for p in packages(preset)]
    lines += [" " + entry + ("," if n < len(listed) - 1 else "")
              for n, entry in enumerate(listed)]
    return "\n".join(lines) + "\n"


def read(path):
    """The fields of a buildinfo, and its packages by name."""
    with open(path, encoding="utf-8") as f:
        content = f.read()
    fields = dict(re.findall(r"^([A-Za-z-]+): (.+)$", content, re.M))
    versions = dict(re.findall(r"^ ([a-z0-9][a-z0-9.+-]*) \(= ([^)]+)\),?$",
                               content, re.M))
    if "Preset" not in fields or not versions:
        raise ReleaseError("%s is not a buildinfo of tools/release" % path)
    return fields, versions


def differences(path, commit, preset):
    """How this machine and this run differ from a buildinfo: one line for
    each difference."""
    fields, versions = read(path)
    found = []
    if fields.get("Commit") != commit:
        found.append("commit %s, the buildinfo's %s" % (
            commit, fields.get("Commit")))
    if fields.get("Preset") != preset:
        found.append("preset %s, the buildinfo's %s" % (
            preset, fields.get("Preset")))
    if fields.get("Build-Distribution") != debian.distro():
        found.append("system %s, the buildinfo's %s" % (
            debian.distro(), fields.get("Build-Distribution")))
    here = debian.installed(sorted(versions))
    for name, version in sorted(versions.items()):
        have = here[name].version if name in here else "not installed"
        if have != version:
            found.append("%s %s, the buildinfo's %s" % (name, have, version))
    return found
