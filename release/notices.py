"""The code of others in mavo.exe.  The link decides which libraries are in
the program; this table says which upstream project each comes from, the
Debian packages that supply it, its licence, its name for vulnerability
databases (CPE) and where its notice is.  A library of any other package
fails the release and the tests: its notice must be written first.

The notices file, packaging/THIRD-PARTY-NOTICES.txt, reproduces each
project's Debian copyright file whole, as Debian ships it.  Rewrite it
after a toolchain change:

    tools/write-notices
"""

import collections
import os
import textwrap

from release import debian, linkmap
from release import ROOT, ReleaseError
from release.command import run

NOTICES = os.path.join(ROOT, "packaging", "THIRD-PARTY-NOTICES.txt")
RULE = "=" * 72

# files: always linked; by_build: linked from this project in one build
# only (crtbegin.o and crtend.o come from GCC with GCC's linker driver and
# from mingw-w64 with clang's); cpe: the project in CPE 2.3, {version} its
# upstream version.
Project = collections.namedtuple(
    "Project", "title files by_build packages licence summary creator url "
               "cpe applies extra")

PROJECTS = (
    Project(
        title="mingw-w64 – Laufzeit- und Importbibliotheken für Windows",
        files=("crt2u.o", "libkernel32.a", "libmingw32.a", "libmingwex.a",
               "libmsvcrt.a"),
        by_build={"clang-Build": ("crtbegin.o", "crtend.o")},
        packages=("mingw-w64-x86-64-dev",),
        licence="ZPL-2.1",
        summary=("Zope Public License 2.1; Teile sind gemeinfrei (public "
                 "domain)",),
        creator="mingw-w64 project",
        url="https://www.mingw-w64.org/",
        cpe="cpe:2.3:a:mingw-w64:mingw-w64:{version}:*:*:*:*:*:*:*",
        applies="Für mavo.exe gelten die Abschnitte „Files: *“ (Zope Public "
                "License 2.1) und die zur Laufzeit in mingw-w64-crt, aus der "
                "die Dateien oben stammen. Die Abschnitte zu den Headern, zu "
                "gdtoa, getopt, dem Profiling und den übrigen Teilen "
                "betreffen Code, den mavo.exe nicht enthält.",
        extra=()),
    Project(
        title="GCC – die Laufzeitbibliotheken libgcc und libstdc++",
        files=("libgcc.a", "libgcc_eh.a", "libstdc++.a"),
        by_build={"GCC-Build": ("crtbegin.o", "crtend.o")},
        packages=("gcc-mingw-w64-x86-64-win32", "g++-mingw-w64-x86-64-win32"),
        licence="GPL-3.0-or-later WITH GCC-exception-3.1",
        summary=("GNU General Public License, Version 3 oder später, mit der",
                 "GCC Runtime Library Exception, Version 3.1. Die Ausnahme",
                 "erlaubt, ein mit GCC übersetztes Programm, das diese",
                 "Bibliotheken enthält, unter eigenen Bedingungen",
                 "weiterzugeben; ihr Wortlaut steht unten."),
        creator="Free Software Foundation, Inc.",
        url="https://gcc.gnu.org/",
        cpe="cpe:2.3:a:gnu:gcc:{version}:*:*:*:*:*:*:*",
        applies="Für mavo.exe gelten die Abschnitte zu libgcc und "
                "libstdc++-v3 und der Text der GCC Runtime Library Exception; "
                "die zu Ada, Go, Fortran, libffi und den übrigen Teilen von "
                "GCC betreffen Code, den mavo.exe nicht enthält.",
        extra=("/usr/share/common-licenses/GPL-3",)),
)


class UnknownCode(ReleaseError):
    pass


def all_files(project):
    return set(project.files) | {name for names in project.by_build.values()
                                 for name in names}


def package_files(package):
    return set(run(["dpkg-query", "-L", package]).decode().split("\n"))


def copyright_file(package):
    return "/usr/share/doc/%s/copyright" % package


# ------------------------------------------------------------ the link

# path: the file as the linker found it; package: the debian.Package that
# supplied it; source, source_version: the source package its code comes
# from (debian.true_source); upstream: that version without Debian's parts.
LinkedFile = collections.namedtuple(
    "LinkedFile", "path project package source source_version upstream size")


