#!/usr/bin/env python3
"""The code of others in mavo.exe.  The link decides which libraries are in
the program; this table says which upstream project each comes from, the
Debian package that supplies it, its licence and where its notice is.  A
library of any other package fails the release and the tests: its notice
must be written first.

The notices file, packaging/THIRD-PARTY-NOTICES.txt, reproduces each
project's Debian copyright file as Debian ships it.  Rewrite it after a
toolchain change:

    tools/write-notices
"""

import collections
import os
import textwrap
import urllib.parse

from release import linkmap
from release.command import run
from release.product import ROOT

NOTICES = os.path.join(ROOT, "packaging", "THIRD-PARTY-NOTICES.txt")
RULE = "=" * 72

Project = collections.namedtuple(
    "Project", "title files packages licence summary creator url extra")

PROJECTS = (
    Project(
        title="mingw-w64 – Laufzeit- und Importbibliotheken für Windows",
        files=("crt2u.o", "crtbegin.o", "crtend.o", "libkernel32.a",
               "libmingw32.a", "libmingwex.a", "libmsvcrt.a"),
        packages=("mingw-w64-x86-64-dev",),
        licence="ZPL-2.1",
        summary=("Zope Public License 2.1; Teile sind gemeinfrei (public "
                 "domain)",),
        creator="mingw-w64 project",
        url="https://www.mingw-w64.org/",
        extra=()),
    Project(
        title="GCC – die Laufzeitbibliotheken libgcc und libstdc++",
        files=("crtbegin.o", "crtend.o", "libgcc.a", "libgcc_eh.a",
               "libstdc++.a"),
        packages=("gcc-mingw-w64-x86-64-win32", "g++-mingw-w64-x86-64-win32"),
        licence="GPL-3.0-or-later WITH GCC-exception-3.1",
        summary=("GNU General Public License, Version 3 oder später, mit der",
                 "GCC Runtime Library Exception, Version 3.1. Die Ausnahme",
                 "erlaubt, ein mit GCC übersetztes Programm, das diese",
                 "Bibliotheken enthält, unter eigenen Bedingungen",
                 "weiterzugeben; ihr Wortlaut steht unten."),
        creator="Free Software Foundation, Inc.",
        url="https://gcc.gnu.org/",
        extra=("/usr/share/common-licenses/GPL-3",)),
)


class UnknownCode(Exception):
    pass


def _query(package, field):
    return run(["dpkg-query", "-W", "-f", field, package]).decode().strip()


def package_files(package):
    return set(run(["dpkg-query", "-L", package]).decode().split("\n"))


def copyright_file(package):
    return "/usr/share/doc/%s/copyright" % package


# ------------------------------------------------------------ the link

LinkedFile = collections.namedtuple(
    "LinkedFile", "path project package version arch source source_version size")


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
    result, unknown = [], []
    for path, size in sorted(sizes.items()):
        owner = owners.get(os.path.realpath(path)) or owners.get(path)
        if owner is None or os.path.basename(path) not in owner[0].files:
            unknown.append("%s (%d bytes)" % (path, size))
            continue
        project, package = owner
        version, arch, source, source_version = _query(
            package, "${Version}\t${Architecture}\t${source:Package}\t"
            "${source:Version}").split("\t")
        result.append(LinkedFile(path, project, package, version, arch,
                                 source, source_version, size))
    if unknown:
        raise UnknownCode("code of no known project in mavo.exe, whose "
                          "notice release/notices.py does not have:\n  "
                          + "\n  ".join(unknown))
    return result


def purl(linked):
    """The Package URL of a linked file: its Debian package, the file
    inside it as subpath."""
    with open("/etc/os-release") as f:
        release = dict(line.rstrip("\n").split("=", 1) for line in f
                       if "=" in line)
    distro = "%s-%s" % (release["ID"], release["VERSION_ID"].strip('"'))

    def quote(text):
        return urllib.parse.quote(text, safe=".-_~")

    subpath = "/".join(quote(part) for part in linked.path.strip("/").split("/"))
    return "pkg:deb/debian/%s@%s?arch=%s&distro=%s#%s" % (
        quote(linked.package), quote(linked.version), linked.arch, distro,
        subpath)


# ------------------------------------------------------------ the notices

def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def notices_text():
    """The notices file as text with LF line ends."""
    out = ["Mavo – Hinweise zu Code Dritter", "=" * 31, "",
           "mavo.exe ist statisch gebunden: Neben Mavos eigenem Code (MIT-",
           "Lizenz, siehe LICENSE.txt) enthält es Teile der Bibliotheken unten.",
           "Ihre Lizenzen verlangen, dass ihre Hinweise jeder Kopie beiliegen.",
           "Sie folgen im Wortlaut, wie die Debian-Pakete sie mitliefern, aus",
           "denen die Bibliotheken stammen.", ""]
    for number, project in enumerate(PROJECTS, 1):
        files = textwrap.wrap(", ".join(project.files), 58)
        out += ["%d. %s" % (number, project.title),
                "   Dateien:  " + files[0]]
        out += [" " * 13 + line for line in files[1:]]
        out += ["   Pakete:   " + ", ".join(project.packages) + " (Debian)",
                "   Lizenz:   " + project.licence]
        out += ["             " + line for line in project.summary]
        out += ["   Website:  " + project.url, ""]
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
    """The files that the notices name, by project title."""
    named = {}
    files, reading = None, False
    for line in notices.replace("\r\n", "\n").split("\n"):
        if line == RULE:
            break
        if line[:1].isdigit() and ". " in line:
            files = named.setdefault(line.split(". ", 1)[1], set())
        elif line.startswith("   Dateien:"):
            reading = True
            line = line.split(":", 1)[1]
        elif not line.startswith(" " * 13):
            reading = False
        if files is not None and reading:
            files.update(line.replace(",", " ").split())
    return named


def write():
    with open(NOTICES, "wb") as f:
        f.write(windows_text(notices_text()))
