"""The Windows Installer package: packaging/msi/mavo.wxs of the commit's
tree, with the tables of packaging/msi/tables/, built by msi_build.py in
the isolated build (isolation.py), since wixl and the import of the
tables read what the commit supplies.  Before, the paths that they name
are checked to lie inside the tree, and the tables to hold no stream
column, whose data the import would read from a file."""

import json
import os
import re
import shutil
import tempfile
import time

from release import ROOT, ReleaseError, command
from release.source import path_fault
from release.msi_build import code

# In the tree the package is built from.
WXS = os.path.join("packaging", "msi", "mavo.wxs")
TABLES = os.path.join("packaging", "msi", "tables")
ICON = os.path.join("packaging", "icon", "mavo.ico")
BUILDER = os.path.join(ROOT, "release", "msi_build.py")


def product_code(product):
    """A function of the version: every package of one version is one
    product, which the next version replaces."""
    return code("product", product.msi_version())


def summary(product):
    """The summary information.  Libmsi writes its texts as UTF-8 bytes
    whatever the code page, so they must be ASCII to read the same in
    Windows-1252."""
    return {"TITLE": "Installationsdatenbank", "SUBJECT": "Mavo",
            "AUTHOR": product.publisher,
            "KEYWORDS": "Installationsprogramm, Mavo, Laufwerk",
            "COMMENTS": "Diese Installationsdatenbank installiert Mavo: %s."
                        % product.description,
            "TEMPLATE": "x64;1031"}


# ------------------------------------------------------------ the inputs

def _refuse(source, name, number, text, why):
    raise ReleaseError("%s, line %d: %r is refused: %s; the package takes "
                       "the files of the tree only"
                       % (os.path.relpath(name, source), number, text, why))


def check_inputs(source):
    """Refuses a mavo.wxs whose files, or a table whose cells, could lead
    out of the tree at source, and a table with a stream column."""
    wxs = os.path.join(source, WXS)
    with open(wxs, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            found = re.findall(r'\b\w*Source(?:File)?\s*=\s*"([^"]*)"', line)
            found += re.findall(r"<\?include\s+(.*?)\s*\?>", line)
            for path in found:
                why = path_fault(path)
                if why:
                    _refuse(source, wxs, number, path, why)
    for idt in sorted(os.listdir(os.path.join(source, TABLES))):
        path = os.path.join(source, TABLES, idt)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().replace("\r\n", "\n").split("\n")
        types = lines[1].split("\t") if len(lines) > 1 else []
        streams = [kind for kind in types if kind[:1] in ("v", "V")]
        if streams:
            _refuse(source, path, 2, "\t".join(types), "a stream column (%s) "
                    "reads its data from a file" % streams[0])
        for number, line in enumerate(lines, 1):
            for cell in line.split("\t"):
                why = path_fault(cell) if re.search(r"[\\/]", cell) or \
                    cell == ".." else None
                if why:
                    _refuse(source, path, number, cell, why)


# ------------------------------------------------------------ the package

def write_msi(path, stage, packaged, product, epoch, source=ROOT):
    """The package of the mavo.wxs of the tree at source with the packaged
    files of the staging folder, completed.  wixl takes the time of day
    for the summary information: it sees SOURCE_DATE_EPOCH."""
    check_inputs(source)
    isolation = command.isolation()
    folder = isolation.folder("msi") if isolation else tempfile.mkdtemp(
        prefix="msi-", dir=command.environment().get("TMPDIR"))
    try:
        # wixl finds the files in its working directory: the staged ones
        # and the icon of Programs and Features.
        for name in packaged:
            os.symlink(os.path.join(stage, name), os.path.join(folder, name))
        os.symlink(os.path.join(source, ICON),
                   os.path.join(folder, "mavo.ico"))
        output = os.path.join(folder, "mavo.msi")
        spec = {
            "folder": folder, "output": output,
            "wxs": os.path.join(source, WXS),
            "tables": os.path.join(source, TABLES),
            "time": time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch)),
            "defines": {"Version": product.msi_version(),
                        "ProductCode": product_code(product),
                        "UpgradeCode": product.upgrade_code,
                        "Publisher": product.publisher,
                        "Description": product.description,
                        "Homepage": product.homepage,
                        "Email": product.email},
            "file_version": product.file_version(),
            "summary": summary(product)}
        try:
            command.run(["python3", "-I", "-S", BUILDER, json.dumps(spec)],
                        changes=[folder],
                        reads=[stage, source, os.path.dirname(BUILDER)])
        except ReleaseError as error:
            raise ReleaseError("the installer could not be built: %s"
                               % str(error).split(":", 1)[-1].strip())
        shutil.copyfile(output, path)
    finally:
        if not isolation:
            shutil.rmtree(folder, ignore_errors=True)
