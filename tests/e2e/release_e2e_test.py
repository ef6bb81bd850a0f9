"""End-to-end tests of the release road.  tools/release runs four times:
from this tree; from a copy of it in a folder with a longer path, later,
with another clock and time zone in the caller's environment; signed with
a throwaway certificate; and signed with the other compiler.  The first two must give the same bytes, the packages must
hold what they promise, the manifests must agree with the packages and
keep the rules of the public repositories, the SBOM must be valid
CycloneDX 1.6 with the fields of BSI TR-03183-2, the signatures must
verify and a changed byte must not, and the installer must install,
upgrade, refuse a downgrade and uninstall cleanly under Wine.

Usage: release_e2e_test.py BUILD_DIR PRESET [unittest arguments]
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

import pefile
import yaml

import harness
import msi_rules
from harness import BANNER, EMAIL, HELP, HOMEPAGE
from release import msi, notices, product
from releases import (PASSWORD, ROOT, Release, copy_of_the_tree,
                      make_certificate)

BUILD_DIR = os.path.abspath(harness.build_dir())
PRESET = sys.argv.pop(1)
OTHER_PRESET = {"windows": "windows-clang", "windows-clang": "windows"}[PRESET]

# A base URL with a port, a tilde and an escape, which YAML must quote, and
# the version's place.
BASE_URL = "https://files.invalid:8443/~mavo/%C3%A4/{version}/"
RELEASE_URL = "https://files.invalid:8443/~mavo/%C3%A4/1.12"
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
CYCLONEDX_SCHEMAS = os.path.join(ROOT, "build", "npm", "node_modules",
                                 "@cyclonedx", "cyclonedx-library", "res",
                                 "schema")
PROGRAM_FILES = "C:\\Program Files\\mavo\\"

WORK = None
RELEASE = SECOND = SIGNED = OTHER = None


def setUpModule():
    global WORK, RELEASE, SECOND, SIGNED, OTHER
    WORK = tempfile.mkdtemp(prefix="mavo-release-e2e-")
    RELEASE = Release(ROOT, os.path.join(WORK, "release"), PRESET,
                      MAVO_RELEASE_BASE_URL=BASE_URL)
    clone = os.path.join(WORK, "a-folder-with-a-much-longer-name", "mavo")
    copy_of_the_tree(clone)
    SECOND = Release(clone, os.path.join(WORK, "second"), PRESET,
                     MAVO_RELEASE_BASE_URL=BASE_URL, CLOCK="+400d",
                     TZ="Pacific/Kiritimati")
    keys = os.path.join(WORK, "keys")
    os.mkdir(keys)
    Signing.cert, pfx, password_file = make_certificate(keys, "Mavo Test")
    Signing.other_cert, _, _ = make_certificate(keys, "Someone Else")
    SIGNED = Release(ROOT, os.path.join(WORK, "signed"), PRESET,
                     MAVO_SIGN_PFX=pfx, MAVO_SIGN_PASSWORD_FILE=password_file)
    # The other compiler, signed alike, the password given in the
    # environment.
    OTHER = Release(ROOT, os.path.join(WORK, "other"), OTHER_PRESET,
                    MAVO_SIGN_PFX=pfx, MAVO_SIGN_PASSWORD=PASSWORD)
    for run in (RELEASE, SECOND, SIGNED, OTHER):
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


def commit_time():
    return int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "-C", ROOT, "log", "-1", "--format=%ct"],
        capture_output=True, text=True, check=True).stdout)


def head_commit():
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "HEAD"],
                          capture_output=True, text=True,
                          check=True).stdout.strip()


def licence_text():
    with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
        return f.read().replace(b"\n", b"\r\n")


def source_file(*names):
    with open(os.path.join(ROOT, *names), "rb") as f:
        return f.read()


class Packages(unittest.TestCase):
    def test_the_files_of_a_release(self):
        winget = os.path.join("winget", "MavoEntwickler.Mavo")
        published = [
            "CHANGELOG.md", "LICENSE.txt", "SECURITY.md", "SHA256SUMS",
            "latest.json",
            RELEASE.base + ".buildinfo", RELEASE.base + ".cdx.json",
            RELEASE.base + ".msi", RELEASE.base + ".zip",
            "mavo-1.12-src.tar.gz", "mavo.json", winget + ".installer.yaml",
            winget + ".locale.de-DE.yaml", winget + ".locale.en-US.yaml",
            winget + ".yaml"]
        self.assertEqual(sorted(RELEASE.files()),
                         sorted(published + [".mavo-release"]))
        # Signed, SHA256SUMS has its signature beside it.
        self.assertEqual(sorted(SIGNED.files()),
                         sorted(published + [".mavo-release",
                                             "SHA256SUMS.p7s"]))
        self.assertEqual(RELEASE.version, "1.12")
        with open(RELEASE.path("LICENSE.txt"), "rb") as f:
            self.assertEqual(f.read(), licence_text())
        self.assertEqual(RELEASE.files()["SECURITY.md"],
                         source_file("SECURITY.md"))

    def test_sha256sum_checks_packages_sources_sbom_and_buildinfo(self):
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=RELEASE.dir,
                              capture_output=True, text=True)
        self.assertEqual(done.stdout, "".join("%s: OK\n" % name for name in (
            RELEASE.base + ".zip", RELEASE.base + ".msi",
            "mavo-1.12-src.tar.gz", RELEASE.base + ".cdx.json",
            RELEASE.base + ".buildinfo")))
        self.assertEqual(done.returncode, 0)

    def test_the_zip_holds_what_users_get_at_the_commit_time(self):
        with zipfile.ZipFile(RELEASE.zip) as archive:
            entries = archive.infolist()
        self.assertEqual([entry.filename for entry in entries], PACKAGED)
        when = time.gmtime(commit_time())[:6]
        for entry in entries:
            with self.subTest(entry=entry.filename):
                # ZIP times count in steps of two seconds.
                self.assertEqual(entry.date_time,
                                 when[:5] + (when[5] // 2 * 2,))
                # No Unix permissions, which would follow the umask.
                self.assertEqual(entry.external_attr >> 16, 0)
        self.assertEqual(RELEASE.member("LIESMICH.txt"),
                         source_file("packaging", "LIESMICH.txt"))
        self.assertEqual(RELEASE.member("LICENSE.txt"), licence_text())
        self.assertEqual(RELEASE.member("THIRD-PARTY-NOTICES.txt"),
                         source_file("packaging", "THIRD-PARTY-NOTICES.txt"))

    def test_the_msi_installs_the_same_files(self):
        target = os.path.join(WORK, "extracted")
        listing = subprocess.run(["msiextract", "-C", target, RELEASE.msi],
                                 capture_output=True, text=True, check=True)
        self.assertEqual(sorted(listing.stdout.split()),
                         sorted("mavo/" + name for name in PACKAGED))
        for name in PACKAGED:
            with open(os.path.join(target, "mavo", name), "rb") as f:
                self.assertEqual(f.read(), RELEASE.member(name), name)

    def test_the_source_archive_is_the_commit(self):
        with tarfile.open(RELEASE.path("mavo-1.12-src.tar.gz")) as archive:
            names = [entry.name for entry in archive.getmembers()
                     if entry.isfile()]
            self.assertEqual(archive.extractfile("mavo-1.12/LICENSE").read(),
                             source_file("LICENSE"))
        tracked = subprocess.run(["git", "-C", ROOT, "ls-tree", "-r",
                                  "--name-only", "HEAD"], capture_output=True,
                                 text=True, check=True).stdout.split("\n")
        self.assertEqual(sorted(names),
                         sorted("mavo-1.12/" + name for name in tracked if name))


class Guide(unittest.TestCase):
    """The guide in the ZIP names this release's files and codes; its
    examples and its form are the guide test's."""

    def test_file_names_and_codes_are_those_of_this_release(self):
        text = RELEASE.member("LIESMICH.txt")[3:].decode("utf-8")
        self.assertEqual(set(re.findall(r"mavo-([0-9.]+)-", text)), {"1.12"})
        self.assertIn("UpgradeCode  %s" % msi_property(RELEASE.msi,
                                                       "UpgradeCode"), text)
        product_code = msi_property(RELEASE.msi, "ProductCode")
        self.assertIn("ProductCode  %s für Version 1.12" % product_code, text)
        self.assertIn("msiexec /x %s /qn" % product_code, text)
        self.assertIn("RelatedProducts", text)
        self.assertIn("$code = '{%s}'" % product.read().upgrade_code, text)


