"""The Windows Installer package, built where release/msi.py runs it: in
the isolated build (isolation.py), from the commit's packaging/msi/mavo.wxs
and packaging/msi/tables/, which it reads there.  wixl builds the package
in its folder; then msitools' library adds what wixl cannot express: the
tables, a few changes to wixl's rows (each said below), the code page,
the summary information and the package code.

It uses the standard library, Debian's gi and the tools of /usr alone, so
that it runs as a script without the release's package:

    python3 -I -S msi_build.py SPEC     (SPEC: JSON, as msi.py writes it)

A failure ends it with exit code 1 and one line on standard error.
"""

import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import uuid

# Debian's Python packages, which -S leaves out.
DIST_PACKAGES = "/usr/lib/python3/dist-packages"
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



class BuildError(Exception):
    pass


def code(kind, *parts):
    return "{%s}" % str(uuid.uuid5(CODE_NAMESPACE,
                                   " ".join((kind,) + parts))).upper()


def package_code(content):
    """A function of every byte of the package but the code itself."""
    return code("package", hashlib.sha256(content).hexdigest())


def libmsi():
    if DIST_PACKAGES not in sys.path:
        sys.path.append(DIST_PACKAGES)
    import gi
    gi.require_version("Libmsi", "1.0")
    from gi.repository import Libmsi
    return Libmsi


def build(spec):
    """wixl in the folder of the spec, which holds the files and the icon,
    at the time of SOURCE_DATE_EPOCH, which wixl takes for the summary
    information; then the package completed."""
    defines = [word for item in sorted(spec["defines"].items())
               for word in ("-D", "%s=%s" % item)]
    done = subprocess.run(
        ["/usr/bin/faketime", "-f", spec["time"], "/usr/bin/wixl", "--arch",
         "x64", *defines, "-o", spec["output"], spec["wxs"]],
        cwd=spec["folder"], stdin=subprocess.DEVNULL, capture_output=True)
    if done.returncode != 0:
        raise BuildError("wixl failed: %s" % (done.stdout + done.stderr)
                         .decode("utf-8", "replace"))
    complete(spec["output"], spec)


def complete(path, spec):
    """Adds what wixl cannot write, through msitools' library, then the
    package code, from the bytes of the package completed with a
    placeholder code."""
    database = _open(path)
    _drop_empty_tables(database)
    texts = {"path_attributes": _attributes(database, "MavoPath") | TRANSITIVE,
             "file_version": spec["file_version"]}
    for change in CHANGES:
        _execute(database, change.format(**texts))
    _execute(database, "UPDATE `CustomAction` SET `Type` = 51 "
                       "WHERE `Type` = %d" % (51 | NO_IMPERSONATE))
    _give_short_names(database)
    for idt in sorted(glob.glob(os.path.join(spec["tables"], "*.idt"))):
        database.import_(idt)
    _import_code_page(database)
    _write_summary(database, spec["summary"], PLACEHOLDER_CODE)
    database.commit()
    with open(path, "rb") as f:
        code = package_code(f.read())
    database = _open(path)
    _write_summary(database, spec["summary"], code)
    database.commit()


def _open(path):
    Libmsi = libmsi()
    return Libmsi.Database.new(path, Libmsi.DbFlags.TRANSACT, None)


def _execute(database, sql):
    query = libmsi().Query.new(database, sql)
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
        raise BuildError("two files of the package have one short name: "
                           "%s" % ", ".join(shorts))
    for key, name in names:
        if short_name(name) != name:
            _execute(database, "UPDATE `File` SET `FileName` = '%s' "
                               "WHERE `File` = '%s'" % (short_name(name), key))


def _import_code_page(database):
    """wixl leaves the code page at 0: neutral, though its texts are
    Windows-1252."""
    with tempfile.TemporaryDirectory() as folder:
        idt = os.path.join(folder, "_ForceCodepage.idt")
        with open(idt, "wb") as f:
            f.write(b"\r\n\r\n1252\t_ForceCodepage\r\n")
        database.import_(idt)


def _write_summary(database, summary, package):
    Libmsi = libmsi()
    info = Libmsi.SummaryInfo.new(database, 20)
    info.set_int(Libmsi.Property.CODEPAGE, 1252)
    texts = dict(summary, UUID=package)
    for field, text in texts.items():
        if not text.isascii():
            raise BuildError("the summary information must be ASCII: %r"
                             % text)
        info.set_string(getattr(Libmsi.Property, field), text)
    info.persist()


def main():
    try:
        build(json.loads(sys.argv[1]))
    except BuildError as error:
        sys.exit(str(error))
    except Exception as error:  # GLib.GError of a table, an OSError
        sys.exit("%s: %s" % (type(error).__name__,
                             str(error).splitlines()[0] if str(error)
                             else ""))


if __name__ == "__main__":
    main()
