"""SHA256SUMS, as sha256sum -c reads it, and its detached CMS signature
when the release is signed."""

import hashlib
import os

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs7, pkcs12


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def listed(path):
    """The names that a SHA256SUMS lists, in its order."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n").split("  ", 1)[1] for line in f
                if "  " in line]


def write_sums(path, files):
    """The hashes of the release's files (each with its name and path), in
    this order."""
    with open(path, "w") as f:
        for entry in files:
            f.write("%s  %s\n" % (sha256(entry.path), entry.name))


def write_signature(path, sums, signing):
    """A detached CMS (PKCS#7) signature of sums, DER, SHA-256, with the
    certificate and key of signing.  No signed attributes, so no signing
    time: the same files give the same signature."""
    size = os.fstat(signing.pfx).st_size
    key, certificate, chain = pkcs12.load_key_and_certificates(
        os.pread(signing.pfx, size, 0), signing.password)
    with open(sums, "rb") as f:
        data = f.read()
    builder = pkcs7.PKCS7SignatureBuilder().set_data(data).add_signer(
        certificate, key, hashes.SHA256())
    for extra in chain or ():
        builder = builder.add_certificate(extra)
    options = [pkcs7.PKCS7Options.DetachedSignature,
               pkcs7.PKCS7Options.NoAttributes, pkcs7.PKCS7Options.Binary]
    with open(path, "wb") as f:
        f.write(builder.sign(serialization.Encoding.DER, options))
