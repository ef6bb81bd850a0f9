"""The Windows Installer package: packaging/msi/mavo.wxs of the commit's
tree, built by wixl, and completed here with what wixl cannot express:
the tables of packaging/msi/tables/ and a few changes to wixl's rows, each
said below."""

import glob
import hashlib
import os
import re
import tempfile
import time
import uuid

import gi

from release import ROOT, ReleaseError, command
from release.command import run, tool

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

# In the tree the package is built from.
WXS = os.path.join("packaging", "msi", "mavo.wxs")
TABLES = os.path.join("packaging", "msi", "tables")
ICON = os.path.join("packaging", "icon", "mavo.ico")
# The namespace of the MSI's product and package codes.
CODE_NAMESPACE = uuid.UUID("9f89515e-ff62-4338-8aef-fedf5ddacfc8")
PLACEHOLDER_CODE = "{00000000-0000-0000-0000-000000000000}"

# msidbComponentAttributesTransitive
TRANSITIVE = 64
# msidbCustomActionTypeNoImpersonate: wixl sets it on the type-51 actions,
# which run in no script; ICE68 warns of it.
NO_IMPERSONATE = 0x800

CHANGES = [
    # The PATH entry's component installs while ADDTOPATH is 1, and is
    # transitive: a reinstall weighs the condition again, so that an
    # administrator can take mavo off PATH or put it back.  An uninstall
    # removes it whatever ADDTOPATH says: a transitive component whose
    # condition turned false would be left behind, entry and all.
    "UPDATE `Component` SET `Condition` = "
    "'ADDTOPATH = \"1\" OR REMOVE ~= \"ALL\"', "
    "`Attributes` = {path_attributes} WHERE `Component` = 'MavoPath'",
    # Whether the folder that the command line names exists already
    # (tables/DrLocator.idt): an installation refuses it, but where it
    # upgrades the folder it replaces (mavo.wxs).
    "INSERT INTO `AppSearch` (`Property`, `Signature_`) "
    "VALUES ('MAVODIREXISTS', 'ExistingInstallDir')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('WriteEnvironmentStrings', 5200)",
    # An elevated installation takes only these public properties from the
    # command line and the user interface: also the search result of the
    # UI sequence, where it ran there, which the server does not repeat.
    "UPDATE `Property` SET `Value` = 'ADDTOPATH;INSTALLDIR;MAVODIREXISTS;"
    "OLDADDTOPATH;OLDINSTALLDIR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' "
    "WHERE `Property` = 'SecureCustomProperties'",
    # A versioned file: Windows' rules for replacing files compare its
    # version, and it has no hash.
    "UPDATE `File` SET `Version` = '{file_version}', `Language` = '1031' "
    "WHERE `File` = 'MavoExe'",
    "DELETE FROM `MsiFileHash` WHERE `File_` = 'MavoExe'",
]


def code(kind, *parts):
    return "{%s}" % str(uuid.uuid5(CODE_NAMESPACE,
                                   " ".join((kind,) + parts))).upper()


def product_code(product):
    """A function of the version: every package of one version is one
    product, which the next version replaces."""
    return code("product", product.msi_version())


def package_code(content):
    """A function of every byte of the package but the code itself."""
    return code("package", hashlib.sha256(content).hexdigest())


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


def temporary():
    """A temporary folder in the release's own, when it has one."""
    return tempfile.TemporaryDirectory(
        prefix="msi-", dir=command.environment().get("TMPDIR"))


def write_msi(path, stage, packaged, product, epoch, source=ROOT):
    """The package of the mavo.wxs of the tree at source with the packaged
    files of the staging folder, completed.  wixl takes the time of day
    for the summary information: it sees SOURCE_DATE_EPOCH."""
    frozen = ["faketime", "-f", time.strftime("%Y-%m-%d %H:%M:%S",
                                              time.gmtime(epoch))]
    variables = {"Version": product.msi_version(),
                 "ProductCode": product_code(product),
                 "UpgradeCode": product.upgrade_code,
                 "Publisher": product.publisher,
                 "Description": product.description,
                 "Homepage": product.homepage, "Email": product.email}
    defines = [word for item in variables.items()
               for word in ("-D", "%s=%s" % item)]
    # wixl finds the files in its working directory: the staged ones and
    # the icon of Programs and Features.
    with temporary() as folder:
        for name in packaged:
            os.symlink(os.path.join(stage, name), os.path.join(folder, name))
        os.symlink(os.path.join(source, ICON),
                   os.path.join(folder, "mavo.ico"))
        run(frozen + [tool("wixl"), "--arch", "x64", *defines, "-o", path,
                      os.path.join(source, WXS)], cwd=folder)
    complete(path, product, source)


