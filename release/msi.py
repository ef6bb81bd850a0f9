"""The Windows Installer package: mavo.wxs, beside this file, built by
wixl, and completed here with what wixl cannot express."""

import os
import tempfile
import time
import uuid

from release import product as facts
from release.command import run
from release.product import ROOT

WXS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mavo.wxs")
ICON = os.path.join(ROOT, "packaging", "icon", "mavo.ico")
# The namespace of the MSI's product and package codes.
CODE_NAMESPACE = uuid.UUID("9f89515e-ff62-4338-8aef-fedf5ddacfc8")

# The PATH entry has a component of its own, installed when ADDTOPATH is
# 1: appended on install, that entry alone removed on uninstall.  Its
# component code never changes.
PATH_COMPONENT = "{6A1D6E52-3C1B-4F0E-9B7A-2E5C8D4F1A90}"
COMPLETION_QUERIES = [
    "INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, "
    "`Attributes`, `Condition`) VALUES ('MavoPath', '%s', 'INSTALLDIR', 256, "
    "'ADDTOPATH = \"1\"')" % PATH_COMPONENT,
    "INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) "
    "VALUES ('Mavo', 'MavoPath')",
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, "
    "`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, "
    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('MavoPath', '=-*PATH', '[~];[INSTALLDIR]', 'MavoPath')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('WriteEnvironmentStrings', 5200)",
    # An elevated installation takes only these public properties from the
    # command line and the user interface.
    "UPDATE `Property` SET `Value` = 'ADDTOPATH;INSTALLDIR;OLDADDTOPATH;"
    "OLDINSTALLDIR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' "
    "WHERE `Property` = 'SecureCustomProperties'",
    # A versioned file: Windows' rules for replacing files compare its
    # version, and it has no hash.
    "UPDATE `File` SET `Version` = '%s', `Language` = '1031' "
    "WHERE `File` = 'MavoExe'",
    "DELETE FROM `MsiFileHash` WHERE `File_` = 'MavoExe'",
]


def code(kind, *parts):
    return "{%s}" % str(uuid.uuid5(CODE_NAMESPACE,
                                   " ".join((kind,) + parts))).upper()


def product_code(product):
    return code("product", facts.msi_version(product))


def write_msi(path, stage, packaged, product, commit, epoch, signed=False):
    """The package of mavo.wxs with the packaged files of the staging
    folder.  wixl takes the time of day for the summary information: it
    sees SOURCE_DATE_EPOCH.  The package code differs between a signed and
    an unsigned package of one commit."""
    version = facts.msi_version(product)
    clock = dict(os.environ, TZ="UTC")
    frozen = ["faketime", "-f", time.strftime("%Y-%m-%d %H:%M:%S",
                                              time.gmtime(epoch))]
    # wixl finds the files in its working directory: the staged ones and
    # the icon of Programs and Features.
    with tempfile.TemporaryDirectory(prefix="mavo-wixl-") as source:
        for name in packaged:
            os.symlink(os.path.join(stage, name), os.path.join(source, name))
        os.symlink(ICON, os.path.join(source, "mavo.ico"))
        variables = {"Version": version,
                     "ProductCode": product_code(product),
                     "UpgradeCode": product.upgrade_code,
                     "Publisher": product.publisher,
                     "Description": product.description,
                     "Homepage": product.homepage, "Email": product.email}
        defines = [word for item in variables.items()
                   for word in ("-D", "%s=%s" % item)]
        run(*frozen, "wixl", "--arch", "x64", *defines, "-o", path, WXS,
            cwd=source, env=clock)
    complete(path, product, code("package", version, commit,
                                 "signed" if signed else "unsigned"))


def complete(path, product, package_code):
    """Adds to wixl's package what wixl cannot write, through msitools'
    library: the tables above, the database's code page and the summary
    information in German."""
    # Installed by tools/setup-debian --release, which runs before this.
    import gi
    gi.require_version("Libmsi", "1.0")
    from gi.repository import Libmsi
    database = Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)
    for query in COMPLETION_QUERIES:
        if "%s" in query:
            query %= facts.file_version(product)
        Libmsi.Query.new(database, query).execute(None)
    with tempfile.TemporaryDirectory(prefix="mavo-msi-") as folder:
        # wixl leaves the code page at 0: neutral, though its texts are
        # Windows-1252.
        idt = os.path.join(folder, "_ForceCodepage.idt")
        with open(idt, "wb") as f:
            f.write(b"\r\n\r\n1252\t_ForceCodepage\r\n")
        database.import_(idt)
    summary = Libmsi.SummaryInfo.new(database, 20)
    summary.set_int(Libmsi.Property.CODEPAGE, 1252)
    for field, text in ((Libmsi.Property.TITLE, "Installationsdatenbank"),
                        (Libmsi.Property.SUBJECT, "Mavo"),
                        (Libmsi.Property.AUTHOR, product.publisher),
                        (Libmsi.Property.TEMPLATE, "x64;1031"),
                        (Libmsi.Property.UUID, package_code)):
        summary.set_string(field, text)
    summary.persist()
    database.commit()
