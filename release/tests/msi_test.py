"""The installer of the releases that the release tests share, read from
its tables: what it installs and keeps, and Windows Installer's
validation rules, each shown to find the fault it is for.

Usage: msi_test.py BUILD_DIR PRESET [unittest arguments]
"""

import subprocess
import unittest

import harness
import msi_rules
from releases import msi_property, msi_table, source_file
from shared_releases import OTHER_PRESET, RELEASE, SIGNED, OTHER, other_version
from shared_releases import tearDownModule  # noqa: F401, unittest's hook
from texts import EMAIL, HOMEPAGE


def summary_information(package):
    """The summary information of an MSI, read by msitools' library."""
    import gi
    gi.require_version("Libmsi", "1.0")
    from gi.repository import Libmsi
    database = Libmsi.Database.new(package, Libmsi.DbFlags.READONLY, None)
    summary = Libmsi.SummaryInfo.new(database, 0)
    result = {"codepage": summary.get_int(Libmsi.Property.CODEPAGE)}
    for name in ("TITLE", "SUBJECT", "AUTHOR", "KEYWORDS", "COMMENTS",
                 "TEMPLATE", "UUID"):
        result[name.lower()] = summary.get_string(getattr(Libmsi.Property, name))
    return result


class PackageTables(unittest.TestCase):
    """What the installer is, read from its tables."""

    def rows(self, table):
        return msi_table(RELEASE.msi, table)

    def test_mavo_exe_is_a_versioned_file(self):
        files = {row[0]: row for row in self.rows("File")}
        self.assertEqual(files["MavoExe"][4:6], ["1.12.0.0", "1031"])
        # Unversioned files have a hash instead; mavo.exe has none.
        self.assertEqual(sorted(row[0] for row in self.rows("MsiFileHash")),
                         ["Licence", "Liesmich", "Notices"])

    def test_the_path_entry_has_a_transitive_component_of_its_own(self):
        components = {row[0]: row for row in self.rows("Component")}
        registry = {row[0]: row for row in self.rows("Registry")}
        # 64-bit, a registry key path, transitive: a reinstall weighs the
        # condition again.
        directory, attributes, condition, key_path = components["MavoPath"][2:]
        self.assertEqual((directory, int(attributes), condition),
                         ("INSTALLDIR", 256 | 4 | 64,
                          'ADDTOPATH = "1" OR REMOVE ~= "ALL"'))
        self.assertEqual(registry[key_path][1:], [
            "2", "Software\\Mavo-Entwickler\\Mavo", "PathEntry",
            "[INSTALLDIR]", "MavoPath"])
        self.assertEqual(self.rows("Environment"),
                         [["MavoPath", "=-*PATH", "[~];[INSTALLDIR]", "MavoPath"]])
        self.assertIn(["Mavo", "MavoPath"], self.rows("FeatureComponents"))
        # ADDTOPATH is 1 unless the command line or the installation it
        # replaces says otherwise.
        self.assertNotIn("ADDTOPATH", dict(self.rows("Property")))

    def test_the_install_folder_is_locked(self):
        # Administrators own it, whoever made it; SYSTEM and Administrators
        # have full control, Users and sandboxed apps (ALL APPLICATION
        # PACKAGES, as Program Files has them) read and execute, to files
        # and folders below too; nothing from the parent.
        self.assertEqual(self.rows("MsiLockPermissionsEx"), [[
            "LockInstallDir", "INSTALLDIR", "CreateFolder",
            "O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)"
            "(A;OICI;FRFX;;;AC)", ""]])
        self.assertEqual(self.rows("CreateFolder"), [["INSTALLDIR", "MavoExe"]])
        sequence = {row[0]: int(row[2]) for row in
                    self.rows("InstallExecuteSequence")}
        self.assertLess(sequence["CreateFolders"], sequence["InstallFiles"])
        self.assertEqual(msi_property(RELEASE.msi, "ALLUSERS"), "1")

    def test_the_choices_are_kept_and_read_back(self):
        self.assertEqual(sorted(row[2:] for row in self.rows("Registry")), [
            ["Software\\Mavo-Entwickler\\Mavo", "AddToPath", "[ADDTOPATH]",
             "Choices"],
            ["Software\\Mavo-Entwickler\\Mavo", "InstallDir", "[INSTALLDIR]",
             "Choices"],
            ["Software\\Mavo-Entwickler\\Mavo", "PathEntry", "[INSTALLDIR]",
             "MavoPath"]])
        # Raw values of the 64-bit registry.
        self.assertEqual(sorted(row[1:] for row in self.rows("RegLocator")), [
            ["2", "Software\\Mavo-Entwickler\\Mavo", "AddToPath", "18"],
            ["2", "Software\\Mavo-Entwickler\\Mavo", "InstallDir", "18"]])
        self.assertEqual(sorted(self.rows("AppSearch")),
                         [["MAVODIREXISTS", "ExistingInstallDir"],
                          ["OLDADDTOPATH", "OldAddToPath"],
                          ["OLDINSTALLDIR", "OldInstallDir"]])
        # Whether the folder that the command line names exists; where it
        # names none, the search's result goes at once.  AppSearch needs
        # the Signature table, empty as it is.
        self.assertEqual(self.rows("DrLocator"),
                         [["ExistingInstallDir", "", "[INSTALLDIR]", "0"]])
        self.assertEqual(self.rows("Signature"), [])
        self.assertIn(["ForgetEmptySearch", "51", "MAVODIREXISTS", "", ""],
                      self.rows("CustomAction"))
        for table in ("InstallUISequence", "InstallExecuteSequence"):
            with self.subTest(table=table):
                sequence = {row[0]: row[1:] for row in self.rows(table)}
                self.assertEqual(sequence["AppSearch"], ["", "50"])
                self.assertEqual(sequence["ForgetEmptySearch"],
                                 ["NOT INSTALLDIR", "51"])
                self.assertEqual(sequence["RememberInstallDir"],
                                 ["OLDINSTALLDIR AND NOT INSTALLDIR", "52"])
                self.assertEqual(sequence["RememberAddToPath"],
                                 ["OLDADDTOPATH AND NOT ADDTOPATH", "53"])
                self.assertEqual(sequence["DefaultAddToPath"],
                                 ["NOT ADDTOPATH", "54"])
                self.assertLess(int(sequence["DefaultAddToPath"][1]),
                                int(sequence["LaunchConditions"][1]))
        # The search of the UI sequence reaches the server.
        secure = dict(self.rows("Property"))["SecureCustomProperties"]
        self.assertLessEqual({"ADDTOPATH", "INSTALLDIR", "MAVODIREXISTS",
                              "OLDADDTOPATH", "OLDINSTALLDIR"},
                             set(secure.split(";")))

    def test_the_launch_conditions_and_their_messages(self):
        self.assertEqual(sorted(self.rows("LaunchCondition")), sorted([
            ["Installed OR NOT MAVODIREXISTS OR (WIX_UPGRADE_DETECTED AND "
             "MAVODIREXISTS ~= OLDINSTALLDIR)",
             "Der Ordner [INSTALLDIR] besteht bereits. Mavo wird in einen "
             "neuen Ordner installiert, den die Installation selbst anlegt "
             "und sichert; geben Sie mit INSTALLDIR einen Ordner an, den es "
             "noch nicht gibt."],
            ["Installed OR (ALLUSERS = 1 AND NOT MSIINSTALLPERUSER)",
             "Mavo wird nur für alle Benutzer des Computers installiert "
             "(ALLUSERS=1); eine Installation für ein einzelnes Konto "
             "(ALLUSERS=\"\" oder MSIINSTALLPERUSER=1) ist nicht möglich."],
            ['REMOVE ~= "ALL" OR ADDTOPATH = "0" OR ADDTOPATH = "1"',
             "ADDTOPATH muss 0 oder 1 sein: 1 nimmt den Ordner von Mavo in "
             "den Suchpfad PATH auf, 0 nicht."],
            ["NOT WIX_DOWNGRADE_DETECTED",
             "Eine neuere Version von Mavo ist bereits installiert."]]))

    def test_programs_and_features(self):
        properties = dict(self.rows("Property"))
        self.assertEqual(properties["ARPHELPLINK"], HOMEPAGE)
        self.assertEqual(properties["ARPCONTACT"], EMAIL)
        self.assertEqual(properties["ARPPRODUCTICON"], "mavo.ico")
        self.assertEqual(properties["Manufacturer"], "Mavo-Entwickler")
        self.assertIn(["SetInstallLocation", "51", "ARPINSTALLLOCATION",
                       "[INSTALLDIR]", ""], self.rows("CustomAction"))
        sequence = {row[0]: int(row[2]) for row in
                    self.rows("InstallExecuteSequence")}
        self.assertLess(sequence["CostFinalize"], sequence["SetInstallLocation"])
        self.assertLess(sequence["SetInstallLocation"], sequence["RegisterProduct"])
        icon = subprocess.run(["msiinfo", "extract", RELEASE.msi,
                               "Icon.mavo.ico"], capture_output=True,
                              check=True).stdout
        self.assertEqual(icon, source_file("packaging", "icon", "mavo.ico"))

    def test_an_upgrade_replaces_the_older_version_inside_the_transaction(self):
        sequence = {row[0]: int(row[2]) for row in
                    self.rows("InstallExecuteSequence")}
        self.assertEqual(sequence["RemoveExistingProducts"],
                         sequence["InstallInitialize"] + 1)
        following = min(at for at in sequence.values()
                        if at > sequence["RemoveExistingProducts"])
        self.assertEqual(following, sequence["ProcessComponents"])

    def test_summary_information_in_code_page_1252(self):
        stream = subprocess.run(["msiinfo", "extract", RELEASE.msi,
                                 "\x05SummaryInformation"],
                                capture_output=True, check=True).stdout
        texts = {pid: text.decode("cp1252")
                 for pid, text in msi_rules.summary_texts(stream).items()}
        # Title, subject, author, keywords, comments, template, package
        # code, creating application.
        self.assertEqual(texts, {
            2: "Installationsdatenbank", 3: "Mavo", 4: "Mavo-Entwickler",
            5: "Installationsprogramm, Mavo, Laufwerk",
            6: "Diese Installationsdatenbank installiert Mavo: "
               "Speicherinformationen eines Laufwerks.",
            7: "x64;1031", 9: summary_information(RELEASE.msi)["uuid"],
            18: texts[18]})
        self.assertEqual(summary_information(RELEASE.msi)["codepage"], 1252)
        codepage = subprocess.run(["msiinfo", "export", RELEASE.msi,
                                   "_ForceCodepage"], capture_output=True,
                                  text=True, check=True).stdout
        self.assertEqual(codepage.strip("\0").split(), ["1252", "_ForceCodepage"])

    def test_the_package_code_is_that_of_the_bytes(self):
        # Equal bytes, equal codes (the reproducibility test); any other
        # byte, another code: signed, the other compiler, another version.
        packages = {"release": RELEASE.msi, "signed": SIGNED.msi,
                    OTHER_PRESET: OTHER.msi, "1.13": other_version("1.13"),
                    "1.11": other_version("1.11")}
        codes = {name: summary_information(path)["uuid"]
                 for name, path in packages.items()}
        for name, code in codes.items():
            self.assertRegex(code, msi_rules.GUID, name)
        self.assertEqual(len(set(codes.values())), len(codes), codes)
        # One product per version, whatever the build.
        for path in (SIGNED.msi, OTHER.msi):
            self.assertEqual(msi_property(path, "ProductCode"),
                             msi_property(RELEASE.msi, "ProductCode"))


