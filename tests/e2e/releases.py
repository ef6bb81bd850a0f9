"""Runs of tools/release for the end-to-end tests, and what they need:
throwaway certificates and copies of the source tree."""

import os
import re
import shutil
import subprocess
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
PASSWORD = "Pa55: wort 'geheim' #1"
# Each run must end long before this; it only guards against a hang.
TIMEOUT = 1800


def start(root, outdir, preset, **settings):
    """tools/release of the tree at root, running: its settings are the
    environment's without MAVO_*, changed by settings (a value of None
    removes a variable; CLOCK runs it under faketime, UMASK with that
    umask)."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("MAVO_")}
    env.update(settings)
    env = {name: value for name, value in env.items() if value is not None}
    command = [os.path.join(root, "tools", "release"), "--preset", preset,
               outdir]
    clock = env.pop("CLOCK", None)
    if clock:
        command = ["faketime", "-f", clock] + command
    umask = int(env.pop("UMASK", "022"), 8)
    return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, umask=umask)


class Release:
    """One whole run of tools/release and what it wrote."""

    def __init__(self, root, outdir, preset, **settings):
        run = start(root, outdir, preset, **settings)
        self.output = run.communicate(timeout=TIMEOUT)[0]
        self.dir, self.code = outdir, run.returncode
        match = re.search(r"^mavo ([0-9.]+) ", self.output, re.M)
        self.version = match.group(1) if match else None
        self.base = "mavo-%s-win64" % self.version

    def path(self, *names):
        return os.path.join(self.dir, *names)

    @property
    def zip(self):
        return self.path(self.base + ".zip")

    @property
    def msi(self):
        return self.path(self.base + ".msi")

    def member(self, name):
        with zipfile.ZipFile(self.zip) as archive:
            return archive.read(name)

    def files(self):
        return files(self.dir)


def files(folder):
    """Every file under folder, by its path there, with its bytes."""
    result = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                result[os.path.relpath(path, folder)] = f.read()
    return result


def make_certificate(folder, name):
    """A self-signed code-signing certificate: its PEM file, a PKCS#12 file
    protected by PASSWORD, and a file that holds the password, readable by
    its owner only."""
    key, cert, pfx = (os.path.join(folder, name + suffix)
                      for suffix in (".key", ".pem", ".pfx"))
    password = os.path.join(folder, name + ".password")
    descriptor = os.open(password, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "w") as f:
        f.write(PASSWORD)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048",
                    "-keyout", key, "-out", cert, "-days", "2", "-nodes",
                    "-subj", "/CN=%s" % name,
                    "-addext", "extendedKeyUsage=codeSigning",
                    "-addext", "keyUsage=digitalSignature"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert,
                    "-out", pfx, "-passout", "file:" + password],
                   check=True, capture_output=True)
    return cert, pfx, password


def copy_of_the_tree(target):
    """The sources with their history, without build folders."""
    shutil.copytree(ROOT, target, symlinks=True,
                    ignore=lambda folder, names:
                    ["build"] if folder == ROOT else [])


def commit(root, message, *paths):
    """Commits the changes of paths in the tree at root."""
    git = ["git", "-C", root, "-c", "user.name=Test", "-c",
           "user.email=test@example.invalid"]
    subprocess.run(git + ["add", "--", *paths], check=True,
                   capture_output=True)
    subprocess.run(git + ["commit", "-q", "-m", message], check=True,
                   capture_output=True)