def linked_files(build_dir):
    """Every file of others that put bytes into mavo.exe, with its project
    and Debian package; raises UnknownCode for a file of no project here."""
    sizes = collections.Counter()
    for contribution in linkmap.contributions(build_dir):
        if contribution.path and not linkmap.is_own(contribution):
            sizes[contribution.path] += contribution.size
    owners = {}
    for project in PROJECTS:
        for package in project.packages:
            for path in package_files(package):
                owners.setdefault(path, (project, package))
    packages = debian.installed([name for project in PROJECTS
                                 for name in project.packages])
    result, unknown = [], []
    for path, size in sorted(sizes.items()):
        owner = owners.get(os.path.realpath(path)) or owners.get(path)
        if owner is None or os.path.basename(path) not in all_files(owner[0]):
            unknown.append("%s (%d bytes)" % (path, size))
            continue
        project, name = owner
        source, source_version = debian.true_source(packages[name])
        result.append(LinkedFile(path, project, packages[name], source,
                                 source_version,
                                 debian.upstream_version(source_version),
                                 size))
    if unknown:
        raise UnknownCode("code of no known project in mavo.exe, whose "
                          "notice release/notices.py does not have:\n  "
                          + "\n  ".join(unknown))
    return result


def purl(linked):
    """The Package URL of a linked file: its Debian package, the file
    inside it as subpath."""
    return debian.purl(linked.package, linked.path)


def cpe(linked):
    return linked.project.cpe.format(version=linked.upstream)


# ------------------------------------------------------------ the notices

INTRODUCTION = """\
mavo.exe ist statisch gebunden: Neben Mavos eigenem Code (MIT-Lizenz,
siehe LICENSE.txt) enthält es Teile der Laufzeitbibliotheken unten, und
zwar die Dateien, die bei jeder genannt sind.

Hinweise verlangen die MIT-Lizenz von Mavo und die Zope Public License
2.1 von mingw-w64: Jede Weitergabe muss den Copyright-Hinweis, die
Bedingungen und, bei der Zope Public License, den Haftungsausschluss
enthalten. Die Bibliotheken von GCC stehen unter der GPL mit der GCC
Runtime Library Exception; diese stellt übersetzten Code wie mavo.exe
von den Bedingungen der GPL frei, auch von einer Pflicht zum Hinweis.
Ihre Texte stehen hier, damit Sie sehen, unter welchen Bedingungen der
Code in mavo.exe steht.

Es folgen die Copyright-Dateien der Debian-Pakete, aus denen die Dateien
stammen, vollständig und im Wortlaut. Sie beschreiben ganze Pakete; für
mavo.exe gelten nur die Abschnitte, die bei jedem Projekt genannt sind.
"""


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def _files(project):
    text = ", ".join(project.files) + "".join(
        "; im %s auch %s" % (build, " und ".join(names))
        for build, names in project.by_build.items())
    return textwrap.wrap(text, 58)


def notices_text():
    """The notices file as text with LF line ends."""
    out = ["Mavo – Hinweise zu Code Dritter", "=" * 31, ""]
    out += INTRODUCTION.split("\n")
    for number, project in enumerate(PROJECTS, 1):
        files = _files(project)
        out += ["%d. %s" % (number, project.title),
                "   Dateien:  " + files[0]]
        out += [" " * 13 + line for line in files[1:]]
        out += ["   Pakete:   " + ", ".join(project.packages) + " (Debian)",
                "   Lizenz:   " + project.licence]
        out += ["             " + line for line in project.summary]
        out += ["   Website:  " + project.url]
        out += textwrap.wrap(project.applies, 72, initial_indent="   ",
                             subsequent_indent="   ")
        out += [""]
    for number, project in enumerate(PROJECTS, 1):
        texts = collections.OrderedDict()
        for package in project.packages:
            texts.setdefault(_read(copyright_file(package)), []).append(
                copyright_file(package))
        for path in project.extra:
            texts.setdefault(_read(path), []).append(path)
        for text, paths in texts.items():
            out += ["", RULE, "%d. %s" % (number, project.title)]
            out += ["   " + path for path in paths]
            out += [RULE, "", text.rstrip("\n")]
    return "\n".join(out) + "\n"


def windows_text(text):
    """UTF-8 with a byte order mark and CR LF, as Notepad and type read it."""
    return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8")


def named_files(notices):
    """The files that the notices name, by project title: every name of an
    object or library in the lines before the copyright files."""
    named = {}
    files = None
    for line in notices.replace("\r\n", "\n").split("\n"):
        if line == RULE:
            break
        if line[:1].isdigit() and ". " in line:
            files = named.setdefault(line.split(". ", 1)[1], set())
        elif files is not None:
            files.update(word.rstrip(",;") for word in line.split()
                         if word.rstrip(",;").endswith((".o", ".a")))
    return named


def write():
    with open(NOTICES, "wb") as f:
        f.write(windows_text(notices_text()))