def msi_table(package, table):
    """The rows of a table of an MSI, as msiinfo exports them."""
    text = subprocess.run(["msiinfo", "export", package, table],
                          capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:] if line]


def msi_property(package, name):
    return dict(msi_table(package, "Property"))[name]


# What the public winget repository's schemas (manifest version 1.12.0)
# require of each manifest, and the patterns of the fields used here.
WINGET_REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale",
                "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers",
                  "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale",
                      "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
    "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale",
               "ManifestType", "ManifestVersion"],
}
WINGET_LOCALE = (r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})"
                 r"(-[a-zA-Z]{1,8})*$")
WINGET_TAG = r"^\S+$"
WINGET_IDENTIFIER = (r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}'
                     r'(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$')
WINGET_URL = r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$"
# The root fields that Scoop's manifest schema allows.
SCOOP_FIELDS = {"##", "_comment", "architecture", "autoupdate", "bin",
                "checkver", "cookie", "depends", "description",
                "env_add_path", "env_set", "extract_dir", "extract_to",
                "hash", "homepage", "innosetup", "installer", "license",
                "msi", "notes", "persist", "post_install", "pre_install",
                "psmodule", "shortcuts", "suggest", "uninstaller", "url",
                "version"}


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hash = {}
        for kind in ("zip", "msi"):
            with open(getattr(RELEASE, kind), "rb") as f:
                cls.hash[kind] = sha256(f.read())
        cls.url = {kind: RELEASE_URL + "/" + RELEASE.base + "." + kind
                   for kind in ("zip", "msi")}

    def winget(self, kind, locale="de-DE"):
        name = {"version": "", "installer": ".installer",
                "defaultLocale": ".locale." + locale,
                "locale": ".locale." + locale}[kind]
        with open(RELEASE.path("winget", "MavoEntwickler.Mavo%s.yaml" % name),
                  encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(text.split("\n", 1)[0],
                         "# yaml-language-server: $schema=https://aka.ms/"
                         "winget-manifest.%s.1.12.0.schema.json" % kind)
        manifest = yaml.safe_load(text)
        for field in WINGET_REQUIRED[kind]:
            self.assertIn(field, manifest)
        self.assertEqual(manifest["ManifestType"], kind)
        self.assertEqual(manifest["ManifestVersion"], "1.12.0")
        self.assertRegex(manifest["PackageIdentifier"], WINGET_IDENTIFIER)
        self.assertEqual(manifest["PackageIdentifier"], "MavoEntwickler.Mavo")
        self.assertEqual(manifest["PackageVersion"], "1.12")
        return manifest

    def test_scoop(self):
        with open(RELEASE.path("mavo.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        self.assertEqual(manifest, {
            "version": "1.12",
            "description": "Shows the total, used and free space of a drive",
            "homepage": HOMEPAGE,
            "license": "MIT",
            "architecture": {"64bit": {"url": self.url["zip"],
                                       "hash": self.hash["zip"]}},
            "bin": "mavo.exe",
            "checkver": {"url": "https://files.invalid:8443/~mavo/%C3%A4/"
                                "latest.json", "jsonpath": "$.version"},
            "autoupdate": {"architecture": {"64bit": {
                "url": "https://files.invalid:8443/~mavo/%C3%A4/$version/"
                       "mavo-$version-win64.zip",
                "hash": {"url": "$baseurl/SHA256SUMS",
                         "regex": r"$sha256\s+$basename"}}}},
        })
        self.assertLessEqual(set(manifest), SCOOP_FIELDS)
        self.assertRegex(manifest["version"], r"^[\w\-.+_]+$")

    def test_scoop_finds_this_release_as_it_would_the_next(self):
        with open(RELEASE.path("mavo.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        # checkver reads the index at the part of the base URL before the
        # version, which the next version overwrites.
        checkver = manifest["checkver"]
        self.assertEqual(checkver["url"],
                         BASE_URL.split("{version}")[0] + "latest.json")
        with open(RELEASE.path("latest.json"), encoding="utf-8") as f:
            index = json.load(f)
        self.assertEqual(checkver["jsonpath"], "$.version")
        self.assertEqual(index["version"], "1.12")
        update = manifest["autoupdate"]["architecture"]["64bit"]
        url = update["url"].replace("$version", index["version"])
        self.assertEqual(url, self.url["zip"])
        base, basename = url.rsplit("/", 1)
        self.assertEqual(update["hash"]["url"].replace("$baseurl", base),
                         RELEASE_URL + "/SHA256SUMS")
        # Scoop's own substitutions in the regex.
        pattern = (update["hash"]["regex"]
                   .replace("$sha256", "([a-fA-F0-9]{64})")
                   .replace("$basename", re.escape(basename)))
        with open(RELEASE.path("SHA256SUMS")) as f:
            self.assertEqual(re.search(pattern, f.read()).group(1),
                             self.hash["zip"])

    def test_winget_version_and_locale(self):
        version = self.winget("version")
        locale = self.winget("defaultLocale")
        self.assertEqual(version["DefaultLocale"], "de-DE")
        self.assertEqual(locale["PackageLocale"], "de-DE")
        self.assertEqual(locale["License"], "MIT")
        self.assertEqual(locale["LicenseUrl"], RELEASE_URL + "/LICENSE.txt")
        self.assertEqual(locale["Copyright"],
                         "Copyright (c) 2025-2026 die Mavo-Entwickler")
        self.assertEqual(locale["PublisherUrl"], HOMEPAGE)
        self.assertEqual(locale["PublisherSupportUrl"], HOMEPAGE)
        self.assertEqual(locale["ReleaseNotesUrl"], RELEASE_URL + "/CHANGELOG.md")
        self.assertTrue(3 <= len(locale["Description"]) <= 10000)
        self.assertTrue(locale["Description"].startswith("Mavo zeigt"))
        for field in ("LicenseUrl", "PublisherUrl", "PackageUrl",
                      "PublisherSupportUrl", "ReleaseNotesUrl"):
            self.assertRegex(locale[field], WINGET_URL)
            self.assertLessEqual(len(locale[field]), 2048)
        # The publisher of the manifests is the installer's manufacturer,
        # as Programs and Features lists it.
        self.assertEqual(locale["Publisher"], "Mavo-Entwickler")
        self.assertEqual(msi_property(RELEASE.msi, "Manufacturer"),
                         locale["Publisher"])

    def test_winget_locale_in_english(self):
        english = self.winget("locale", "en-US")
        german = self.winget("defaultLocale")
        self.assertEqual(english["PackageLocale"], "en-US")
        self.assertRegex(english["PackageLocale"], WINGET_LOCALE)
        for field in ("Publisher", "PackageName", "License", "LicenseUrl",
                      "Copyright", "PublisherUrl", "PackageUrl",
                      "PublisherSupportUrl", "ReleaseNotesUrl"):
            self.assertEqual(english[field], german[field], field)
        self.assertIn("free space", english["ShortDescription"])
        self.assertLessEqual(len(english["ShortDescription"]), 256)
        self.assertLessEqual(len(english["Description"]), 10000)
        self.assertLessEqual(len(english["Tags"]), 16)
        for tag in english["Tags"] + german["Tags"]:
            self.assertRegex(tag, WINGET_TAG)
            self.assertLessEqual(len(tag), 40)

    def test_winget_takes_the_msi_first(self):
        installer = self.winget("installer")
        product_code = msi_property(RELEASE.msi, "ProductCode")
        upgrade_code = msi_property(RELEASE.msi, "UpgradeCode")
        # winget takes the first installer that fits.
        self.assertEqual(installer["Installers"], [
            {"Architecture": "x64", "InstallerType": "msi",
             "Scope": "machine", "InstallerUrl": self.url["msi"],
             "InstallerSha256": self.hash["msi"].upper(),
             "UpgradeBehavior": "install", "ProductCode": product_code,
             "AppsAndFeaturesEntries": [{
                 "DisplayName": "Mavo", "Publisher": "Mavo-Entwickler",
                 "ProductCode": product_code,
                 "UpgradeCode": upgrade_code}]},
            {"Architecture": "x64", "InstallerType": "zip",
             "NestedInstallerType": "portable",
             "NestedInstallerFiles": [{"RelativeFilePath": "mavo.exe"}],
             "InstallerUrl": self.url["zip"],
             "InstallerSha256": self.hash["zip"].upper()},
        ])
        # The command by which --command finds it; no default repeated.
        self.assertEqual(installer["Commands"], ["mavo"])
        self.assertNotIn("MinimumOSVersion", installer)
        for entry in installer["Installers"]:
            self.assertRegex(entry["InstallerUrl"], WINGET_URL)
            self.assertRegex(entry["InstallerSha256"], r"^[A-Fa-f0-9]{64}$")

    def test_without_a_base_url_they_point_to_the_release_folder(self):
        with open(SIGNED.path("mavo.json"), encoding="utf-8") as f:
            url = json.load(f)["architecture"]["64bit"]["url"]
        self.assertEqual(url, "file://%s/%s.zip" % (SIGNED.dir, SIGNED.base))
        self.assertIn("manifests point to file://", SIGNED.output)

def cyclonedx_validator():
    """A validator of the CycloneDX 1.6 JSON schema, as the npm package
    @cyclonedx/cyclonedx-library ships it (tools/setup-npm), with the
    schemas it refers to."""
    import jsonschema
    documents = {}
    for name in ("bom-1.6", "spdx", "jsf-0.82", "cryptography-defs"):
        path = os.path.join(CYCLONEDX_SCHEMAS, name + ".SNAPSHOT.schema.json")
        if not os.path.exists(path):
            raise AssertionError("%s is missing: run tools/setup-npm" % path)
        with open(path, encoding="utf-8") as f:
            documents[name] = json.load(f)
    store = {}
    for name, document in documents.items():
        store[document["$id"]] = document
        store["http://cyclonedx.org/schema/%s.SNAPSHOT.schema.json" % name] = \
            document
    schema = documents["bom-1.6"]
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
    return jsonschema.Draft7Validator(
        schema, resolver=resolver, format_checker=jsonschema.FormatChecker())


def properties(component):
    names = [p["name"] for p in component["properties"]]
    values = {p["name"]: p["value"] for p in component["properties"]}
    return names, values


class Sbom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RELEASE.path(RELEASE.base + ".cdx.json"), encoding="utf-8") as f:
            cls.bom = json.load(f)
        cls.mavo = cls.bom["metadata"]["component"]

    def sha512(self, name):
        with open(RELEASE.path(name), "rb") as f:
            return hashlib.sha512(f.read()).hexdigest()

    def assertBsiProperties(self, component, filename, executable, archive,
                            structured, licence="MIT"):
        names, values = properties(component)
        bsi = ["bsi:component:filename", "bsi:component:executable",
               "bsi:component:archive", "bsi:component:structured",
               "bsi:component:effectiveLicense"]
        # Each exactly once.
        self.assertEqual(sorted(n for n in names if n.startswith("bsi:")),
                         sorted(bsi))
        self.assertEqual([values[name] for name in bsi], [
            filename, "executable" if executable else "non-executable",
            "archive" if archive else "no archive",
            "structured" if structured else "unstructured", licence])

    def assertAcknowledged(self, component, spdx):
        """Declared and concluded, as a licence or an expression; an
        expression stands alone, its declared form in the evidence."""
        choices = component["licenses"] + component.get(
            "evidence", {}).get("licenses", [])
        found = {}
        for choice in choices:
            text = choice.get("expression") or choice["license"]["id"]
            acknowledgement = (choice.get("acknowledgement")
                               or choice.get("license", {}).get("acknowledgement"))
            found[acknowledgement] = text
        self.assertEqual(found, {"declared": spdx, "concluded": spdx})

    def test_valid_cyclonedx_1_6(self):
        errors = sorted(cyclonedx_validator().iter_errors(self.bom),
                        key=lambda e: list(e.path))
        self.assertEqual(["%s: %s" % (list(e.path), e.message) for e in errors],
                         [])
        self.assertEqual(self.bom["specVersion"], "1.6")
        self.assertEqual(self.bom["bomFormat"], "CycloneDX")

    def test_the_document(self):
        metadata = self.bom["metadata"]
        self.assertEqual(metadata["timestamp"], time.strftime(
            "%Y-%m-%dT%H:%M:%SZ", time.gmtime(commit_time())))
        self.assertEqual(metadata["manufacturer"], {
            "name": "Mavo-Entwickler", "url": [HOMEPAGE],
            "contact": [{"email": EMAIL}]})

    def test_the_serial_number_is_that_of_the_bytes_described(self):
        # Equal bytes, equal serials (the reproducibility test); any other
        # byte, another serial: signed, or the other compiler.
        serials = {}
        for name, run in (("release", RELEASE), ("signed", SIGNED),
                          (OTHER_PRESET, OTHER)):
            with open(run.path(run.base + ".cdx.json"), encoding="utf-8") as f:
                serials[name] = json.load(f)["serialNumber"]
            self.assertRegex(serials[name], r"^urn:uuid:[0-9a-f-]{36}$")
        self.assertEqual(len(set(serials.values())), 3, serials)

    def test_the_tools_that_ran_with_their_debian_versions(self):
        def names(run):
            with open(run.path(run.base + ".cdx.json"), encoding="utf-8") as f:
                return {tool["name"]: tool for tool in json.load(f)[
                    "metadata"]["tools"]["components"]}
        tools = names(RELEASE)
        compiler = {"windows": ["g++-mingw-w64-x86-64-win32"],
                    "windows-clang": ["clang-14", "lld-14"]}[PRESET]
        expected = compiler + ["binutils-mingw-w64-x86-64", "cmake", "make",
                               "mingw-w64-x86-64-dev", "wixl", "msitools",
                               "gir1.2-libmsi-1.0", "faketime", "python3"]
        self.assertEqual(sorted(tools), sorted(expected))
        # osslsigncode ran only where the release was signed.
        self.assertEqual(sorted(set(names(SIGNED)) - set(tools)),
                         ["osslsigncode", "python3-cryptography"])
        versions = installed_versions(tools)
        for name, tool in tools.items():
            with self.subTest(tool=name):
                self.assertEqual(tool["version"], versions[name])
                self.assertTrue(tool["purl"].startswith(
                    "pkg:deb/debian/%s@" % name.replace("+", "%2B")))

    def component(self, ref):
        [found] = [c for c in [self.mavo] + self.bom["components"]
                   if c["bom-ref"] == ref]
        return found

    def test_mavo_the_product(self):
        mavo = self.mavo
        self.assertEqual((mavo["type"], mavo["name"], mavo["version"]),
                         ("application", "mavo", "1.12"))
        self.assertEqual(mavo["purl"], "pkg:generic/mavo@1.12")
        self.assertEqual(mavo["manufacturer"]["url"], [HOMEPAGE])
        self.assertAcknowledged(mavo, "MIT")
        self.assertEqual([(r["type"], r["url"], r.get("hashes"))
                          for r in mavo["externalReferences"]], [
            ("source-distribution", RELEASE_URL + "/mavo-1.12-src.tar.gz",
             [{"alg": "SHA-512",
               "content": self.sha512("mavo-1.12-src.tar.gz")}]),
            ("security-contact", RELEASE_URL + "/SECURITY.md", None),
            ("website", HOMEPAGE, None)])
        # What it delivers: the ZIP and the MSI.
        graph = {d["ref"]: d["dependsOn"] for d in self.bom["dependencies"]}
        self.assertEqual(graph["mavo"], sorted([RELEASE.base + ".msi",
                                                RELEASE.base + ".zip"]))

    def test_the_zip_and_the_msi_hold_mavo_exe(self):
        graph = {d["ref"]: d["dependsOn"] for d in self.bom["dependencies"]}
        for kind in ("zip", "msi"):
            name = RELEASE.base + "." + kind
            with self.subTest(archive=name):
                archive = self.component(name)
                self.assertEqual((archive["type"], archive["name"],
                                  archive["version"]), ("file", name, "1.12"))
                self.assertEqual(archive["purl"],
                                 "pkg:generic/mavo@1.12?download_url="
                                 + RELEASE_URL.replace("%", "%25") + "/" + name)
                self.assertBsiProperties(archive, name, False, True, True)
                self.assertEqual(archive["externalReferences"][0]["url"],
                                 RELEASE_URL + "/" + name)
                self.assertEqual(archive["hashes"], [
                    {"alg": "SHA-512", "content": self.sha512(name)}])
                self.assertEqual(graph[name], ["mavo.exe"])
        exe = self.component("mavo.exe")
        content = hashlib.sha512(RELEASE.member("mavo.exe")).hexdigest()
        self.assertEqual(exe["hashes"], [{"alg": "SHA-512",
                                          "content": content}])
        self.assertBsiProperties(exe, "mavo.exe", True, False, False)
        [deployed] = exe["externalReferences"]
        self.assertEqual((deployed["type"], deployed["url"]), (
            "distribution", "jar:%s/%s.zip!/mavo.exe" % (RELEASE_URL,
                                                         RELEASE.base)))
        self.assertEqual(deployed["hashes"], exe["hashes"])

    def test_every_field_at_the_place_the_tr_names(self):
        faults = tr_faults(self.bom)
        self.assertEqual(faults, [])
        # And the check finds what is missing.
        broken = json.loads(json.dumps(self.bom))
        del broken["components"][0]["externalReferences"][0]["hashes"]
        broken["components"][-1].pop("cpe")
        broken["dependencies"].pop()
        self.assertEqual(len(tr_faults(broken)), 3, tr_faults(broken))

    def test_every_linked_library_with_its_file_and_debian_package(self):
        linked = {entry.path: entry for entry in notices.linked_files(BUILD_DIR)}
        components = [c for c in self.bom["components"]
                      if c["type"] == "library"]
        self.assertEqual(sorted(c["purl"].split("#", 1)[1] for c in components),
                         sorted(path.lstrip("/").replace("+", "%2B")
                                for path in linked))
        packages = debian_packages({entry.package.name
                                    for entry in linked.values()})
        for component in components:
            path = "/" + component["purl"].split("#", 1)[1].replace("%2B", "+")
            entry = linked[path]
            package = packages[entry.package.name]
            with self.subTest(path=path):
                self.assertEqual(component["version"], package["Version"])
                self.assertTrue(component["purl"].startswith(
                    "pkg:deb/debian/%s@%s?arch=%s&distro=debian-12#" % (
                        entry.package.name.replace("+", "%2B"),
                        package["Version"].replace("+", "%2B"),
                        package["Architecture"])))
                # The file that was linked.
                with open(path, "rb") as f:
                    self.assertEqual(component["hashes"], [{
                        "alg": "SHA-512",
                        "content": hashlib.sha512(f.read()).hexdigest()}])
                self.assertRegex(component["manufacturer"]["url"][0], "^https://")
                self.assertAcknowledged(component, entry.project.licence)
                filename = os.path.basename(path)
                archive = filename.endswith(".a")
                self.assertBsiProperties(component, filename, True, archive,
                                         archive, entry.project.licence)
                # The .deb at its permanent address, the snapshot archive's
                # of its bytes, with their SHA-512 and the index's SHA-256.
                deb = deb_file(entry.package.name, package)
                [reference] = [r for r in component["externalReferences"]
                               if r["type"] == "distribution"]
                self.assertEqual(reference["url"],
                                 "https://snapshot.debian.org/file/"
                                 + hashlib.sha1(deb).hexdigest())
                self.assertEqual(reference["hashes"], [
                    {"alg": "SHA-512", "content": hashlib.sha512(deb).hexdigest()},
                    {"alg": "SHA-256", "content": package["SHA256"]}])
                self.assertEqual(hashlib.sha256(deb).hexdigest(),
                                 package["SHA256"])
                # The source the code comes from: for GCC's libraries gcc-12,
                # which Built-Using names, not the packaging of the cross
                # compiler.
                built_using = re.match(r"([^ ]+) \(= ([^)]+)\)",
                                       package.get("Built-Using", ""))
                source, version = (built_using.groups() if built_using else
                                   (package.get("Source", entry.package.name)
                                    .split(" ")[0], package["Version"]))
                sources = [r["url"] for r in component["externalReferences"]
                           if r["type"] == "source-distribution"]
                self.assertEqual(sources[0],
                                 "https://snapshot.debian.org/package/%s/%s/"
                                 % (source, version))
                upstream = version.split(":")[-1].rsplit("-", 1)[0]
                vendor = {"gcc-12": "gnu:gcc", "mingw-w64": "mingw-w64:mingw-w64"}
                self.assertEqual(component["cpe"],
                                 "cpe:2.3:a:%s:%s:*:*:*:*:*:*:*"
                                 % (vendor[source], upstream))
        names = {c["name"] for c in components}
        self.assertLessEqual({"libstdc++", "libgcc", "crt2u"}, names)

    def test_windows_is_identified_with_the_libraries_mavo_exe_imports(self):
        exe = os.path.join(BUILD_DIR, "mavo.exe")
        imported = [e.dll.decode() for e in pefile.PE(exe).DIRECTORY_ENTRY_IMPORT]
        self.assertEqual(sorted(imported), ["KERNEL32.dll", "msvcrt.dll"])
        windows = self.component("windows")
        self.assertEqual({k: windows[k] for k in (
            "type", "name", "version", "cpe", "manufacturer")}, {
            "type": "operating-system", "name": "Windows", "version": "10.0",
            "cpe": "cpe:2.3:o:microsoft:windows:10.0:*:*:*:*:*:x64:*",
            "manufacturer": {"name": "Microsoft Corporation",
                             "url": ["https://www.microsoft.com/"]}})
        self.assertEqual([p["value"] for p in windows["properties"]
                          if p["name"] == "mavo:imported-library"], imported)
        # Not delivered: no distribution names it.
        self.assertNotIn("externalReferences", windows)

    def test_the_dependency_graph_is_that_of_the_link(self):
        graph = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        by_name = {c["bom-ref"]: os.path.basename(
            c["purl"].split("#", 1)[1].replace("%2B", "+"))
            for c in self.bom["components"] if c["type"] == "library"}
        names = {ref: by_name.get(ref, ref) for ref in
                 set(graph) | set().union(*graph.values())}
        named = {(names[a], names[b]) for a, targets in graph.items()
                 for b in targets}
        # Each import library needs the system, and mavo.exe does.
        self.assertLessEqual({("libkernel32.a", "windows"),
                              ("libmsvcrt.a", "windows"),
                              ("mavo.exe", "windows")}, named)
        # Every component is reached from mavo.
        reached, todo = set(), ["mavo"]
        while todo:
            ref = todo.pop()
            for target in graph.get(ref, ()):
                if target not in reached:
                    reached.add(target)
                    todo.append(target)
        self.assertEqual(reached | {"mavo"}, set(graph))
        if PRESET == "windows":
            # GNU ld's map: each member the link took, and what it was taken
            # for; every such edge is in the graph.
            edges = {(a.replace("mavo", "mavo.exe") if a == "mavo" else a, b)
                     for a, b in gnu_ld_edges(BUILD_DIR)}
            self.assertLessEqual(edges, named)
            self.assertIn(("libstdc++.a", "libgcc.a"), named)
            self.assertIn(("crt2u.o", "libmingwex.a"), named)

    def test_cycles_are_said_and_compositions_claim_only_what_holds(self):
        graph = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        cycles = sorted((a, b) for a in graph for b in graph[a]
                        if a < b and a in graph.get(b, ()))
        if cycles:
            [annotation] = self.bom["annotations"]
            self.assertEqual(annotation["subjects"],
                             sorted({ref for pair in cycles for ref in pair}))
            self.assertIn("cycles, and they are real", annotation["text"])
        refs = [d["ref"] for d in self.bom["dependencies"]]
        archives = [c["bom-ref"] for c in self.bom["components"]
                    if c["type"] == "library" and c["name"].startswith("lib")]
        self.assertEqual(self.bom["compositions"], [
            {"aggregate": "complete",
             "dependencies": [r for r in refs if r != "windows"]},
            {"aggregate": "unknown", "dependencies": ["windows"]},
            {"aggregate": "incomplete", "assemblies": archives}])
        timestamp = [p["value"] for p in self.bom["metadata"]["properties"]
                     if p["name"] == "mavo:timestamp"]
        self.assertEqual(timestamp, ["the time of commit %s "
                                     "(SOURCE_DATE_EPOCH), not of the "
                                     "compilation of this document"
                                     % head_commit()[:12]])


def tr_faults(bom):
    """What the components of an SBOM lack of the fields that BSI
    TR-03183-2 (v2.1.0) marks MUST, read where its section 8.2 maps them to
    CycloneDX 1.6 (Tables 8 to 11): the primary component is a logical
    one (section 3.2.2), a component outside the delivery is identified
    (3.2.4), and every other one is fully described (5.2.2, and 5.2.4
    where the field exists)."""
    def props(c):
        return {p["name"]: p["value"] for p in c.get("properties", [])}

    def references(c, kind):
        return [r for r in c.get("externalReferences", []) if r["type"] == kind]

    def licences(c, acknowledgement):
        found = c.get("licenses", []) + c.get("evidence", {}).get("licenses", [])
        return [x for x in found if (x.get("acknowledgement") or x.get(
            "license", {}).get("acknowledgement")) == acknowledgement]
    graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
    fields = {
        "creator": lambda c: c.get("manufacturer", {}).get("url") or [
            x.get("email") for x in c.get("manufacturer", {}).get(
                "contact", []) if x.get("email")],
        "name": lambda c: c.get("name"),
        "version": lambda c: c.get("version"),
        "filename": lambda c: props(c).get("bsi:component:filename"),
        "dependencies": lambda c: c["bom-ref"] in graph,
        "distribution licences": lambda c: licences(c, "concluded"),
        "deployable hash": lambda c: any(
            h["alg"] == "SHA-512" for r in references(c, "distribution")
            for h in r.get("hashes", [])),
        "executable": lambda c: props(c).get("bsi:component:executable") in (
            "executable", "non-executable"),
        "archive": lambda c: props(c).get("bsi:component:archive") in (
            "archive", "no archive"),
        "structured": lambda c: props(c).get("bsi:component:structured") in (
            "structured", "unstructured"),
        "other unique identifiers": lambda c: c.get("cpe") or c.get(
            "purl") or c.get("swid"),
        "original licences": lambda c: licences(c, "declared"),
        "deployable URI": lambda c: references(c, "distribution"),
    }
    identified = ["creator", "name", "version", "other unique identifiers",
                  "dependencies"]
    logical = identified + ["distribution licences", "original licences"]
    full = list(fields)
    faults = []
    if not (bom["metadata"].get("manufacturer", {}).get("url")
            and bom["metadata"].get("timestamp")):
        faults.append("the SBOM: creator or timestamp")
    components = [(bom["metadata"]["component"], logical)] + [
        (c, identified if c["type"] == "operating-system" else full)
        for c in bom["components"]]
    for component, required in components:
        for field in required:
            if not fields[field](component):
                faults.append("%s: %s" % (component["bom-ref"], field))
    return faults


def deb_file(name, fields):
    """The bytes of the .deb of a package: from apt's cache, or fetched."""
    cached = os.path.join("/var/cache/apt/archives",
                          os.path.basename(fields["Filename"]))
    if not os.path.exists(cached):
        folder = os.path.join(WORK, "debs")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["apt-get", "download", "-q", "%s=%s" % (
            name, fields["Version"])], cwd=folder, check=True,
            capture_output=True)
        cached = os.path.join(folder, os.path.basename(fields["Filename"]))
    with open(cached, "rb") as f:
        return f.read()


def multiline(text, field):
    """The lines of a multiline field of a Debian control file."""
    found = re.search(r"^%s:\n((?: .*\n)*)" % re.escape(field), text, re.M)
    return [line[1:] for line in found.group(1).splitlines()] if found else []


def installed_dependencies(name):
    """The installed packages that an installed package depends on (Depends
    and Pre-Depends, the installed ones of alternatives)."""
    depends = subprocess.run(["dpkg-query", "-W", "-f",
                              "${Depends}, ${Pre-Depends}", name],
                             capture_output=True, text=True,
                             check=True).stdout
    names = {part.strip().split(" ")[0].split(":")[0]
             for part in re.split(r"[,|]", depends) if part.strip()}
    if not names:
        return set()
    status = subprocess.run(["dpkg-query", "-W", "-f",
                             "${db:Status-Status} ${Package}\n", *names],
                            capture_output=True, text=True).stdout
    return {line.split()[1] for line in status.splitlines()
            if line.startswith("installed ")}


def installed_versions(names):
    listing = subprocess.run(["dpkg-query", "-W", "-f",
                              "${Package}\t${Version}\n", *sorted(names)],
                             capture_output=True, text=True, check=True).stdout
    return dict(line.split("\t") for line in listing.splitlines())


def debian_packages(names):
    """What dpkg and the package index say of installed packages, by
    name: their control fields."""
    result = {}
    for name, version in installed_versions(names).items():
        show = subprocess.run(["apt-cache", "show", "--no-all-versions",
                               "%s=%s" % (name, version)], capture_output=True,
                              text=True, check=True).stdout
        fields = dict(re.findall(r"^([A-Za-z0-9-]+): (.*)$", show, re.M))
        status = subprocess.run(["dpkg-query", "-s", name],
                                capture_output=True, text=True,
                                check=True).stdout
        fields.update((k, v) for k, v in re.findall(
            r"^(Built-Using|Source|Architecture): (.*)$", status, re.M))
        result[name] = fields
    return result


def gnu_ld_edges(build_dir):
    """The edges of GNU ld's "Archive member included to satisfy reference
    by file (symbol)": the file that referred, and the library of the
    member taken, by file names, the program's own as "mavo"."""
    with open(os.path.join(build_dir, "mavo.map"), errors="replace") as f:
        text = f.read()
    section = text[text.index("Archive member included"):
                   text.index("Discarded input sections")]
    own = {"libmavo_core.a", "libmavo_win32.a", "objects.a"}

    def name(text):
        found = re.match(r"^(.*)\((.*)\)$", text)
        base = os.path.basename(found.group(1) if found else text)
        return "mavo" if base in own else base
    edges = set()
    for member, by in re.findall(r"^(\S+\(.*?\))\s+(\S+?)(?: \(.*\))?$",
                                 section, re.M):
        if by != "(--whole-archive)" and name(by) != name(member):
            edges.add((name(by), name(member)))
    return edges


class Buildinfo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RELEASE.path(RELEASE.base + ".buildinfo"),
                  encoding="utf-8") as f:
            cls.text = f.read()

    def test_debians_fields_the_checksums_and_the_whole_package_set(self):
        fields = dict(re.findall(r"^([A-Za-z0-9-]+):[ ]?(.*)$", self.text,
                                 re.M))
        self.assertEqual({k: fields[k] for k in (
            "Format", "Source", "Architecture", "Version", "Build-Origin",
            "Build-Architecture", "Build-Distribution", "Commit", "Preset")}, {
            "Format": "1.0", "Source": "mavo", "Architecture": "all source",
            "Version": "1.12", "Build-Origin": "Debian",
            "Build-Architecture": "amd64", "Build-Distribution": "debian-12",
            "Commit": head_commit(), "Preset": PRESET})
        # What the build made, as sha256sum and its siblings see it.
        made = [RELEASE.base + ".zip", RELEASE.base + ".msi",
                "mavo-1.12-src.tar.gz", RELEASE.base + ".cdx.json"]
        for field, algorithm in (("Checksums-Md5", "md5"),
                                 ("Checksums-Sha1", "sha1"),
                                 ("Checksums-Sha256", "sha256")):
            with self.subTest(field=field):
                lines = multiline(self.text, field)
                expected = []
                for name in made:
                    with open(RELEASE.path(name), "rb") as f:
                        data = f.read()
                    expected.append("%s %d %s" % (
                        hashlib.new(algorithm, data).hexdigest(), len(data),
                        name))
                self.assertEqual(lines, expected)
        self.assertEqual(multiline(self.text, "Environment"), [
            'LC_ALL="C.UTF-8"', 'PATH="/usr/sbin:/usr/bin:/sbin:/bin"',
            'SOURCE_DATE_EPOCH="%d"' % commit_time(), 'TZ="UTC"'])
        listed = dict(re.findall(r"^(\S+) \(= ([^)]+)\),?$", "\n".join(
            multiline(self.text, "Installed-Build-Depends")), re.M))
        self.assertEqual(listed, installed_versions(listed))
        # Every package that a listed one depends on is listed, and the
        # essential ones: the whole build environment.
        essential = subprocess.run(
            ["dpkg-query", "-W", "-f", "${Essential} ${Package}\n"],
            capture_output=True, text=True, check=True).stdout
        self.assertLessEqual({line.split()[1] for line in essential.splitlines()
                              if line.startswith("yes ")}, set(listed))
        for name in listed:
            for dependency in installed_dependencies(name):
                self.assertIn(dependency, listed, name)
        self.assertLessEqual({"libgsf-1-114", "wixl-data", "libxml2", "libc6",
                              "libgmp10", "libmpfr6", "libmpc3", "libisl23",
                              "wixl", "cmake", "git"}, set(listed))
        suites = dict(line.split(" ", 1) for line in multiline(
            self.text, "Installed-Build-Depends-Suites"))
        self.assertEqual(sorted(suites), sorted(listed))
        self.assertLessEqual(set(suites.values()), {
            "bookworm", "bookworm-updates", "bookworm-security",
            "bookworm-backports", "unknown"})

    def test_a_rebuilder_compares_the_machine_in_one_command(self):
        path = RELEASE.path(RELEASE.base + ".buildinfo")
        done = subprocess.run([os.path.join(ROOT, "tools", "release"),
                               "--preset", PRESET, "--buildinfo", path,
                               "--check"], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout),
                         (0, "this machine is that of %s\n" % path))
        other = os.path.join(WORK, "other.buildinfo")
        with open(other, "w", encoding="utf-8") as f:
            f.write(self.text.replace(" wixl (= ", " wixl (= 9:"))
        done = subprocess.run([os.path.join(ROOT, "tools", "release"),
                               "--preset", OTHER_PRESET, "--buildinfo", other,
                               "--check"], capture_output=True, text=True)
        wixl = installed_versions(["wixl"])["wixl"]
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines(), [
            "differs from %s: preset %s, the buildinfo's %s"
            % (other, OTHER_PRESET, PRESET),
            "differs from %s: wixl %s, the buildinfo's 9:%s"
            % (other, wixl, wixl)])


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

    def test_sha256sums_is_signed_as_openssl_verifies(self):
        def verify(sums, cert=None):
            return subprocess.run([
                "openssl", "cms", "-verify", "-binary", "-inform", "DER",
                "-in", SIGNED.path("SHA256SUMS.p7s"), "-content", sums,
                "-CAfile", cert or self.cert, "-purpose", "any",
                "-out", "/dev/null"], capture_output=True, text=True)
        done = verify(SIGNED.path("SHA256SUMS"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotEqual(verify(SIGNED.path("SHA256SUMS"),
                                   self.other_cert).returncode, 0)
        changed = flipped(SIGNED.path("SHA256SUMS"), 0,
                          os.path.join(WORK, "SHA256SUMS.changed"))
        self.assertNotEqual(verify(changed).returncode, 0)
        # An unsigned release has none.
        self.assertFalse(os.path.exists(RELEASE.path("SHA256SUMS.p7s")))

    def test_the_password_is_never_shown(self):
        self.assertNotIn(PASSWORD, SIGNED.output)
        self.assertNotIn("not signed", SIGNED.output)
        self.assertEqual(RELEASE.output.count("not signed"), 1)

    def test_the_password_is_read_from_a_file_or_the_environment(self):
        for run in (SIGNED, OTHER):
            with self.subTest(preset=run is SIGNED and PRESET or OTHER_PRESET):
                with zipfile.ZipFile(run.zip) as archive, \
                        open(os.path.join(WORK, "exe"), "wb") as f:
                    f.write(archive.read("mavo.exe"))
                done = self.verify(os.path.join(WORK, "exe"))
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertNotIn(PASSWORD, run.output)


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


def test_package(version):
    """The package of another version, made by tools/release's recipe from
    the files of this release."""
    stage = os.path.join(WORK, "stage-" + version)
    if not os.path.isdir(stage):
        os.makedirs(stage)
        with zipfile.ZipFile(RELEASE.zip) as archive:
            archive.extractall(stage)
    path = os.path.join(WORK, "mavo-%s-win64.msi" % version)
    if not os.path.exists(path):
        major, minor = version.split(".")
        facts = product.read()._replace(version=version, major=major,
                                        minor=minor)
        msi.write_msi(path + ".new", stage, PACKAGED, facts, 0)
        os.replace(path + ".new", path)
    return path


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
        # have full control, Users read and execute, to files and folders
        # below too; nothing from the parent.
        self.assertEqual(self.rows("MsiLockPermissionsEx"), [[
            "LockInstallDir", "INSTALLDIR", "CreateFolder",
            "O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)",
            ""]])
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
        # Whether the folder that the command line names exists.
        self.assertEqual(self.rows("DrLocator"),
                         [["ExistingInstallDir", "", "[INSTALLDIR]", "0"]])
        for table in ("InstallUISequence", "InstallExecuteSequence"):
            with self.subTest(table=table):
                sequence = {row[0]: row[1:] for row in self.rows(table)}
                self.assertEqual(sequence["AppSearch"], ["", "50"])
                self.assertEqual(sequence["RememberInstallDir"],
                                 ["OLDINSTALLDIR AND NOT INSTALLDIR", "51"])
                self.assertEqual(sequence["RememberAddToPath"],
                                 ["OLDADDTOPATH AND NOT ADDTOPATH", "52"])
                self.assertEqual(sequence["DefaultAddToPath"],
                                 ["NOT ADDTOPATH", "53"])
        secure = dict(self.rows("Property"))["SecureCustomProperties"]
        self.assertLessEqual({"ADDTOPATH", "INSTALLDIR", "OLDADDTOPATH",
                              "OLDINSTALLDIR"}, set(secure.split(";")))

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
                    OTHER_PRESET: OTHER.msi, "1.13": test_package("1.13"),
                    "1.11": test_package("1.11")}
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


SETTINGS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Mavo-Entwickler"
PRODUCTS_KEY = "HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products"
CHOSEN_FOLDER = "C:\\Werkzeuge\\Mavo Test\\"
EXISTING_FOLDER = "C:\\Werkzeuge\\Vorhanden\\"


class Installer(unittest.TestCase):
    """The MSI, each test in a Wine prefix of its own, whose system PATH
    holds many long entries beforehand.  Each test ends with the uninstall,
    which must leave no file, no folder, no uninstall entry, no setting and
    PATH as it was, entry by entry."""

    def setUp(self):
        self.prefix = harness.WinePrefix(BUILD_DIR)
        self.prefix.start()
        self.addCleanup(self.prefix.stop)
        entries = self.path_entries()
        entries += ["C:\\Program Files\\Vendor %02d\\A Tool With A Long Name\\bin"
                    % number for number in range(40)]
        entries[1:1] = ["%ProgramFiles%\\Tool\\", "", "D:\\Tools"]
        self.path_before = entries
        self.wine("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t",
                  "REG_EXPAND_SZ", "/d", ";".join(self.path_before), "/f")
        self.assertEqual(self.path_entries(), self.path_before)
        self.assertGreater(len(";".join(self.path_before)), 2048)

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
        self.assertEqual(kind, "expand_sz")
        return value.split(";")

    def unix_path(self, windows_path):
        return os.path.join(self.prefix.path, "drive_c",
                            *windows_path[3:].strip("\\").split("\\"))

    def msiexec(self, action, package, *properties):
        log = self.prefix.file("msiexec.log")
        done = self.wine("msiexec", action, harness.windows_path(package),
                         *properties, "/qn", "/l*v", harness.windows_path(log))
        with open(log, encoding="utf-8", errors="replace") as f:
            return done.returncode, f.read()

    def install(self, package, *properties):
        code, log = self.msiexec("/i", package, *properties)
        self.assertEqual(code, 0, log[-3000:])

    def installations(self):
        """Programs and Features: the values of every entry, by name."""
        return [{name: value for name, (_, value) in values.items()}
                for values in self.registry(UNINSTALL_KEY).values()
                if "DisplayName" in values]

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
        self.install(test_package("1.13"))
        self.assertInstalled("1.13.0", on_path=False)
        self.uninstall(test_package("1.13"))

    def test_a_chosen_folder_with_blanks_through_an_upgrade(self):
        self.install(RELEASE.msi, "INSTALLDIR=" + CHOSEN_FOLDER)
        self.assertInstalled("1.12.0", folder=CHOSEN_FOLDER)
        self.install(test_package("1.13"))
        self.assertInstalled("1.13.0", folder=CHOSEN_FOLDER)
        self.uninstall(test_package("1.13"), folder=CHOSEN_FOLDER)

    def test_an_upgrade_leaves_one_installation(self):
        self.install(test_package("1.11"))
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
        code, log = self.msiexec("/i", test_package("1.11"))
        # ERROR_INSTALL_FAILURE, of which the exit status keeps the low byte.
        self.assertEqual(code, 1603 & 0xFF, log[-3000:])
        self.assertRegex(log, r"WIX_DOWNGRADE_DETECTED = \{[0-9A-F-]+\}")
        self.assertInstalled("1.12.0")
        # The message of the refusal, which Windows shows or logs; Wine's
        # installer does neither without a user interface.
        self.assertIn(["NOT WIX_DOWNGRADE_DETECTED", "Eine neuere Version von "
                       "Mavo ist bereits installiert."],
                      msi_table(test_package("1.11"), "LaunchCondition"))
        self.uninstall(RELEASE.msi)


if __name__ == "__main__":
    harness.main()
