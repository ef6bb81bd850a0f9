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

from release import ReleaseError
from release.command import run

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


def _own_file(build_dir, name):
    """Where CMake keeps an archive of the program's own."""
    for folder in (build_dir, os.path.join(build_dir, "CMakeFiles", "mavo.dir")):
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name)
    return os.path.join(build_dir, name)


def _members(archive):
    try:
        return set(run(["ar", "t", archive],
                       reads=[os.path.dirname(archive)]).decode().split())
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
        if name in OWN:
            return _own_file(build_dir, name)
        for folder in folders:
            if os.path.isfile(os.path.join(folder, name)):
                return os.path.join(folder, name)
        return name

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


# ------------------------------------------------------------ the graph

def _symbols(build_dir, path, members):
    """The symbols that each of the given members of a library (or the
    object at path, member None) defines and uses, as nm lists them."""
    full = path if os.path.isabs(path) else os.path.join(build_dir, path)
    listing = run(["x86_64-w64-mingw32-nm", "-P", "-A", full],
                  reads=[build_dir]).decode("utf-8", "replace")
    defined, used = collections.defaultdict(set), collections.defaultdict(set)
    for line in listing.splitlines():
        found = re.match(r"^.*?(?:\[(.*)\])?: (\S+) (\S)", line)
        if not found or found.group(1) not in members:
            continue
        member, name, kind = found.groups()
        if kind in "Uwv":
            used[member].add(name)
        elif kind.isupper() or kind == "i":
            defined[member].add(name)
    return defined, used


def dependencies(build_dir):
    """What each file that put bytes into mavo.exe takes from the others:
    {path: paths} between libraries and objects by the path the linker
    found them at.  Worked out by resolving, between the members the link
    took, every symbol one of them uses to those that define it, as nm
    lists them, whichever linker made the map; a symbol that its own
    library defines makes no edge.  The program's own archives count as
    one file, the first of OWN."""
    members = collections.defaultdict(set)
    for c in contributions(build_dir):
        if c.path:
            members[c.path].add(c.member)
    definers = collections.defaultdict(set)
    uses = {}
    for path, taken in members.items():
        defined, used = _symbols(build_dir, path, taken)
        for member, names in defined.items():
            for name in names:
                definers[name].add((path, member))
        uses.update({(path, member): names for member, names in used.items()})
    own = [path for path in members if library(Contribution(path, None, 0))
           in OWN]

    def file_of(path):
        return own[0] if path in own else path
    graph = collections.defaultdict(set)
    for (path, member), names in uses.items():
        for name in names:
            targets = {file_of(p) for p, m in definers.get(name, ())
                       if (p, m) != (path, member)}
            if file_of(path) not in targets:
                graph[file_of(path)] |= targets
    return {path: sorted(targets) for path, targets in graph.items()}
