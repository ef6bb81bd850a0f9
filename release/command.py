"""The tools a release runs and the environment they get.

A child never sees the builder's environment: it gets a fixed PATH of the
system's folders, from which every tool is taken by absolute path, an
empty home folder of the release's own, a UTF-8 locale, UTC, the
release's own temporary folder and SOURCE_DATE_EPOCH.  So CFLAGS, LDFLAGS
or CMAKE_* cannot change what is built, a shim on the builder's PATH is
never run, a ~/.gitconfig is never read, and no child learns a secret.  A
child that runs or reads what the commit supplies runs isolated from the
release's process and its key (isolation.py).  Each child runs in a
process group of its own, which is killed when the release is
interrupted.
"""

import contextlib
import os
import shutil
import signal
import subprocess

from release import ReleaseError

SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# Where tools/release hands on the password of MAVO_SIGN_PASSWORD: the
# number of a pipe's descriptor.
PASSWORD_DESCRIPTOR = "MAVO_SIGN_PASSWORD_FD"
# No configuration of the system's or the caller's reaches git (nor their
# attributes): only the repository's own, which release/source.py checks;
# and git shows the objects it names, not replacements that refs/replace
# would put in their place.
GIT_ENVIRONMENT = {"GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": "/dev/null",
                   "GIT_ATTR_NOSYSTEM": "1", "GIT_NO_REPLACE_OBJECTS": "1"}


class Interrupted(BaseException):
    """SIGTERM, SIGHUP or SIGQUIT: the release ends in order, removing what
    it made."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def interrupt(signum, frame):
    raise Interrupted(signum)


# The release's work folder, once it has one (use_work_folder); the time
# of its files (use_epoch); and how children that run or read what the
# commit supplies are isolated (use_isolation).
_work = None
_epoch = None
_isolation = None


def use_work_folder(work):
    """From now on children get the empty home and temporary folders of
    this work folder, a private folder of the release's own."""
    global _work
    for name in ("home", "tmp"):
        os.mkdir(os.path.join(work, name), 0o700)
    _work = work


def use_epoch(epoch):
    """From now on children get SOURCE_DATE_EPOCH: a compiler's __DATE__
    and the like take the release's time."""
    global _epoch
    _epoch = epoch


def use_isolation(isolation):
    global _isolation
    _isolation = isolation


def isolation():
    """The isolation of the release's children, where it can be had."""
    return _isolation if _isolation and _isolation.available else None


def environment():
    """The whole environment of a child."""
    env = {"PATH": SYSTEM_PATH, "LC_ALL": "C.UTF-8", "TZ": "UTC",
           "HOME": os.path.join(_work, "home") if _work else "/nonexistent",
           **GIT_ENVIRONMENT}
    if _work:
        env["TMPDIR"] = os.path.join(_work, "tmp")
    if _epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(_epoch)
    return env


def tool(name):
    """The absolute path of a tool in the system's folders."""
    path = shutil.which(name, path=SYSTEM_PATH)
    if path is None:
        raise ReleaseError("%s is not installed in %s" % (name, SYSTEM_PATH))
    return path


def stop(child):
    """Ends a child and every process it started: politely first, for the
    package manager's sake."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(child.pid, signal.SIGTERM)
    try:
        child.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    with contextlib.suppress(ProcessLookupError):
        os.killpg(child.pid, signal.SIGKILL)
    child.wait()


# Stands in a command for the file from which the child reads the secret
# that run() is given: its standard input, a pipe, never a file on a disk.
SECRET_FILE = "/dev/stdin"


def run(command, cwd=None, secret=None, ok_codes=(0,), pass_fds=(),
        changes=None, reads=()):
    """Runs command, a tool by name and its arguments; returns its standard
    output as bytes.  secret: bytes that the child reads from SECRET_FILE;
    pass_fds: descriptors it inherits.  changes: the folders of what the
    commit supplies that the child changes, reads those it reads; with
    either, where the release isolates such children, it runs isolated,
    seeing these and the system's /usr and /etc only.  An exit code beyond
    ok_codes is a failure, whose output becomes the error."""
    argv = [tool(command[0])] + list(command[1:])
    if (changes is not None or reads) and _isolation is not None \
            and _isolation.available:
        argv = _isolation.command(argv, cwd or "/", changes or [], reads)
        cwd = "/"
    child = subprocess.Popen(
        argv,
        stdin=subprocess.DEVNULL if secret is None else subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=environment(), cwd=cwd, start_new_session=True,
        pass_fds=pass_fds)
    try:
        out, err = child.communicate(input=secret)
    except BaseException:
        stop(child)
        raise
    if child.returncode not in ok_codes:
        raise ReleaseError("%s failed:\n%s" % (
            command[0], shown((out + err).decode("utf-8", "replace"))))
    return out


def shown(text):
    """Text of others (a tool's output, a field of a file) as the terminal
    may be given it: its lines, each control character in them as Python
    escapes it, so that none drives the terminal."""
    return "\n".join(repr(line)[1:-1] if not line.isprintable() else line
                     for line in text.split("\n"))
