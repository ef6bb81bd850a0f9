"""End-to-end tests of the release road.  tools/release runs three times:
from this tree; from a copy of it in a folder with a longer path, later,
under another clock and time zone; and signed with a throwaway
certificate.  The first two must give the same bytes, the packages must
hold what they promise, the manifests must agree with the ZIP, the
signatures must verify and a changed byte must not, and the installer must
install, upgrade, refuse a downgrade and uninstall cleanly under Wine.

Usage: release_e2e_test.py BUILD_DIR PRESET [unittest arguments]
"""

import hashlib
import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import yaml

import harness
import report_model
from harness import BANNER, HELP

BUILD_DIR = os.path.abspath(harness.build_dir())
PRESET = sys.argv.pop(1)
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

# A base URL that JSON and YAML must both escape.
BASE_URL = 'https://files.invalid/mavo #1: "neu"/'
PASSWORD = "Pa55: wort 'geheim' #1"
PROGRAM_FILES = "C:\\Program Files\\mavo\\"

WORK = None
RELEASE = SECOND = SIGNED = None


def load_release_tool():
    """tools/release as a module, for its recipe of the MSI."""
    path = os.path.join(ROOT, "tools", "release")
    loader = importlib.machinery.SourceFileLoader("release", path)
    spec = importlib.util.spec_from_loader("release", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class Release:
    """One run of tools/release and what it wrote."""

    def __init__(self, root, outdir, **settings):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("MAVO_")}
        env.update(settings)
        command = [os.path.join(root, "tools", "release"), "--preset",
                   PRESET, outdir]
        clock = env.pop("CLOCK", None)
        if clock:
            command = ["faketime", "-f", clock] + command
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=1800)
        self.dir, self.code = outdir, done.returncode
        self.output = done.stdout + done.stderr
        match = re.search(r"^mavo ([0-9.]+) ", done.stdout, re.M)
        self.version = match.group(1) if match else None
        self.base = "mavo-%s-win64" % self.version

    def path(self, *names):
        return os.path.join(self.dir, *names)

    @property
    def zip(self):
        return self.path(self.base + ".zip")

    @property
    def msi(self):
        return self.path(self.base + ".msi")

    def member(self, name):
        with zipfile.ZipFile(self.zip) as archive:
            return archive.read(name)

    def files(self):
        """Every file of the release, by its path in OUTDIR."""
        result = {}
        for folder, _, names in os.walk(self.dir):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    result[os.path.relpath(path, self.dir)] = f.read()
        return result


def make_certificate(folder, name):
    """A self-signed code-signing certificate: its PEM file and a PKCS#12
    file protected by PASSWORD."""
    key, cert, pfx = (os.path.join(folder, name + suffix)
                      for suffix in (".key", ".pem", ".pfx"))
    password = os.path.join(folder, "password")
    with open(password, "w") as f:
        f.write(PASSWORD)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048",
                    "-keyout", key, "-out", cert, "-days", "2", "-nodes",
                    "-subj", "/CN=%s" % name,
                    "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=digitalSignature"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert,
                    "-out", pfx, "-passout", "file:" + password],
                   check=True, capture_output=True)
    return cert, pfx


def copy_of_the_tree(target):
    """The sources with their history, without build folders."""
    shutil.copytree(ROOT, target, symlinks=True,
                    ignore=lambda folder, names:
                    ["build"] if folder == ROOT else [])


