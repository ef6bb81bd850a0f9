"""Checks the PE header of a mavo.exe built on Windows with MSVC: the
machine of its architecture, ASLR (with relocations), high-entropy ASLR
where 64-bit, DEP, exactly one application manifest, and no debug
information: no CodeView entry, which names a PDB.  MSVC's linker writes a
debug directory even without /DEBUG, with entries that carry no path:
VC_FEATURE and POGO, and REPRO for /Brepro (and EX_DLLCHARACTERISTICS,
for the compatibility flags, where the linker writes them); those pass.
The release build of mingw-w64 has no debug directory at all, which the
release tool checks itself.  Reads the file with the standard library
alone, so that it runs on a fresh runner; the project's tests run it on
the cross-built mavo.exe and on changed copies.

Usage: pe_check.py MAVO_EXE x64|x86|arm64
"""

import struct
import sys

MACHINES = {"x64": 0x8664, "x86": 0x014C, "arm64": 0xAA64}
DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT = 0x0040, 0x0020, 0x0100
EXPORT, RESOURCE, BASE_RELOCATIONS, DEBUG = 0, 2, 5, 6
RT_MANIFEST = 24
# The debug directory's entries, by type: what may stand there, and the
# name of the one that must not.
CODEVIEW = 2
WITHOUT_PATH = {12: "VC_FEATURE", 13: "POGO", 16: "REPRO",
                20: "EX_DLLCHARACTERISTICS"}
DEBUG_ENTRY_SIZE = 28


def _sections(data, at, count):
    """(virtual address, virtual size, file offset) of each section."""
    found = []
    for n in range(count):
        size, address = struct.unpack_from("<8xII", data, at + 40 * n)
        raw = struct.unpack_from("<I", data, at + 40 * n + 20)[0]
        found.append((address, size, raw))
    return found


def _offset(sections, rva):
    for address, size, raw in sections:
        if address <= rva < address + max(size, 1):
            return raw + rva - address
    raise ValueError("RVA 0x%x lies in no section" % rva)


def _manifests(data, sections, rva):
    """The number of RT_MANIFEST resources: the entries under the type."""
    if rva == 0:
        return 0
    root = _offset(sections, rva)
    named, numbered = struct.unpack_from("<12xHH", data, root)
    for n in range(named + numbered):
        ident, target = struct.unpack_from("<II", data, root + 16 + 8 * n)
        if ident == RT_MANIFEST and target & 0x80000000:
            names = root + (target & 0x7FFFFFFF)
            count = 0
            a, b = struct.unpack_from("<12xHH", data, names)
            for m in range(a + b):
                _, sub = struct.unpack_from("<II", data, names + 16 + 8 * m)
                if sub & 0x80000000:
                    languages = root + (sub & 0x7FFFFFFF)
                    c, d = struct.unpack_from("<12xHH", data, languages)
                    count += c + d
                else:
                    count += 1
            return count
    return 0


def debug_faults(data, sections, rva, size):
    """What the debug directory holds that a release must not: each entry
    of another type than those without a path."""
    if size == 0:
        return []
    at = _offset(sections, rva)
    found = []
    for n in range(size // DEBUG_ENTRY_SIZE):
        kind = struct.unpack_from("<12xI", data, at + DEBUG_ENTRY_SIZE * n)[0]
        if kind not in WITHOUT_PATH:
            found.append("a debug entry of type %d%s" % (
                kind, " (CodeView: a PDB path)" if kind == CODEVIEW else ""))
    return found


def faults(data, arch):
    """What the image lacks, as texts; none: it passes."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return ["no PE header"]
    machine, count = struct.unpack_from("<HH", data, pe + 4)
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    wide = magic == 0x20B
    characteristics = struct.unpack_from("<H", data, optional + 70)[0]
    directories = optional + (112 if wide else 96)

    def directory(index):
        return struct.unpack_from("<II", data, directories + 8 * index)

    sections = _sections(data, optional + optional_size, count)
    found = []
    if machine != MACHINES[arch]:
        found.append("machine 0x%04x, not that of %s" % (machine, arch))
    if wide != (arch != "x86"):
        found.append("a %d-bit image" % (64 if wide else 32))
    for flag, text in ((DYNAMIC_BASE, "ASLR (dynamic base)"),
                       (NX_COMPAT, "DEP (NX compatible)")):
        if not characteristics & flag:
            found.append("no " + text)
    if wide and not characteristics & HIGH_ENTROPY_VA:
        found.append("no high-entropy ASLR")
    if directory(BASE_RELOCATIONS)[1] == 0:
        found.append("no relocations, without which ASLR cannot move it")
    found += debug_faults(data, sections, *directory(DEBUG))
    manifests = _manifests(data, sections, directory(RESOURCE)[0])
    if manifests != 1:
        found.append("%d application manifests, not one" % manifests)
    return found


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in MACHINES:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        found = faults(f.read(), sys.argv[2])
    for fault in found:
        print("%s: %s" % (sys.argv[1], fault))
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
