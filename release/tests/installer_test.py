"""The installer of the releases that the release tests share, under Wine:
install, run, upgrade, refuse and uninstall; and the roads that users and
administrators take, each at every UI level.

Usage: installer_test.py BUILD_DIR PRESET [unittest arguments]
"""

import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import unittest

import gi
gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

import harness
from releases import PACKAGED, msi_table, source_file
from shared_releases import BUILD_DIR, RELEASE, WORK, other_version
from shared_releases import tearDownModule  # noqa: F401, unittest's hook
from texts import BANNER, HELP, HOMEPAGE


PROGRAM_FILES = "C:\\Program Files\\mavo\\"


# ------------------------------------------------------------ installer

ENVIRONMENT_KEY = ("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\"
                   "Session Manager\\Environment")
UNINSTALL_KEY = ("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                 "CurrentVersion\\Uninstall")


def registry_values(text):
    """The values of a .reg file, by key, as (type, value): "sz" with a
    text, "expand_sz" with a text, or the type name with its raw data."""
    text = re.sub(r"\\\r?\n\s*", "", text)
    keys, key = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            key = keys.setdefault(line.strip()[1:-1], {})
        elif line.startswith('"') and key is not None:
            name, _, data = line.partition('"=')
            name = name[1:].replace('\\"', '"').replace("\\\\", "\\")
            if data.startswith('"'):
                key[name] = ("sz", data[1:-1].replace('\\"', '"')
                             .replace("\\\\", "\\"))
            elif data.startswith("hex(2):"):
                raw = bytes(int(byte, 16) for byte in data[7:].split(","))
                key[name] = ("expand_sz",
                             raw.decode("utf-16-le").rstrip("\0"))
            else:
                key[name] = tuple(data.split(":", 1))
    return keys


SETTINGS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Mavo-Entwickler"
PRODUCTS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products"
CHOSEN_FOLDER = "C:\\Werkzeuge\\Mavo Test\\"
EXISTING_FOLDER = "C:\\Werkzeuge\\Vorhanden\\"


class Machine:
    """A Wine prefix of its own, whose system PATH holds many long entries
    beforehand, and what a test reads of it."""

    def start_machine(self):
        self.prefix = harness.WinePrefix(BUILD_DIR)
        self.prefix.start()
        entries = self.path_entries()
        entries += ["C:\\Program Files\\Vendor %02d\\A Tool With A Long Name\\bin"
                    % number for number in range(40)]
        entries[1:1] = ["%ProgramFiles%\\Tool\\", "", "D:\\Tools"]
        self.path_before = entries
        # Wine's services may still write the key at first: again, until
        # it holds.
        for _ in range(3):
            self.wine("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t",
                      "REG_EXPAND_SZ", "/d", ";".join(self.path_before), "/f")
            found = self.path_entries()
            if found == self.path_before:
                break
        else:
            raise AssertionError("the long PATH did not take: %r" % found)

    def wine(self, *command, output=subprocess.DEVNULL):
        # Standard output only where it is read: a service that the
        # command starts would keep a pipe open.
        return subprocess.run(["wine", *command], env=self.prefix.env,
                              stdin=subprocess.DEVNULL, stdout=output,
                              stderr=subprocess.DEVNULL,
                              timeout=harness.RUN_TIMEOUT)

    def registry(self, key):
        target = self.prefix.file("export.reg")
        if os.path.exists(target):
            os.remove(target)
        self.wine("reg", "export", key, harness.windows_path(target), "/y")
        if not os.path.exists(target):
            return {}
        with open(target, "rb") as f:
            return registry_values(f.read().decode("utf-16"))

    def path_entries(self):
        kind, value = self.registry(ENVIRONMENT_KEY)[ENVIRONMENT_KEY]["PATH"]
        if kind != "expand_sz":
            raise AssertionError("PATH is of the type %s" % kind)
        return value.split(";")

    def unix_path(self, windows_path):
        return os.path.join(self.prefix.path, "drive_c",
                            *windows_path[3:].strip("\\").split("\\"))

    def msiexec(self, action, package, *properties, ui="/qn"):
        """msiexec at a UI level (None: the full UI); its exit status,
        which keeps the low byte of the exit code, and its log."""
        log = self.prefix.file("msiexec.log")
        done = self.wine("msiexec", action, harness.windows_path(package),
                         *properties, *([ui] if ui else []), "/l*v",
                         harness.windows_path(log))
        with open(log, encoding="utf-8", errors="replace") as f:
            return done.returncode, f.read()

    def installations(self):
        """Programs and Features: the values of every entry, by name."""
        return [{name: value for name, (_, value) in values.items()}
                for values in self.registry(UNINSTALL_KEY).values()
                if "DisplayName" in values]

    def plant(self, folder):
        """A folder of someone else's, holding a DLL of theirs."""
        os.makedirs(self.unix_path(folder))
        with open(os.path.join(self.unix_path(folder), "version.dll"),
                  "wb") as f:
            f.write(b"planted")

    def state(self, *folders):
        """What an installation leaves to see: the installed versions with
        their folders, the files of each folder given, and the entries of
        PATH beyond those of before, without the empty ones that Wine's
        installer leaves where it removed one."""
        files = {}
        for folder in folders:
            path = self.unix_path(folder)
            files[folder] = sorted(os.listdir(path)) if os.path.isdir(path) \
                else None
        installed = sorted((entry["DisplayVersion"], entry["InstallLocation"])
                           for entry in self.installations())
        added = [entry for entry in self.path_entries()
                 if entry and entry not in self.path_before]
        return {"installed": installed, "files": files, "PATH": added}


class Installer(unittest.TestCase, Machine):
    """The MSI, each test in a Wine prefix of its own.  Each test ends with
    the uninstall, which must leave no file, no folder, no uninstall entry,
    no setting and PATH as it was, entry by entry."""

    def setUp(self):
        self.start_machine()
        self.addCleanup(self.prefix.stop)

    def install(self, package, *properties):
        code, log = self.msiexec("/i", package, *properties)
        self.assertEqual(code, 0, log[-3000:])

    def assertPath(self, expected):
        """PATH holds the expected entries in order, entry by entry.  Where
        Wine's installer removes an entry it leaves its separator, which
        Windows takes away: of the empty entries, those of the user's must
        stay, and any more are Wine's."""
        entries = self.path_entries()
        self.assertEqual([entry for entry in entries if entry],
                         [entry for entry in expected if entry])
        self.assertGreaterEqual(entries.count(""), expected.count(""))

    def assertInstalled(self, version, folder=PROGRAM_FILES, on_path=True):
        [entry] = self.installations()
        self.assertEqual((entry["DisplayName"], entry["DisplayVersion"],
                          entry["Publisher"], entry["InstallLocation"]),
                         ("Mavo", version, "Mavo-Entwickler", folder))
        self.assertEqual(sorted(os.listdir(self.unix_path(folder))),
                         sorted(PACKAGED))
        if folder != PROGRAM_FILES:
            self.assertFalse(os.path.exists(self.unix_path(PROGRAM_FILES)))
        self.assertPath(self.path_before + ([folder] if on_path else []))
        settings = self.registry(SETTINGS_KEY)[SETTINGS_KEY + "\\Mavo"]
        expected = {"InstallDir": ("sz", folder),
                    "AddToPath": ("sz", "1" if on_path else "0")}
        if on_path:
            # The key path of the PATH entry's component.
            expected["PathEntry"] = ("sz", folder)
        self.assertEqual(settings, expected)

    def uninstall(self, package, folder=PROGRAM_FILES, *properties):
        code, log = self.msiexec("/x", package, *properties)
        self.assertEqual(code, 0, log[-3000:])
        self.assertEqual(self.installations(), [])
        self.assertFalse(os.path.exists(self.unix_path(folder)))
        self.assertFalse(os.path.exists(self.unix_path(PROGRAM_FILES)))
        self.assertPath(self.path_before)
        self.assertEqual(self.registry(SETTINGS_KEY), {})

    def test_install_run_and_uninstall(self):
        self.install(RELEASE.msi)
        self.assertInstalled("1.12.0")
        [entry] = self.installations()
        self.assertEqual(entry["HelpLink"], HOMEPAGE)
        self.assertEqual(entry["URLInfoAbout"], HOMEPAGE)
        # The icon of Programs and Features, which Windows keeps for the
        # product.
        [product] = [values for values in self.registry(PRODUCTS_KEY).values()
                     if values.get("ProductName") == ("sz", "Mavo")]
        with open(self.unix_path(product["ProductIcon"][1]), "rb") as f:
            self.assertEqual(f.read(), source_file("packaging", "icon",
                                                   "mavo.ico"))
        done = self.wine(PROGRAM_FILES + "mavo.exe", "/?",
                         output=subprocess.PIPE)
        self.assertEqual(done.stdout, (BANNER + HELP).encode("cp1252"))
        self.assertEqual(done.returncode, 0)
        self.uninstall(RELEASE.msi)

    def test_without_the_path_entry_through_an_upgrade(self):
        self.install(RELEASE.msi, "ADDTOPATH=0")
        self.assertInstalled("1.12.0", on_path=False)
        # The upgrade keeps the choice of the installation it replaces.
        self.install(other_version("1.13"))
        self.assertInstalled("1.13.0", on_path=False)
        self.uninstall(other_version("1.13"))

    def test_a_chosen_folder_with_blanks_through_an_upgrade(self):
        self.install(RELEASE.msi, "INSTALLDIR=" + CHOSEN_FOLDER)
        self.assertInstalled("1.12.0", folder=CHOSEN_FOLDER)
        self.install(other_version("1.13"))
        self.assertInstalled("1.13.0", folder=CHOSEN_FOLDER)
        self.uninstall(other_version("1.13"), folder=CHOSEN_FOLDER)

    def test_an_upgrade_leaves_one_installation(self):
        self.install(other_version("1.11"))
        self.assertInstalled("1.11.0")
        self.install(RELEASE.msi)
        self.assertInstalled("1.12.0")
        self.uninstall(RELEASE.msi)

    def test_an_uninstall_removes_the_path_entry_whatever_addtopath_says(self):
        self.install(RELEASE.msi)
        self.assertInstalled("1.12.0")
        self.uninstall(RELEASE.msi, PROGRAM_FILES, "ADDTOPATH=0")

    def assertRefused(self, log, code, message):
        # ERROR_INSTALL_FAILURE, of which the exit status keeps the low byte.
        self.assertEqual(code, 1603 & 0xFF, log[-3000:])
        self.assertEqual(self.installations(), [])
        self.assertFalse(os.path.exists(self.unix_path(PROGRAM_FILES)))
        self.assertPath(self.path_before)
        # The message, which Windows shows or logs; Wine's installer does
        # neither without a user interface.
        self.assertIn(message, [row[1] for row in
                                msi_table(RELEASE.msi, "LaunchCondition")])

    def test_a_first_install_into_a_folder_that_exists_is_refused(self):
        # Its files would keep the permissions of whoever put them there.
        folder = self.unix_path(EXISTING_FOLDER)
        os.makedirs(folder)
        with open(os.path.join(folder, "version.dll"), "wb") as f:
            f.write(b"planted")
        code, log = self.msiexec("/i", RELEASE.msi,
                                 "INSTALLDIR=" + EXISTING_FOLDER)
        self.assertRefused(log, code, "Der Ordner [INSTALLDIR] besteht "
                           "bereits. Mavo wird in einen neuen Ordner "
                           "installiert, den die Installation selbst anlegt "
                           "und sichert; geben Sie mit INSTALLDIR einen "
                           "Ordner an, den es noch nicht gibt.")
        self.assertEqual(os.listdir(folder), ["version.dll"])
        self.assertRegex(log, r"MAVODIREXISTS = C:\\Werkzeuge\\Vorhanden")

    def test_addtopath_is_0_or_1(self):
        for value in ("ja", "true", "2"):
            with self.subTest(value=value):
                code, log = self.msiexec("/i", RELEASE.msi,
                                         "ADDTOPATH=" + value)
                self.assertRefused(log, code, "ADDTOPATH muss 0 oder 1 sein: "
                                   "1 nimmt den Ordner von Mavo in den "
                                   "Suchpfad PATH auf, 0 nicht.")

    def test_a_downgrade_is_refused_in_german(self):
        self.install(RELEASE.msi)
        code, log = self.msiexec("/i", other_version("1.11"))
        # ERROR_INSTALL_FAILURE, of which the exit status keeps the low byte.
        self.assertEqual(code, 1603 & 0xFF, log[-3000:])
        self.assertRegex(log, r"WIX_DOWNGRADE_DETECTED = \{[0-9A-F-]+\}")
        self.assertInstalled("1.12.0")
        # The message of the refusal, which Windows shows or logs; Wine's
        # installer does neither without a user interface.
        self.assertIn(["NOT WIX_DOWNGRADE_DETECTED", "Eine neuere Version von "
                       "Mavo ist bereits installiert."],
                      msi_table(other_version("1.11"), "LaunchCondition"))
        self.uninstall(RELEASE.msi)


# The roads of the table below: what the machine holds before (packages
# installed silently, with their properties, and a folder of someone
# else's), the call (a package, "release" or "next", and its
# properties), its exit code, and what it leaves: the versions installed
# with their folders, the files of the folders named, and the entries
# added to PATH.
Road = collections.namedtuple(
    "Road", "name before planted package properties code installed files "
            "path")
NEW_FOLDER = "C:\\Werkzeuge\\Neu\\"
CURRENT_FOLDER = "C:\\Werkzeuge\\Mavo\\"
OTHER_FOLDER = "C:\\Werkzeuge\\Fremd\\"
REFUSED = 1603
INSTALLED = sorted(PACKAGED)
PLANTED = ["version.dll"]
ROADS = [
    Road("the default folder", [], None, "release", [], 0,
         [("1.12.0", PROGRAM_FILES)], {PROGRAM_FILES: INSTALLED},
         [PROGRAM_FILES]),
    Road("a new folder", [], None, "release",
         ["INSTALLDIR=" + NEW_FOLDER.rstrip("\\")], 0,
         [("1.12.0", NEW_FOLDER)], {NEW_FOLDER: INSTALLED, PROGRAM_FILES: None},
         [NEW_FOLDER]),
    Road("a folder that exists", [], EXISTING_FOLDER, "release",
         ["INSTALLDIR=" + EXISTING_FOLDER], REFUSED, [],
         {EXISTING_FOLDER: PLANTED, PROGRAM_FILES: None}, []),
    Road("an upgrade", [("release", [])], None, "next", [], 0,
         [("1.13.0", PROGRAM_FILES)], {PROGRAM_FILES: INSTALLED},
         [PROGRAM_FILES]),
    Road("an upgrade naming its folder",
         [("release", ["INSTALLDIR=" + CURRENT_FOLDER])], None, "next",
         ["INSTALLDIR=" + CURRENT_FOLDER.rstrip("\\")], 0,
         [("1.13.0", CURRENT_FOLDER)],
         {CURRENT_FOLDER: INSTALLED, PROGRAM_FILES: None}, [CURRENT_FOLDER]),
    Road("an upgrade into another folder that exists", [("release", [])],
         OTHER_FOLDER, "next", ["INSTALLDIR=" + OTHER_FOLDER], REFUSED,
         [("1.12.0", PROGRAM_FILES)],
         {PROGRAM_FILES: INSTALLED, OTHER_FOLDER: PLANTED}, [PROGRAM_FILES]),
    Road("for one account", [], None, "release", ["ALLUSERS="], REFUSED, [],
         {PROGRAM_FILES: None}, []),
    Road("for one account, by MSIINSTALLPERUSER", [], None, "release",
         ["MSIINSTALLPERUSER=1"], REFUSED, [], {PROGRAM_FILES: None}, []),
]
# No switch is the full UI: a double click, winget --interactive, a GPO
# package at "Maximum".
UI_LEVELS = ["/qn", "/qb", "/qr", None]


def travel(road, ui, packages):
    """The exit code of a road at a UI level, on a machine of its own, and
    what it left."""
    machine = Machine()
    machine.start_machine()
    try:
        for key, properties in road.before:
            code, log = machine.msiexec("/i", packages[key], *properties)
            if code != 0:
                raise AssertionError("setting up %r: %s" % (road.name,
                                                            log[-2000:]))
        if road.planted:
            machine.plant(road.planted)
        code, _ = machine.msiexec("/i", packages[road.package],
                                  *road.properties, ui=ui)
        state = machine.state(*road.files)
        planted = None
        if road.planted:
            with open(os.path.join(machine.unix_path(road.planted),
                                   "version.dll"), "rb") as f:
                planted = f.read()
        return code, state, planted
    finally:
        machine.prefix.stop()


def travel_all(cases, packages):
    """travel() of each (road, ui), four machines at a time."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        return list(pool.map(lambda case: travel(*case, packages), cases))


def with_last_releases_condition(package):
    """A copy of a package with the refusal of an existing folder as the
    release before had it: every upgrade exempt, the search result of an
    empty path kept."""
    copy = os.path.join(WORK, "last-condition-" + os.path.basename(package))
    shutil.copy(package, copy)
    database = Libmsi.Database.new(copy, Libmsi.DbFlags.TRANSACT, None)
    condition = ("Installed OR NOT MAVODIREXISTS OR (WIX_UPGRADE_DETECTED "
                 "AND MAVODIREXISTS ~= OLDINSTALLDIR)")
    [message] = [row[1] for row in msi_table(package, "LaunchCondition")
                 if row[0] == condition]
    # The condition is the table's key, which an UPDATE cannot change.
    for sql in (
            "DELETE FROM `LaunchCondition` WHERE `Condition` = '%s'"
            % condition,
            "INSERT INTO `LaunchCondition` (`Condition`, `Description`) "
            "VALUES ('Installed OR WIX_UPGRADE_DETECTED OR NOT INSTALLDIR "
            "OR NOT MAVODIREXISTS', '%s')" % message,
            "DELETE FROM `InstallUISequence` WHERE `Action` = "
            "'ForgetEmptySearch'",
            "DELETE FROM `InstallExecuteSequence` WHERE `Action` = "
            "'ForgetEmptySearch'"):
        Libmsi.Query.new(database, sql).execute(None)
    database.commit()
    return copy


class Roads(unittest.TestCase):
    """Every road at every UI level: the silent ones run only the execute
    sequence, the reduced and the full UI the UI sequence as well, where
    AppSearch runs before the client's CostFinalize sets INSTALLDIR.  A
    refused road leaves the machine as it was: the old installation, the
    planted file and PATH."""

    @classmethod
    def setUpClass(cls):
        cls.packages = {"release": RELEASE.msi, "next": other_version("1.13")}
        cls.cases = [(road, ui) for road in ROADS for ui in UI_LEVELS]
        cls.results = travel_all(cls.cases, cls.packages)

    def expected(self, road):
        return (road.code & 0xFF, {"installed": road.installed,
                                   "files": road.files, "PATH": road.path},
                b"planted" if road.planted else None)

    def test_every_road_at_every_ui_level(self):
        for (road, ui), result in zip(self.cases, self.results):
            with self.subTest(road=road.name, ui=ui or "full"):
                self.assertEqual(result, self.expected(road))

    def test_the_last_releases_condition_fails_the_table(self):
        # A double click refused the default folder, and an upgrade moved
        # into a folder someone else had made.
        last = {key: with_last_releases_condition(package)
                for key, package in self.packages.items()}
        cases = [(ROADS[0], "/qr"), (ROADS[0], None), (ROADS[5], "/qn")]
        for (road, ui), result in zip(cases, travel_all(cases, last)):
            with self.subTest(road=road.name, ui=ui or "full"):
                self.assertNotEqual(result, self.expected(road))


if __name__ == "__main__":
    harness.main()
