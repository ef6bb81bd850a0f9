"""Authenticode signatures, SHA-256, with osslsigncode: made with the key
and checked, or, to verify a published release, taken from its files."""

import os
import shutil
import zipfile

from cryptography.hazmat.primitives.serialization import (Encoding, pkcs7,
                                                          pkcs12)

from release import ReleaseError, sums
from release.command import SECRET_FILE, run, shown

# The certificates a time stamp's chain may end in: the system's.
SYSTEM_CERTIFICATES = "/etc/ssl/certs/ca-certificates.crt"
# The line of osslsigncode's report for a time stamp that verifies.
STAMP_VERIFIED = "Timestamp Server Signature verification: ok"


class Signer:
    """Signs with a PKCS#12 file (settings.Signing): osslsigncode reads it
    from the descriptor that the release checked, and the password from a
    pipe.  Every signature is checked after signing, its time stamp too:
    a certificate that does not verify, or a token for other data (from a
    hostile time-stamp server, or one on the way), is refused before
    anything is published."""

    def __init__(self, signing, work):
        self.signing, self.work = signing, work
        self.trusted = self._trusted()

    def _trusted(self):
        """The certificates that a signature may end in: the system's, and
        those of the PKCS#12 file (a certificate of the signer's own)."""
        size = os.fstat(self.signing.pfx).st_size
        _, certificate, chain = pkcs12.load_key_and_certificates(
            os.pread(self.signing.pfx, size, 0), self.signing.password)
        path = os.path.join(self.work, "trusted.pem")
        with open(path, "wb") as f:
            for one in [certificate] + list(chain or ()):
                f.write(one.public_bytes(Encoding.PEM))
            if os.path.exists(SYSTEM_CERTIFICATES):
                with open(SYSTEM_CERTIFICATES, "rb") as system:
                    f.write(system.read())
        return path

    def sign(self, path, homepage):
        signed = os.path.join(self.work, "signed-" + os.path.basename(path))
        command = ["osslsigncode", "sign",
                   "-pkcs12", "/dev/fd/%d" % self.signing.pfx,
                   "-readpass", SECRET_FILE, "-h", "sha256", "-n", "Mavo",
                   "-i", homepage, "-in", path, "-out", signed]
        if self.signing.timestamp_url:
            command += ["-ts", self.signing.timestamp_url]
        run(command, secret=self.signing.password,
            pass_fds=(self.signing.pfx,))
        check(signed, self.trusted, bool(self.signing.timestamp_url))
        os.replace(signed, path)

    def sign_sums(self, path, signature):
        sums.write_signature(signature, path, self.signing)


def check(path, trusted, stamped):
    """Refuses a signature that does not verify, and where it was to be
    time-stamped, one whose time stamp does not.  osslsigncode exits 0
    even when the time stamp's digest or signature fails (it then only
    says so), so its report is read too."""
    try:
        report = run(["osslsigncode", "verify", "-in", path, "-CAfile",
                      trusted, "-TSA-CAfile", trusted, "-ignore-cdp"]
                     ).decode("utf-8", "replace")
    except ReleaseError as error:
        raise ReleaseError("the signature of %s does not verify; not "
                           "released: %s" % (os.path.basename(path), error))
    failed = [line.strip() for line in report.splitlines()
              if line.rstrip().endswith(": failed")]
    if stamped and STAMP_VERIFIED not in report.splitlines():
        failed.append("no time stamp that verifies")
    if failed:
        raise ReleaseError("the time stamp of %s does not verify (%s); not "
                           "released" % (os.path.basename(path),
                                         shown("; ".join(failed))))


class Donor:
    """The signatures of a published release, for its rebuild: each file
    that the release signed gets the signature that the published one
    carries, which fits only where the bytes are the same."""

    class Misfit(ReleaseError):
        pass

    def __init__(self, release_dir, work):
        self.release_dir, self.work = release_dir, work

    @staticmethod
    def signed(release_dir):
        return os.path.exists(os.path.join(release_dir, "SHA256SUMS.p7s"))

    def _published(self, name):
        """The published file of a name: the program from the ZIP."""
        if name == "mavo.exe":
            [zip_name] = [n for n in os.listdir(self.release_dir)
                          if n.endswith("-win64.zip")]
            path = os.path.join(self.work, "published-mavo.exe")
            with zipfile.ZipFile(os.path.join(self.release_dir,
                                              zip_name)) as archive, \
                    open(path, "wb") as f:
                f.write(archive.read("mavo.exe"))
            return path
        return os.path.join(self.release_dir, name)

    def sign(self, path, homepage):
        name = os.path.basename(path)
        signature = os.path.join(self.work, "signature-" + name)
        attached = os.path.join(self.work, "attached-" + name)
        run(["osslsigncode", "extract-signature", "-in",
             self._published(name), "-out", signature])
        # The certificates it carries: attaching checks that it fits the
        # bytes, not whom the published file trusts.
        with open(signature, "rb") as f:
            carried = pkcs7.load_der_pkcs7_certificates(f.read())
        certificates = os.path.join(self.work, "carried-%s.pem" % name)
        with open(certificates, "wb") as f:
            for one in carried:
                f.write(one.public_bytes(Encoding.PEM))
            if os.path.exists(SYSTEM_CERTIFICATES):
                with open(SYSTEM_CERTIFICATES, "rb") as system:
                    f.write(system.read())
        try:
            run(["osslsigncode", "attach-signature", "-sigin", signature,
                 "-CAfile", certificates, "-TSA-CAfile", certificates,
                 "-in", path, "-out", attached])
        except ReleaseError:
            raise Donor.Misfit("the signature of the published %s does not "
                               "fit the %s that the commit builds"
                               % (name, name))
        os.replace(attached, path)

    def sign_sums(self, path, signature):
        shutil.copyfile(os.path.join(self.release_dir, "SHA256SUMS.p7s"),
                        signature)
