"""The buildinfo of the releases that the release tests share: Debian's
fields, the checksums, the whole package set, and the comparison of a
machine with it.

Usage: buildinfo_test.py BUILD_DIR PRESET [unittest arguments]
"""

import hashlib
import os
import re
import shutil
import subprocess
import unittest

import harness
import releases
from releases import ROOT, commit_time, head_commit, installed_versions

BUILD_DIR, PRESET = releases.arguments()
OTHER_PRESET = releases.OTHER_PRESETS[PRESET]
SHARED = releases.Shared(BUILD_DIR, PRESET)
RELEASE, SECOND, SIGNED, OTHER = (SHARED.release, SHARED.second,
                                  SHARED.signed, SHARED.other)
WORK = releases.work_folder()


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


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


if __name__ == "__main__":
    harness.main()
