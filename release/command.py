"""The tools a release runs, and the environment they get.

A child never sees the builder's environment: it gets a fixed PATH of the
system's folders, from which every tool is taken by absolute path, the
home folder, a UTF-8 locale, UTC and the release's own temporary folder.
So CFLAGS, LDFLAGS or CMAKE_* cannot change what is built, a shim on the
builder's PATH is never run, and no child learns a secret.  Each child
runs in a process group of its own, which is killed when the release is
interrupted.
"""

import contextlib
import os
import shutil
import signal
import subprocess

SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# What set-up passes on to apt-get, which may need a proxy.
PROXY_VARIABLES = ("http_proxy", "https_proxy", "no_proxy")


class ReleaseError(Exception):
    pass


class Interrupted(BaseException):
    """SIGTERM or SIGHUP: the release ends in order, removing what it
    made."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def interrupt(signum, frame):
    raise Interrupted(signum)


def environment(temporary=None):
    """The whole environment of a child; TMPDIR the release's own folder
    when given."""
    env = {"PATH": SYSTEM_PATH, "HOME": os.environ.get("HOME", "/"),
           "LC_ALL": "C.UTF-8", "TZ": "UTC"}
    if temporary:
        env["TMPDIR"] = temporary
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


def run(command, env=None, cwd=None, secret=None, ok_codes=(0,)):
    """Runs command, a tool by name and its arguments; returns its standard
    output as bytes.  secret: bytes that the child reads from SECRET_FILE.
    An exit code beyond ok_codes is a failure, whose output becomes the
    error."""
    child = subprocess.Popen(
        [tool(command[0])] + list(command[1:]),
        stdin=subprocess.DEVNULL if secret is None else subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=env or environment(), cwd=cwd, start_new_session=True)
    try:
        out, err = child.communicate(input=secret)
    except BaseException:
        stop(child)
        raise
    if child.returncode not in ok_codes:
        raise ReleaseError("%s failed:\n%s" % (
            command[0], (out + err).decode("utf-8", "replace")))
    return out
