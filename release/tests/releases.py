"""Runs of tools/release for the release tests, and what they need:
throwaway certificates and copies of the source tree; the releases that
the tests of the packages, manifests, SBOM, buildinfo, signatures and the
installer share, made once per test run (make_releases.py); and what they
compare them with.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from release import msi
from release.product import Product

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
        self._read(outdir, run.communicate(timeout=TIMEOUT)[0],
                   run.returncode)

    @classmethod
    def of(cls, outdir, output, code):
        """A run made before, by what it printed and its exit code."""
        run = cls.__new__(cls)
        run._read(outdir, output, code)
        return run

    def _read(self, outdir, output, code):
        self.output, self.dir, self.code = output, outdir, code
        match = re.search(r"^mavo ([0-9.]+) ", self.output, re.M)
        self.version = match.group(1) if match else None
        self.base = "mavo-%s-win64" % self.version

    def path(self, *names):
        return os.path.join(self.dir, *names)

    @property
    def buildinfo(self):
        return self.path("mavo_%s_all.buildinfo" % self.version)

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


# ------------------------------------------------------------ shared runs

# A base URL with a port, a tilde and an escape, which YAML must quote, and
# the version's place.
BASE_URL = "https://files.invalid:8443/~mavo/%C3%A4/{version}/"
RELEASE_URL = "https://files.invalid:8443/~mavo/%C3%A4/1.12"
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
OTHER_PRESETS = {"windows": "windows-clang", "windows-clang": "windows"}


def arguments():
    """The build folder and the preset of a release test, taken off the
    arguments for unittest."""
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR PRESET [unittest arguments]"
                 % sys.argv[0])
    build_dir, preset = sys.argv.pop(1), sys.argv.pop(1)
    return os.path.abspath(build_dir), preset


def runs_folder(build_dir):
    return os.path.join(build_dir, "release-runs")


def make(build_dir, preset):
    """tools/release four times, into a new folder of the build tree: from
    this tree; from a copy of it in a folder with a longer path, later,
    with another clock and time zone in the caller's environment; signed
    with a throwaway certificate; and signed with the other compiler, the
    password given in the environment.  Raises when one fails."""
    folder = runs_folder(build_dir)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    clone = os.path.join(folder, "a-folder-with-a-much-longer-name", "mavo")
    copy_of_the_tree(clone)
    # Keys lie outside the repository, as the release demands; the
    # certificates stay beside the runs.
    keys = tempfile.mkdtemp(prefix="mavo-release-keys-")
    cert, pfx, password_file = make_certificate(keys, "Mavo Test")
    other_cert, _, _ = make_certificate(keys, "Someone Else")
    for pem in (cert, other_cert):
        shutil.copy(pem, folder)
    cert, other_cert = (os.path.join(folder, os.path.basename(pem))
                        for pem in (cert, other_cert))
    settings = {
        "release": (ROOT, preset, dict(MAVO_RELEASE_BASE_URL=BASE_URL)),
        "second": (clone, preset, dict(MAVO_RELEASE_BASE_URL=BASE_URL,
                                       CLOCK="+400d", TZ="Pacific/Kiritimati")),
        "signed": (ROOT, preset, dict(MAVO_SIGN_PFX=pfx,
                                      MAVO_SIGN_PASSWORD_FILE=password_file)),
        "other": (ROOT, OTHER_PRESETS[preset],
                  dict(MAVO_SIGN_PFX=pfx, MAVO_SIGN_PASSWORD=PASSWORD)),
    }
    made = {"cert": cert, "other_cert": other_cert, "runs": {}}
    for name, (root, run_preset, given) in settings.items():
        run = Release(root, os.path.join(folder, name), run_preset, **given)
        if run.code != 0:
            raise AssertionError("tools/release failed:\n" + run.output)
        made["runs"][name] = {"output": run.output, "dir": run.dir,
                              "code": run.code}
    shutil.rmtree(os.path.dirname(clone))
    shutil.rmtree(keys)
    with open(os.path.join(folder, "runs.json"), "w") as f:
        json.dump(made, f)


class Shared:
    """The shared releases (make), as Release objects: release, second,
    signed and other; and the certificates cert and other_cert."""

    def __init__(self, build_dir, preset):
        path = os.path.join(runs_folder(build_dir), "runs.json")
        if not os.path.exists(path):
            make(build_dir, preset)
        with open(path) as f:
            made = json.load(f)
        self.cert, self.other_cert = made["cert"], made["other_cert"]
        for name, run in made["runs"].items():
            setattr(self, name, Release.of(run["dir"], run["output"],
                                           run["code"]))


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def commit_time():
    return int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "-C", ROOT, "log", "-1", "--format=%ct"],
        capture_output=True, text=True, check=True).stdout)


def head_commit():
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "HEAD"],
                          capture_output=True, text=True,
                          check=True).stdout.strip()


def licence_text():
    with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
        return f.read().replace(b"\n", b"\r\n")


def source_file(*names):
    with open(os.path.join(ROOT, *names), "rb") as f:
        return f.read()


def msi_table(package, table):
    """The rows of a table of an MSI, as msiinfo exports them."""
    text = subprocess.run(["msiinfo", "export", package, table],
                          capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:] if line]


def msi_property(package, name):
    return dict(msi_table(package, "Property"))[name]


def installed_versions(names):
    listing = subprocess.run(["dpkg-query", "-W", "-f",
                              "${Package}\t${Version}\n", *sorted(names)],
                             capture_output=True, text=True, check=True).stdout
    return dict(line.split("\t") for line in listing.splitlines())


def other_version(release, version, work):
    """The package of another version, made by tools/release's recipe from
    the files of a release, in the folder work."""
    stage = os.path.join(work, "stage-" + version)
    if not os.path.isdir(stage):
        os.makedirs(stage)
        with zipfile.ZipFile(release.zip) as archive:
            archive.extractall(stage)
    path = os.path.join(work, "mavo-%s-win64.msi" % version)
    if not os.path.exists(path):
        major, minor = version.split(".")
        other = Product.read()._replace(version=version, major=major,
                                        minor=minor)
        msi.write_msi(path + ".new", stage, PACKAGED, other, 0)
        os.replace(path + ".new", path)
    return path


def work_folder():
    """A temporary folder for a test module, removed at its end."""
    return tempfile.mkdtemp(prefix="mavo-release-test-")