def setUpModule():
    global WORK, RELEASE, SECOND, SIGNED
    WORK = tempfile.mkdtemp(prefix="mavo-release-e2e-")
    RELEASE = Release(ROOT, os.path.join(WORK, "release"),
                      MAVO_RELEASE_BASE_URL=BASE_URL)
    clone = os.path.join(WORK, "a-folder-with-a-much-longer-name", "mavo")
    copy_of_the_tree(clone)
    SECOND = Release(clone, os.path.join(WORK, "second"),
                     MAVO_RELEASE_BASE_URL=BASE_URL, CLOCK="+400d",
                     TZ="Pacific/Kiritimati")
    keys = os.path.join(WORK, "keys")
    os.mkdir(keys)
    Signing.cert, pfx = make_certificate(keys, "Mavo Test")
    Signing.other_cert, _ = make_certificate(keys, "Someone Else")
    SIGNED = Release(ROOT, os.path.join(WORK, "signed"), MAVO_SIGN_PFX=pfx,
                     MAVO_SIGN_PASSWORD=PASSWORD)
    for run in (RELEASE, SECOND, SIGNED):
        if run.code != 0:
            raise AssertionError("tools/release failed:\n" + run.output)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Reproducible(unittest.TestCase):
    def test_the_program_is_that_of_the_build_folder(self):
        with open(os.path.join(BUILD_DIR, "mavo.exe"), "rb") as f:
            self.assertEqual(RELEASE.member("mavo.exe"), f.read())

    def test_another_clone_elsewhere_and_later_gives_the_same_bytes(self):
        first, second = RELEASE.files(), SECOND.files()
        self.assertEqual(sorted(first), sorted(second))
        for name in first:
            with self.subTest(file=name):
                self.assertEqual(first[name], second[name])