class InstallerRules(unittest.TestCase):
    """Windows Installer's validation rules over the tables of the package
    (msi_rules.py), and proof that each rule finds its fault."""

    def test_the_package_keeps_them(self):
        self.assertEqual(msi_rules.faults(msi_rules.read(RELEASE.msi)), [])

    def test_each_rule_finds_the_fault_it_is_for(self):
        def row(tables, table, **where):
            [found] = [r for r in tables[table].rows
                       if all(r[k] == v for k, v in where.items())]
            return found

        def drop(tables, table, **where):
            tables[table].rows.remove(row(tables, table, **where))

        def sequence(action, at):
            return lambda t: row(t, "InstallExecuteSequence",
                                 Action=action).update(Sequence=str(at))
        faults = {
            "ICE03": [
                lambda t: drop(t, "_Validation", Table="File",
                               Column="FileName"),
                lambda t: row(t, "File", File="Notices").update(
                    FileName="THIRD-PARTY-NOTICES.txt"),
                lambda t: row(t, "Component", Component="MavoExe").update(
                    ComponentId=row(t, "Component", Component="MavoExe")
                    ["ComponentId"].lower()),
                lambda t: row(t, "Component", Component="MavoExe").update(
                    Directory_="NOWHERE"),
                lambda t: row(t, "File", File="MavoExe").update(Sequence="0"),
                lambda t: row(t, "Feature", Feature="Mavo").update(
                    Attributes="3"),
                lambda t: row(t, "Property", Property="Manufacturer").update(
                    Value=""),
            ],
            "ICE12": [sequence("RememberInstallDir", 1002)],
            "ICE18": [lambda t: row(t, "Component", Component="MavoPath")
                      .update(KeyPath="")],
            "ICE21": [lambda t: drop(t, "FeatureComponents",
                                     Component_="MavoPath")],
            "ICE24": [lambda t: row(t, "Property", Property="ProductVersion")
                      .update(Value="1.256.0")],
            "ICE27": [sequence("InstallFiles", 1450),
                      sequence("WriteEnvironmentStrings", 3200)],
            "ICE40": [lambda t: t["Property"].rows.append(
                {"Property": "REINSTALLMODE", "Value": "omus"})],
            "ICE46": [lambda t: row(t, "Component", Component="MavoPath")
                      .update(Condition='AddToPath = "1"')],
            "ICE60": [lambda t: row(t, "File", File="MavoExe").update(
                Language="")],
            "ICE61": [lambda t: row(t, "Property",
                                    Property="SecureCustomProperties")
                      .update(Value="ADDTOPATH;INSTALLDIR")],
            "ICE63": [sequence("RemoveExistingProducts", 1401),
                      sequence("RemoveExistingProducts", 1601)],
            "ICE68": [lambda t: row(t, "CustomAction",
                                    Action="DefaultAddToPath")
                      .update(Type="2099")],
            "ICE80": [lambda t: row(t, "Component", Component="Licence")
                      .update(Attributes="0")],
            "ICE82": [sequence("WriteEnvironmentStrings", 5000)],
            "ICE99": [lambda t: row(t, "Directory", Directory="INSTALLDIR")
                      .update(Directory="ALLUSERS")],
            "LOCK": [lambda t: row(t, "MsiLockPermissionsEx",
                                   MsiLockPermissionsEx="LockInstallDir")
                     .update(SDDLText="D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"),
                     lambda t: row(t, "MsiLockPermissionsEx",
                                   MsiLockPermissionsEx="LockInstallDir")
                     .update(SDDLText="O:BAD:(A;OICI;FA;;;BA)")],
        }
        for ice, changes in faults.items():
            for number, change in enumerate(changes):
                with self.subTest(ice=ice, change=number):
                    tables = msi_rules.read(RELEASE.msi)
                    change(tables)
                    found = [f for f in msi_rules.faults(tables)
                             if f.startswith(ice + ":")]
                    self.assertNotEqual(found, [])


if __name__ == "__main__":
    harness.main()
