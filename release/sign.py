"""Authenticode signatures, SHA-256, with osslsigncode."""

import os

from release.command import SECRET_FILE, run


class Signer:
    """Signs with a PKCS#12 file (settings.Signing): osslsigncode reads it
    from the descriptor that the release checked, and the password from a
    pipe."""

    def __init__(self, signing, homepage, work):
        self.signing, self.homepage, self.work = signing, homepage, work

    def sign(self, path):
        signed = os.path.join(self.work, "signed-" + os.path.basename(path))
        command = ["osslsigncode", "sign",
                   "-pkcs12", "/dev/fd/%d" % self.signing.pfx,
                   "-readpass", SECRET_FILE, "-h", "sha256", "-n", "Mavo",
                   "-i", self.homepage, "-in", path, "-out", signed]
        if self.signing.timestamp_url:
            command += ["-ts", self.signing.timestamp_url]
        run(command, secret=self.signing.password,
            pass_fds=(self.signing.pfx,))
        os.replace(signed, path)
