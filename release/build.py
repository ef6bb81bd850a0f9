"""mavo.exe and what users get beside it, built from the commit's tree in a
fresh build folder, and what the built program must declare before it is
signed: its hardening and its version."""

import os
import re

import pefile

from release import ReleaseError
from release.command import run


def build(preset, source, work):
    """The build folder, and what users get installed into a staging
    folder.  The build sees the tree of source (the commit's) and the
    children's environment only: no flags of the builder's."""
    folder = os.path.join(work, "build")
    stage = os.path.join(work, "stage")
    run(["cmake", "--preset", preset, "-B", folder, "-DMAVO_BUILD_TESTS=OFF"],
        cwd=source)
    run(["cmake", "--build", folder, "--target", "mavo",
         "-j%d" % (os.cpu_count() or 1)])
    run(["cmake", "--install", folder, "--prefix", stage])
    return folder, stage


def hardening_faults(exe):
    """What mavo.exe lacks of the hardening its PE header must declare."""
    pe = pefile.PE(exe, fast_load=True)
    header = pe.OPTIONAL_HEADER
    flags = pefile.DLL_CHARACTERISTICS
    directories = pefile.DIRECTORY_ENTRY
    faults = [
        text for flag, text in (
            ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "ASLR (dynamic base)"),
            ("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
             "high-entropy ASLR"),
            ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "DEP (NX compatible)"))
        if not header.DllCharacteristics & flags[flag]]
    relocations = header.DATA_DIRECTORY[
        directories["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0:
        faults.append("relocations, without which ASLR cannot move it")
    debug = header.DATA_DIRECTORY[directories["IMAGE_DIRECTORY_ENTRY_DEBUG"]]
    if debug.Size != 0:
        faults.append("no debug directory (it has one)")
    return faults


def check_hardening(exe):
    faults = hardening_faults(exe)
    if faults:
        raise ReleaseError("the built mavo.exe lacks %s; not released"
                           % ", ".join(faults))


def versions(exe):
    """The versions mavo.exe declares: its version resource's numbers and
    texts, and its manifest's assembly version."""
    pe = pefile.PE(exe)
    fixed = pe.VS_FIXEDFILEINFO[0]
    found = {"FILEVERSION": "%d.%d.%d.%d" % (
        fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
        fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF),
        "PRODUCTVERSION": "%d.%d.%d.%d" % (
        fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
        fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            for name in (b"FileVersion", b"ProductVersion"):
                if name in table.entries:
                    found[name.decode()] = table.entries[name].decode()
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData,
                                   language.data.struct.Size)
                identity = re.search(rb"<assemblyIdentity[^>]*\sversion=\"([^\"]*)\"",
                                     data)
                found["manifest"] = identity.group(1).decode() \
                    if identity else None
    return found


def check_version(exe, product):
    """mavo.exe carries the version that the file names and the installer
    carry."""
    expected = {"FILEVERSION": product.file_version(),
                "PRODUCTVERSION": product.file_version(),
                "FileVersion": product.version,
                "ProductVersion": product.version,
                "manifest": product.file_version()}
    found = versions(exe)
    wrong = ["%s %r" % (name, found.get(name)) for name in expected
             if found.get(name) != expected[name]]
    if wrong:
        raise ReleaseError("the built mavo.exe declares %s, not version %s; "
                           "not released" % (", ".join(wrong),
                                             product.version))
