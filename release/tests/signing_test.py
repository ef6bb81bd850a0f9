"""The signatures of the signed releases that the release tests share:
program and installer signed by the certificate, a changed byte fails,
SHA256SUMS signed as openssl verifies, the password never shown.

Usage: signing_test.py BUILD_DIR PRESET [unittest arguments]
"""

import os
import subprocess
import unittest
import zipfile

import harness
from releases import PASSWORD
from shared_releases import (PRESET, OTHER_PRESET, SHARED, RELEASE, SIGNED,
                            OTHER, WORK)
from shared_releases import tearDownModule  # noqa: F401, unittest's hook


def flipped(path, offset, target):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[offset] ^= 1
    with open(target, "wb") as f:
        f.write(data)
    return target


class Signing(unittest.TestCase):
    cert, other_cert = SHARED.cert, SHARED.other_cert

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


if __name__ == "__main__":
    harness.main()
