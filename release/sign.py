"""Authenticode signatures, SHA-256, with osslsigncode."""

import os

from release.command import SECRET_FILE, run


class Signer:
    """Signs with a PKCS#12 file (settings.Signing); osslsigncode reads the
    password from a pipe."""

    def __init__(self, signing, homepage, work, env):
        self.signing, self.homepage = signing, homepage
        self.work, self.env = work, env

    def sign(self, path):
        signed = os.path.join(self.work, "signed-" + os.path.basename(path))
        command = ["osslsigncode", "sign", "-pkcs12", self.signing.pfx,
                   "-readpass", SECRET_FILE, "-h", "sha256", "-n", "Mavo",
                   "-i", self.homepage, "-in", path, "-out", signed]
        if self.signing.timestamp_url:
            command += ["-ts", self.signing.timestamp_url]
        run(command, self.env, secret=self.signing.password)
        os.replace(signed, path)