class Packages(unittest.TestCase):
    def test_the_files_of_a_release(self):
        winget = os.path.join("winget", "MavoEntwickler.Mavo")
        self.assertEqual(sorted(RELEASE.files()), sorted([
            "SHA256SUMS", RELEASE.base + ".msi", RELEASE.base + ".zip",
            "mavo.json", winget + ".installer.yaml",
            winget + ".locale.de-DE.yaml", winget + ".yaml"]))
        self.assertEqual(RELEASE.version, "1.12")

    def test_sha256sum_checks_both_packages(self):
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=RELEASE.dir,
                              capture_output=True, text=True)
        self.assertEqual(done.stdout, "%s.zip: OK\n%s.msi: OK\n"
                         % (RELEASE.base, RELEASE.base))
        self.assertEqual(done.returncode, 0)

    def test_the_zip_holds_the_program_and_the_guide_at_the_commit_time(self):
        epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "-C", ROOT, "log", "-1", "--format=%ct"],
            capture_output=True, text=True, check=True).stdout)
        with zipfile.ZipFile(RELEASE.zip) as archive:
            entries = archive.infolist()
        self.assertEqual([entry.filename for entry in entries],
                         ["mavo.exe", "LIESMICH.txt"])
        when = time.gmtime(epoch)[:6]
        for entry in entries:
            with self.subTest(entry=entry.filename):
                # ZIP times count in steps of two seconds.
                self.assertEqual(entry.date_time,
                                 when[:5] + (when[5] // 2 * 2,))
                # No Unix permissions, which would follow the umask.
                self.assertEqual(entry.external_attr >> 16, 0)
        with open(os.path.join(ROOT, "packaging", "LIESMICH.txt"), "rb") as f:
            self.assertEqual(RELEASE.member("LIESMICH.txt"), f.read())

    def test_the_msi_installs_the_same_files(self):
        target = os.path.join(WORK, "extracted")
        listing = subprocess.run(["msiextract", "-C", target, RELEASE.msi],
                                 capture_output=True, text=True, check=True)
        self.assertEqual(sorted(listing.stdout.split()),
                         ["mavo/LIESMICH.txt", "mavo/mavo.exe"])
        for name in ("mavo.exe", "LIESMICH.txt"):
            with open(os.path.join(target, "mavo", name), "rb") as f:
                self.assertEqual(f.read(), RELEASE.member(name), name)


class Guide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = RELEASE.member("LIESMICH.txt")

    def test_utf8_with_byte_order_mark_and_windows_line_ends(self):
        self.assertTrue(self.data.startswith(b"\xef\xbb\xbf"))
        text = self.data[3:].decode("utf-8")
        self.assertNotIn("\r\n", text.replace("\r\n", ""))
        self.assertEqual(text.count("\n"), text.count("\r\n"))
        self.assertIn("Größe", text)

    def test_the_example_is_what_mavo_prints(self):
        text = self.data[3:].decode("utf-8")
        start = text.index("    C:\\> mavo d:\r\n")
        end = text.index("\r\n\r\n", text.index("    Mavo:", start))
        shown = "".join(line[4:] + "\r\n"
                        for line in text[start:end].split("\r\n")[1:])
        self.assertEqual(shown, BANNER + report_model.report(
            "D:", "System", 1000202273280, 463202273280))


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RELEASE.zip, "rb") as f:
            cls.hash = sha256(f.read())
        cls.url = BASE_URL.rstrip("/") + "/" + RELEASE.base + ".zip"

    def winget(self, kind):
        name = "MavoEntwickler.Mavo%s.yaml" % kind
        with open(RELEASE.path("winget", name), encoding="utf-8") as f:
            return yaml.safe_load(f)

    def test_scoop(self):
        with open(RELEASE.path("mavo.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual(manifest["version"], RELEASE.version)
        self.assertEqual(manifest["architecture"]["64bit"],
                         {"url": self.url, "hash": self.hash})
        self.assertEqual(manifest["bin"], "mavo.exe")

    def test_winget(self):
        version, installer, locale = (self.winget(kind) for kind in
                                      ("", ".installer", ".locale.de-DE"))
        for manifest in (version, installer, locale):
            self.assertEqual(manifest["PackageIdentifier"], "MavoEntwickler.Mavo")
            self.assertEqual(manifest["PackageVersion"], RELEASE.version)
            self.assertEqual(manifest["ManifestVersion"], "1.6.0")
        self.assertEqual(version["DefaultLocale"], locale["PackageLocale"])
        self.assertEqual(installer["InstallerType"], "zip")
        self.assertEqual(installer["NestedInstallerType"], "portable")
        self.assertEqual(installer["NestedInstallerFiles"],
                         [{"RelativeFilePath": "mavo.exe",
                           "PortableCommandAlias": "mavo"}])
        self.assertEqual(installer["Installers"],
                         [{"Architecture": "x64", "InstallerUrl": self.url,
                           "InstallerSha256": self.hash.upper()}])

    def test_without_a_base_url_they_point_to_the_release_folder(self):
        with open(SIGNED.path("mavo.json"), encoding="utf-8") as f:
            url = json.load(f)["architecture"]["64bit"]["url"]
        self.assertEqual(url, "file://%s/%s.zip" % (SIGNED.dir, SIGNED.base))
        self.assertIn("manifests point to file://", SIGNED.output)


def flipped(path, offset, target):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[offset] ^= 1
    with open(target, "wb") as f:
        f.write(data)
    return target


class Signing(unittest.TestCase):
    cert = other_cert = None

    @classmethod
    def setUpClass(cls):
        cls.exe = os.path.join(WORK, "signed-mavo.exe")
        with open(cls.exe, "wb") as f:
            f.write(SIGNED.member("mavo.exe"))

    def verify(self, path, cert=None):
        return subprocess.run(["osslsigncode", "verify", "-in", path,
                               "-CAfile", cert or self.cert],
                              capture_output=True, text=True)

    def test_program_and_installer_are_signed_by_that_certificate(self):
        for path in (self.exe, SIGNED.msi):
            with self.subTest(path=os.path.basename(path)):
                done = self.verify(path)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertRegex(done.stdout,
                                 r"Message digest algorithm\s*: SHA256")
                self.assertIn("Subject: /CN=Mavo Test", done.stdout)
                # No time-stamp server was given.
                self.assertIn("Timestamp is not available", done.stdout)
                self.assertNotEqual(
                    self.verify(path, self.other_cert).returncode, 0)

    def test_a_changed_byte_fails(self):
        # A byte of the code, and one of the packed files.
        with open(self.exe, "rb") as f:
            code = f.read().index(b".text") + 0x200
        with open(SIGNED.msi, "rb") as f:
            cabinet = f.read().index(b"MSCF") + 0x200
        for path, offset in ((self.exe, code), (SIGNED.msi, cabinet)):
            with self.subTest(path=os.path.basename(path)):
                changed = flipped(path, offset, path + ".changed")
                self.assertNotEqual(self.verify(changed).returncode, 0)

    def test_without_its_signature_it_is_the_unsigned_program(self):
        bare = os.path.join(WORK, "bare-mavo.exe")
        subprocess.run(["osslsigncode", "remove-signature", "-in", self.exe,
                        "-out", bare], check=True, capture_output=True)
        with open(bare, "rb") as f:
            stripped = bytearray(f.read())
        unsigned = RELEASE.member("mavo.exe")
        # The PE checksum: where the linker leaves it 0, as lld does,
        # signing fills it in.  GCC's ld writes it.
        field = int.from_bytes(unsigned[0x3C:0x40], "little") + 4 + 20 + 64
        if unsigned[field:field + 4] == bytes(4):
            stripped[field:field + 4] = bytes(4)
        self.assertEqual(bytes(stripped), unsigned)

    def test_the_password_is_never_shown(self):
        self.assertNotIn(PASSWORD, SIGNED.output)
        self.assertNotIn("not signed", SIGNED.output)
        self.assertEqual(RELEASE.output.count("not signed"), 1)

    def test_keys_inside_the_repository_are_refused(self):
        inside = os.path.join(ROOT, "build", "mavo.pfx")
        refused = Release(ROOT, os.path.join(WORK, "refused"),
                          MAVO_SIGN_PFX=inside, MAVO_SIGN_PASSWORD=PASSWORD)
        self.assertNotEqual(refused.code, 0)
        self.assertIn("MAVO_SIGN_PFX lies inside the repository",
                      refused.output)
        self.assertFalse(os.path.exists(refused.dir))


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


class Installer(unittest.TestCase):
    """The MSI in a prefix of its own, whose system PATH holds many long
    entries beforehand."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = harness.WinePrefix(BUILD_DIR)
        cls.prefix.start()
        entries = cls.path_entries()
        entries += ["C:\\Program Files\\Vendor %02d\\A Tool With A Long Name\\bin"
                    % number for number in range(40)]
        entries[1:1] = ["%ProgramFiles%\\Tool\\", "", "D:\\Tools"]
        cls.path_before = entries
        cls.older = cls.older_package()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.stop()

    @classmethod
    def wine(cls, *command, output=subprocess.DEVNULL):
        # Standard output only where it is read: a service that the
        # command starts would keep a pipe open.
        return subprocess.run(["wine", *command], env=cls.prefix.env,
                              stdin=subprocess.DEVNULL, stdout=output,
                              stderr=subprocess.DEVNULL,
                              timeout=harness.RUN_TIMEOUT)

    @classmethod
    def registry(cls, key):
        target = cls.prefix.file("export.reg")
        if os.path.exists(target):
            os.remove(target)
        cls.wine("reg", "export", key, harness.windows_path(target), "/y")
        if not os.path.exists(target):
            return {}
        with open(target, "rb") as f:
            return registry_values(f.read().decode("utf-16"))

    @classmethod
    def path_value(cls):
        return cls.registry(ENVIRONMENT_KEY)[ENVIRONMENT_KEY]["PATH"]

    @classmethod
    def path_entries(cls):
        kind, value = cls.path_value()
        assert kind == "expand_sz", kind
        return value.split(";")

    @classmethod
    def older_package(cls):
        """The package of version 1.11, made by tools/release's recipe from
        the same files."""
        stage = os.path.join(WORK, "older-stage")
        os.makedirs(stage)
        with zipfile.ZipFile(RELEASE.zip) as archive:
            archive.extractall(stage)
        path = os.path.join(WORK, "mavo-1.11-win64.msi")
        load_release_tool().write_msi(path, stage, "1.11", "0" * 40, 0)
        return path

    def msiexec(self, action, package):
        log = self.prefix.file("msiexec.log")
        done = self.wine("msiexec", action, harness.windows_path(package),
                         "/qn", "/l*", harness.windows_path(log))
        with open(log, encoding="utf-8", errors="replace") as f:
            return done.returncode, f.read()

    def installations(self):
        """Programs and Features: (DisplayName, DisplayVersion, Publisher)
        of every entry."""
        entries = []
        for key, values in self.registry(UNINSTALL_KEY).items():
            if "DisplayName" in values:
                entries.append(tuple(values.get(name, (None, None))[1] for name
                                     in ("DisplayName", "DisplayVersion",
                                         "Publisher")))
        return sorted(entries)

    def installed_files(self):
        folder = os.path.join(self.prefix.path, "drive_c", "Program Files",
                              "mavo")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else None

    def assertPath(self, expected):
        """PATH holds the expected entries in order, entry by entry.  Where
        Wine's installer removes an entry it leaves its separator, which
        Windows takes away: of the empty entries, those of the user's must
        stay, and any more are Wine's."""
        entries = self.path_entries()
        self.assertEqual([entry for entry in entries if entry],
                         [entry for entry in expected if entry])
        self.assertGreaterEqual(entries.count(""), expected.count(""))

    def assertInstalled(self, version):
        self.assertEqual(self.installations(),
                         [("Mavo", version, "die Mavo-Entwickler")])
        self.assertEqual(self.installed_files(), ["LIESMICH.txt", "mavo.exe"])
        self.assertPath(self.path_before + [PROGRAM_FILES])

    def assertUninstalled(self):
        self.assertEqual(self.installations(), [])
        self.assertIsNone(self.installed_files())
        self.assertPath(self.path_before)

    def setUp(self):
        self.wine("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t",
                  "REG_EXPAND_SZ", "/d", ";".join(self.path_before), "/f")
        self.assertEqual(self.path_entries(), self.path_before)
        self.assertGreater(len(";".join(self.path_before)), 2048)

    def tearDown(self):
        # Whatever a failed test left installed.
        for package in (RELEASE.msi, self.older):
            self.msiexec("/x", package)

    def uninstall(self, package):
        code, log = self.msiexec("/x", package)
        self.assertEqual(code, 0, log)
        self.assertUninstalled()

    def test_install_run_and_uninstall(self):
        code, log = self.msiexec("/i", RELEASE.msi)
        self.assertEqual(code, 0, log)
        self.assertInstalled("1.12.0")
        done = self.wine(PROGRAM_FILES + "mavo.exe", "/?",
                         output=subprocess.PIPE)
        self.assertEqual(done.stdout, (BANNER + HELP).encode("cp1252"))
        self.assertEqual(done.returncode, 0)
        self.uninstall(RELEASE.msi)

    def test_an_upgrade_leaves_one_installation(self):
        code, log = self.msiexec("/i", self.older)
        self.assertEqual(code, 0, log)
        self.assertInstalled("1.11.0")
        code, log = self.msiexec("/i", RELEASE.msi)
        self.assertEqual(code, 0, log)
        self.assertInstalled("1.12.0")
        self.uninstall(RELEASE.msi)

    def test_a_downgrade_is_refused_in_german(self):
        code, log = self.msiexec("/i", RELEASE.msi)
        self.assertEqual(code, 0, log)
        code, log = self.msiexec("/i", self.older)
        # ERROR_INSTALL_FAILURE, of which the exit status keeps the low byte.
        self.assertEqual(code, 1603 & 0xFF, log)
        self.assertRegex(log, r"WIX_DOWNGRADE_DETECTED = \{[0-9A-F-]+\}")
        self.assertInstalled("1.12.0")
        # The message of the refusal, which Windows shows or logs; Wine's
        # installer does neither without a user interface.
        conditions = subprocess.run(["msiinfo", "export", self.older,
                                     "LaunchCondition"], capture_output=True,
                                    text=True, check=True).stdout
        self.assertIn("NOT WIX_DOWNGRADE_DETECTED\tEine neuere Version von "
                      "Mavo ist bereits installiert.", conditions)
        self.uninstall(RELEASE.msi)


if __name__ == "__main__":
    harness.main()
