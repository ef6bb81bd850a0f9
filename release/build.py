"""mavo.exe and what users get beside it, built from the commit's tree in a
fresh build folder, and what the built program must declare before it is
signed: its hardening and its version."""

import os
import re

import pefile

from release import ReleaseError, command
from release.command import run
from release.source import path_fault


def build(preset, source):
    """The build folder, and what users get installed into a staging
    folder, beside the tree of source (the commit's).  The build sees that
    tree, read only, and the children's environment only: no flags of the
    builder's; it runs isolated where the release isolates (isolation.py),
    and what it made is the releasing user's afterwards."""
    check_resource_script(source)
    isolation = command.isolation()
    work = os.path.dirname(source)
    folder, stage = (isolation.folder(name) if isolation else
                     _folder(os.path.join(work, name))
                     for name in ("build", "stage"))
    run(["cmake", "--preset", preset, "-B", folder, "-DMAVO_BUILD_TESTS=OFF"],
        cwd=source, changes=[folder], reads=[source])
    run(["cmake", "--build", folder, "--target", "mavo",
         "-j%d" % (os.cpu_count() or 1)], changes=[folder], reads=[source])
    run(["cmake", "--install", folder, "--prefix", stage],
        changes=[folder, stage], reads=[source])
    if isolation:
        isolation.give_back(folder, stage)
    return folder, stage


def _folder(path):
    os.mkdir(path, 0o755)
    return path


def check_staged(stage, source):
    """What the install staged is what users get, the tree's texts as they
    are: the guide and the notices, and the licence with Windows line
    ends; a build that put something else there is not released."""
    def read(*names):
        with open(os.path.join(*names), "rb") as f:
            return f.read()
    expected = {"LIESMICH.txt": read(source, "packaging", "LIESMICH.txt"),
                "THIRD-PARTY-NOTICES.txt": read(source, "packaging",
                                                "THIRD-PARTY-NOTICES.txt"),
                "LICENSE.txt": read(source, "LICENSE").replace(b"\n",
                                                               b"\r\n")}
    found = sorted(os.listdir(stage))
    if found != sorted(list(expected) + ["mavo.exe"]):
        raise ReleaseError("the build staged %s, not what users get; not "
                           "released" % ", ".join(map(repr, found)))
    for name, data in expected.items():
        if read(stage, name) != data:
            raise ReleaseError("the build staged a %s that is not the "
                               "tree's; not released" % name)


RESOURCES = os.path.join("src", "mavo.rc")


def check_resource_script(source):
    """Refuses a resource script, or a header of the tree that it
    includes, with a text that could name a file outside the tree at
    source (an RCDATA of an absolute path, a "..").  The isolated build
    could not read such a file anyway; this names the line."""
    todo, seen = [os.path.join(source, RESOURCES)], set()
    while todo:
        path = todo.pop()
        if path in seen or not os.path.isfile(path):
            continue
        seen.add(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                for text in re.findall(r'"((?:[^"\\\n]|\\.)*)"|<([^>\n]*)>',
                                       line):
                    text = text[0] or text[1]
                    why = path_fault(text)
                    if why:
                        raise ReleaseError(
                            "%s, line %d: %r is refused: %s; the build takes "
                            "the files of the tree only"
                            % (os.path.relpath(path, source), number, text,
                               why))
                included = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
                if included:
                    todo.append(os.path.join(os.path.dirname(path),
                                             included.group(1)))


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
