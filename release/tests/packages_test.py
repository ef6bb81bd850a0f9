"""The packages of a release, in the releases that the release tests
share: two runs of one commit, in different folders, at different times,
give the same bytes; the ZIP, the MSI and the source archive hold what
they promise; the guide names this release's files and codes.

Usage: packages_test.py BUILD_DIR PRESET [unittest arguments]
"""

import os
import re
import subprocess
import tarfile
import time
import unittest
import zipfile

import harness
from release.product import Product
from releases import (PACKAGED, ROOT, commit_time, licence_text, msi_property,
                      source_file)
from shared_releases import BUILD_DIR, RELEASE, SECOND, SIGNED, WORK
from shared_releases import tearDownModule  # noqa: F401, unittest's hook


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
        buildinfo = os.path.basename(RELEASE.buildinfo)
        unbased = [
            "CHANGELOG.md", "LICENSE.txt", "SECURITY.md", "SHA256SUMS",
            buildinfo, RELEASE.base + ".cdx.json", RELEASE.base + ".msi",
            RELEASE.base + ".zip", "mavo-1.12-src.tar.gz"]
        manifests = [
            "latest.json", "mavo.json", winget + ".installer.yaml",
            winget + ".locale.de-DE.yaml", winget + ".locale.en-US.yaml",
            winget + ".yaml"]
        self.assertEqual(buildinfo, "mavo_1.12_all.buildinfo")
        self.assertEqual(sorted(RELEASE.files()),
                         sorted(unbased + manifests + [".mavo-release"]))
        # Signed, SHA256SUMS has its signature beside it; without a base
        # URL, no manifests, which could name no download.
        self.assertEqual(sorted(SIGNED.files()),
                         sorted(unbased + [".mavo-release",
                                           "SHA256SUMS.p7s"]))
        self.assertIn("no manifests for winget and Scoop", SIGNED.output)
        self.assertEqual(RELEASE.version, "1.12")
        with open(RELEASE.path("LICENSE.txt"), "rb") as f:
            self.assertEqual(f.read(), licence_text())
        self.assertEqual(RELEASE.files()["SECURITY.md"],
                         source_file("SECURITY.md"))

    def test_sha256sum_checks_every_file_but_itself_and_its_signature(self):
        done = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=RELEASE.dir,
                              capture_output=True, text=True)
        published = sorted(name for name in RELEASE.files()
                           if name not in ("SHA256SUMS", ".mavo-release"))
        self.assertEqual(sorted(done.stdout.splitlines()),
                         ["%s: OK" % name for name in published])
        # The packages first, as a reader looks for them.
        self.assertEqual(done.stdout.splitlines()[:2], [
            RELEASE.base + ".zip: OK", RELEASE.base + ".msi: OK"])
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
        self.assertIn("$code = '{%s}'" % Product.read().upgrade_code, text)


if __name__ == "__main__":
    harness.main()