def complete(path, product, source):
    """Adds what wixl cannot write, through msitools' library, then the
    package code, from the bytes of the package completed with a
    placeholder code."""
    database = _open(path)
    _drop_empty_tables(database)
    texts = {"path_attributes": _attributes(database, "MavoPath") | TRANSITIVE,
             "file_version": product.file_version()}
    for change in CHANGES:
        _execute(database, change.format(**texts))
    _execute(database, "UPDATE `CustomAction` SET `Type` = 51 "
                       "WHERE `Type` = %d" % (51 | NO_IMPERSONATE))
    _give_short_names(database)
    for idt in sorted(glob.glob(os.path.join(source, TABLES, "*.idt"))):
        database.import_(idt)
    _import_code_page(database)
    _write_summary(database, product, PLACEHOLDER_CODE)
    database.commit()
    with open(path, "rb") as f:
        code = package_code(f.read())
    database = _open(path)
    _write_summary(database, product, code)
    database.commit()


def _open(path):
    return Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)


def _execute(database, sql):
    query = Libmsi.Query.new(database, sql)
    query.execute(None)
    return query


def _rows(database, sql):
    query = _execute(database, sql)
    while True:
        record = query.fetch()
        if record is None:
            return
        yield record


def _drop_empty_tables(database):
    """wixl writes tables that this package leaves empty: Binary, Error,
    Shortcut, the services' and more.  Gone, they need no _Validation
    rows.  (The Signature table, which AppSearch requires even empty,
    comes from tables/.)"""
    for table in [r.get_string(1) for r in
                  _rows(database, "SELECT `Name` FROM `_Tables`")]:
        if next(_rows(database, "SELECT * FROM `%s`" % table), None) is None:
            _execute(database, "DROP TABLE `%s`" % table)


def _attributes(database, component):
    [record] = _rows(database, "SELECT `Attributes` FROM `Component` "
                               "WHERE `Component` = '%s'" % component)
    return record.get_int(1)


def short_name(name):
    """The name as Windows Installer takes it: an 8.3 name alone, or a
    short name, "|" and the long one."""
    stem, _, extension = name.rpartition(".") if "." in name else (name, "", "")
    if re.fullmatch(r"[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?", name):
        return name
    short = re.sub(r"[^A-Za-z0-9_-]", "_", stem).upper()[:6] + "~1"
    if extension:
        short += "." + re.sub(r"[^A-Za-z0-9_-]", "_", extension).upper()[:3]
    return "%s|%s" % (short, name)


def _give_short_names(database):
    names = [(r.get_string(1), r.get_string(2)) for r in
             _rows(database, "SELECT `File`, `FileName` FROM `File`")]
    shorts = [short_name(name).split("|")[0] for _, name in names]
    if len(set(s.upper() for s in shorts)) != len(shorts):
        raise ReleaseError("two files of the package have one short name: "
                           "%s" % ", ".join(shorts))
    for key, name in names:
        if short_name(name) != name:
            _execute(database, "UPDATE `File` SET `FileName` = '%s' "
                               "WHERE `File` = '%s'" % (short_name(name), key))


def _import_code_page(database):
    """wixl leaves the code page at 0: neutral, though its texts are
    Windows-1252."""
    with temporary() as folder:
        idt = os.path.join(folder, "_ForceCodepage.idt")
        with open(idt, "wb") as f:
            f.write(b"\r\n\r\n1252\t_ForceCodepage\r\n")
        database.import_(idt)


def _write_summary(database, product, package):
    info = Libmsi.SummaryInfo.new(database, 20)
    info.set_int(Libmsi.Property.CODEPAGE, 1252)
    texts = dict(summary(product), UUID=package)
    for field, text in texts.items():
        if not text.isascii():
            raise ReleaseError("the summary information must be ASCII: %r"
                               % text)
        info.set_string(getattr(Libmsi.Property, field), text)
    info.persist()
