"""The buildinfo of the releases that the release tests share: Debian's
fields, the checksums, the whole package set, and the comparison of a
machine with it.

Usage: buildinfo_test.py BUILD_DIR PRESET [unittest arguments]
"""

import hashlib
import os
import re
import subprocess
import unittest

import harness
from releases import (BASE_URL, ROOT, commit_time, head_commit,
                      installed_versions)
from shared_releases import PRESET, OTHER_PRESET, RELEASE, SIGNED, WORK
from shared_releases import tearDownModule  # noqa: F401, unittest's hook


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
        with open(RELEASE.buildinfo,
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
        # The settings that changed the bytes, and only those.
        self.assertEqual(multiline(self.text, "Environment"), [
            'MAVO_RELEASE_BASE_URL="%s"' % BASE_URL,
            'SOURCE_DATE_EPOCH="%d"' % commit_time()])
        with open(SIGNED.buildinfo, encoding="utf-8") as f:
            self.assertEqual(multiline(f.read(), "Environment"), [
                'SOURCE_DATE_EPOCH="%d"' % commit_time()])
        # Why dpkg finds this machine tainted, as its own hook says.
        hook = subprocess.run(
            ["perl", "-MDpkg::Vendor", "-e", 'print "$_\\n" for '
             'Dpkg::Vendor::run_vendor_hook("build-tainted-by")'],
            capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(multiline(self.text, "Build-Tainted-By"), hook)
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
        # And the providers of the virtual packages depended on: awk
        # (base-files), the cffi API (python3-cryptography, where
        # installed).
        self.assertIn("mawk", listed)
        if "python3-cryptography" in listed:
            self.assertIn("python3-cffi-backend", listed)
        self.assertLessEqual({"libgsf-1-114", "wixl-data", "libxml2", "libc6",
                              "libgmp10", "libmpfr6", "libmpc3", "libisl23",
                              "wixl", "cmake", "git"}, set(listed))
        suites = dict(line.split(" ", 1) for line in multiline(
            self.text, "Installed-Build-Depends-Suites"))
        self.assertEqual(sorted(suites), sorted(listed))
        self.assertLessEqual(set(suites.values()), {
            "bookworm", "bookworm-updates", "bookworm-security",
            "bookworm-backports", "unknown"})

    def test_dpkg_reads_its_fields_in_its_order(self):
        # dpkg's own parser, and its order of the fields it knows; mavo's
        # fields follow.
        done = subprocess.run(
            ["perl", "-MDpkg::Control", "-MDpkg::Control::Fields", "-e",
             'my $c = Dpkg::Control->new(type => CTRL_FILE_BUILDINFO);'
             '$c->load($ARGV[0]); print join("\\n", keys %$c), "\\n--\\n",'
             'join("\\n", field_ordered_list(CTRL_FILE_BUILDINFO))',
             RELEASE.buildinfo], capture_output=True, text=True, check=True)
        fields, known = (part.split() for part in done.stdout.split("--"))
        self.assertEqual([name for name in fields if name in known],
                         [name for name in known if name in fields])
        self.assertEqual(fields[len([f for f in fields if f in known]):], [
            "Build-Distribution", "Commit", "Preset",
            "Installed-Build-Depends-Suites"])

    def test_a_rebuilder_compares_the_machine_in_one_command(self):
        path = RELEASE.buildinfo
        done = subprocess.run([os.path.join(ROOT, "tools", "release"),
                               "--preset", PRESET, "--buildinfo", path,
                               "--check"], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (
            0, "this machine is that of %s (compared: the commit, the "
               "preset, the system and its packages; no file)\n" % path))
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
