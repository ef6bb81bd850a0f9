"""What each object of each library puts into mavo.exe, read from the link
maps that the Windows build writes beside it: GNU ld's mavo.map, or lld's
mavo.map (the bytes of each object) with mavo.symbols.map (the library of
each object, which lld's first map leaves out).  tools/linkmap BUILD_DIR
[COUNT] prints the largest contributors.
"""

import collections
import os
import re
import shlex

from release.command import ReleaseError, run

# The program's own archives, as CMake names them.
OWN = ("libmavo_core.a", "libmavo_win32.a", "objects.a")

# path: the library or object file, as the linker found it (an absolute
# path for every file of the toolchain); member: the object inside a
# library, or None; size: its bytes in the program.  A path of None stands
# for what the linker made itself.
Contribution = collections.namedtuple("Contribution", "path member size")


def library(contribution):
    """The file name of the library or object, or None for the linker's."""
    return os.path.basename(contribution.path) if contribution.path else None


def is_own(contribution):
    return library(contribution) in OWN


def describe(contribution):
    name = library(contribution) or "(made by the linker)"
    return "%s(%s)" % (name, contribution.member) if contribution.member else name


def _source(text):
    """(path, member) of an input named as GNU ld names it."""
    if " " in text and "(" not in text:
        return None, None  # "dll stuff", "LONG 0x0": the linker's own
    found = re.match(r"^(.*)\((.*)\)$", text)
    return (found.group(1), found.group(2)) if found else (text, None)


def _gnu(text):
    """GNU ld: input sections, each " .name ADDRESS SIZE FILE", the name on
    a line of its own when it is long."""
    text = text[text.index("Linker script and memory map"):]
    sizes = collections.Counter()
    name = None
    for line in text.splitlines():
        alone = re.match(r"^ (\S+)$", line)
        if alone:
            name = alone.group(1)
            continue
        found = re.match(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(.+)$", line)
        if found:
            section, size, source = found.groups()
        else:
            found = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(.+)$", line)
            if not found or name is None:
                name = None
                continue
            section, (size, source) = name, found.groups()
        name = None
        if not section.startswith("*") and int(size, 16) != 0:
            sizes[_source(source)] += int(size, 16)
    return sizes


def _library_dirs(build_dir, objects):
    """Where the linker looked for libraries: the -L folders of the build,
    then those of the toolchain's own objects, given by path."""
    folders = []
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_EXE_LINKER_FLAGS:"):
                folders += [word[2:] for word in
                            shlex.split(line.split("=", 1)[1])
                            if word.startswith("-L")]
    folders += sorted({os.path.dirname(path) for path in objects
                       if os.path.isabs(path)})
    return folders


def _members(archive):
    try:
        return set(run(["ar", "t", archive]).decode().split())
    except ReleaseError:
        return set()


def _lld(build_dir, text, symbols):
    """lld: input sections "ADDRESS SIZE ALIGN         FILE:(SECTION)",
    FILE an object's path or an archive member's name.  The "Lib:Object"
    column of the symbol map names the library of each member that has a
    symbol; the library's own member list places the rest."""
    stems = {}
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) == 4 and ":" in fields[3]:
            stem, member = fields[3].split(":", 1)
            if not stem.startswith("<"):
                stems[member] = stem + ".a"
    raw = collections.Counter()
    for line in text.splitlines():
        found = re.match(r"^[0-9a-f]+ ([0-9a-f]+) +\d+ {9}(\S.*):\((.*)\)$", line)
        if found and int(found.group(1), 16) != 0:
            raw[found.group(2)] += int(found.group(1), 16)
    folders = _library_dirs(build_dir, [path for path in raw if "/" in path])

    def find(name):
        for folder in folders:
            if os.path.isfile(os.path.join(folder, name)):
                return os.path.join(folder, name)
        return os.path.join(build_dir, name) if name in OWN else name

    members = {archive: _members(archive)
               for archive in {find(stem) for stem in stems.values()}}
    sizes = collections.Counter()
    for source, size in raw.items():
        if source == "<internal>":
            key = (None, None)
        elif "/" in source:
            key = (source, None)
        elif source in stems:
            key = (find(stems[source]), source)
        else:
            holders = [a for a in sorted(members) if source in members[a]]
            # Unplaced, it stays a file of unknown origin.
            key = (holders[0], source) if len(holders) == 1 else (source, None)
        sizes[key] += size
    return sizes


def contributions(build_dir):
    """Every file that put bytes into mavo.exe, the largest first."""
    with open(os.path.join(build_dir, "mavo.map"), errors="replace") as f:
        text = f.read()
    symbols = os.path.join(build_dir, "mavo.symbols.map")
    if os.path.exists(symbols):
        with open(symbols, errors="replace") as f:
            sizes = _lld(build_dir, text, f.read())
    else:
        sizes = _gnu(text)
    normal = collections.Counter()
    for (path, member), size in sizes.items():
        if path and os.path.isabs(path):
            path = os.path.normpath(path)
        normal[path, member] += size
    return sorted((Contribution(path, member, size)
                   for (path, member), size in normal.items()),
                  key=lambda c: (-c.size, describe(c)))


def largest(build_dir, count=10):
    """The count largest contributors, one per line."""
    return "".join("%9d  %s\n" % (c.size, describe(c))
                   for c in contributions(build_dir)[:count])
