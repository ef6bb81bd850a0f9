"""Authenticode signatures, SHA-256, with osslsigncode."""

import os

from release.command import ReleaseError, run
from release.product import ROOT


class Signer:
    """Signs with a PKCS#12 file; the password reaches osslsigncode only
    through a file."""

    def __init__(self, pfx, password_file, timestamp_url, work, homepage):
        self.pfx, self.password_file = pfx, password_file
        self.timestamp_url = timestamp_url
        self.work = work
        self.homepage = homepage

    @staticmethod
    def from_environment(work, homepage):
        pfx = os.environ.get("MAVO_SIGN_PFX")
        if not pfx:
            return None
        password_file = os.environ.get("MAVO_SIGN_PASSWORD_FILE")
        password = os.environ.get("MAVO_SIGN_PASSWORD")
        for name, path in (("MAVO_SIGN_PFX", pfx),
                           ("MAVO_SIGN_PASSWORD_FILE", password_file)):
            if path and inside_repository(path):
                raise ReleaseError("%s lies inside the repository; keep "
                                   "keys and passwords outside it" % name)
            if path and not os.path.isfile(path):
                raise ReleaseError("%s: no such file: %s" % (name, path))
        if not password_file:
            if password is None:
                raise ReleaseError("MAVO_SIGN_PFX needs MAVO_SIGN_PASSWORD_FILE"
                                   " or MAVO_SIGN_PASSWORD")
            password_file = os.path.join(work, "password")
            descriptor = os.open(password_file,
                                 os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            with os.fdopen(descriptor, "w") as f:
                f.write(password)
        return Signer(pfx, password_file,
                      os.environ.get("MAVO_SIGN_TIMESTAMP_URL"), work, homepage)

    def sign(self, path):
        signed = os.path.join(self.work, "signed-" + os.path.basename(path))
        command = ["osslsigncode", "sign", "-pkcs12", self.pfx,
                   "-readpass", self.password_file, "-h", "sha256",
                   "-n", "Mavo", "-i", self.homepage, "-in", path,
                   "-out", signed]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        run(*command)
        os.replace(signed, path)


def inside_repository(path):
    return os.path.realpath(path).startswith(ROOT + os.sep)
