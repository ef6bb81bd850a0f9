"""The manifests of the package managers in the releases that the release
tests share: they agree with the packages and keep the rules of the
public repositories.

Usage: manifests_test.py BUILD_DIR PRESET [unittest arguments]
"""

import json
import re
import unittest

import yaml

import harness
from releases import BASE_URL, RELEASE_URL, msi_property, sha256
from shared_releases import RELEASE, SIGNED
from shared_releases import tearDownModule  # noqa: F401, unittest's hook
from texts import HOMEPAGE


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
                      "PublisherUrl", "PackageUrl", "PublisherSupportUrl",
                      "ReleaseNotesUrl"):
            self.assertEqual(english[field], german[field], field)
        self.assertEqual(english["Copyright"],
                         "Copyright (c) 2025-2026 the Mavo developers")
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

    def test_without_a_base_url_there_are_none(self):
        # They could name no download the schemas take, and would be
        # published by mistake: none is written, and the run says so.
        self.assertEqual([name for name in SIGNED.files() if name in (
            "mavo.json", "latest.json") or name.startswith("winget")], [])
        self.assertIn("no manifests for winget and Scoop, and the SBOM names "
                      "the files by their names: no MAVO_RELEASE_BASE_URL",
                      SIGNED.output)

if __name__ == "__main__":
    harness.main()
