"""SHA256SUMS, as sha256sum -c reads it."""

import hashlib
import os


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def write_sums(path, folder, names):
    """The hashes of the named files of folder, in this order."""
    with open(path, "w") as f:
        for name in names:
            f.write("%s  %s\n" % (sha256(os.path.join(folder, name)), name))
