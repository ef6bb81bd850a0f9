"""The isolated build: every step that runs or reads what the commit
supplies (cmake and the compilers, windres, wixl and the import of the
tables, binutils on what the link made) runs away from the signing key.

Each runs in namespaces of its own, made by util-linux's unshare: mount
(a root of its own, release/jail.py), pid (it sees no process of the
release tool, and all of its own end with it), network, IPC and UTS.  As
root, the step runs as a uid of its own that owns nothing else, so that
it cannot read the key, the password file or root's files; without root,
in a user namespace of its own, as the caller but with nothing of the
machine in view but the system's /usr and /etc and its own folders.  In
both cases it writes only into the folders of the work folder it is
given, and has a /dev/shm of its own.  util-linux's unshare and setpriv
do the work: nothing needs installing, and no setuid helper is involved.

Where the namespaces cannot be had, a signed release is refused; an
unsigned one goes on with its steps not isolated, and says so.
"""

import json
import os
import secrets
import subprocess

from release import ROOT, ReleaseError

JAIL = os.path.join(ROOT, "release", "jail.py")
UNSHARE = ["/usr/bin/unshare", "--mount", "--pid", "--fork", "--kill-child",
           "--net", "--ipc", "--uts", "--propagation", "private"]
# What every isolated step sees of the machine, read only.
SHOWN = ("/usr/", "/etc/")
# The uids of isolated steps, far above those of accounts and services.
UIDS = range(2 ** 31, 2 ** 31 + 2 ** 30)


class Isolation:
    """How the steps of a release are isolated, or that they cannot be."""

    def __init__(self, work):
        self.work = work
        self.root = os.geteuid() == 0
        # One uid for the whole release, owner of nothing outside it.
        self.uid = UIDS[secrets.randbelow(len(UIDS))] if self.root else None
        self.hidden = []
        self.count = 0
        self.fault = self._fault()

    def _fault(self):
        """Why the namespaces cannot be had here, or None."""
        try:
            done = subprocess.run(self.command(["/bin/true"], "/", [], []),
                                  stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
        except (OSError, subprocess.TimeoutExpired) as error:
            return str(error)
        if done.returncode != 0:
            return done.stderr.decode("utf-8", "replace").strip() or \
                "exit code %d" % done.returncode
        return None

    @property
    def available(self):
        return self.fault is None

    def hide(self, path):
        """A file that no step may see, even where its folder is shown
        (a key under /etc)."""
        self.hidden.append(os.path.realpath(path))

    def folder(self, name):
        """A new folder of the work folder that isolated steps may
        change."""
        path = os.path.join(self.work, name)
        os.mkdir(path, 0o755)
        if self.uid is not None:
            os.chown(path, self.uid, self.uid)
        return path

    def command(self, command, cwd, writable, readable):
        """The command line that runs command isolated, in the folder cwd,
        where it may change the folders writable and read the readable."""
        self.count += 1
        root = os.path.join(self.work, "jail-%d" % self.count)
        os.makedirs(root, 0o700, exist_ok=True)
        # The private /tmp of the jail is its home and temporary folder.
        spec = {"root": root, "cwd": cwd, "uid": self.uid,
                "environment": {"HOME": "/tmp", "TMPDIR": "/tmp"},
                "writable": [os.path.realpath(p) for p in writable],
                "readable": [os.path.realpath(p) for p in readable
                             if not os.path.realpath(p).startswith(SHOWN)],
                "hidden": self.hidden}
        unshare = UNSHARE if self.root else (
            UNSHARE[:1] + ["--user", "--map-root-user"] + UNSHARE[1:])
        return unshare + ["--", "/usr/bin/python3", "-I", "-S", JAIL,
                          json.dumps(spec)] + list(command)

    def require(self, signed):
        """Refuses a signed release where the steps cannot be isolated."""
        if self.available:
            return
        if signed:
            raise ReleaseError(
                "a signed release builds the commit isolated from the key, "
                "in namespaces of its own, which cannot be had here (%s); an "
                "unsigned release can be made" % self.fault)
        print("note: the build is not isolated: namespaces cannot be had "
              "here (%s)" % self.fault)

    def give_back(self, *paths):
        """What isolated steps made, owned by the releasing user again, so
        that nothing of it stays theirs."""
        if self.uid is None:
            return
        for path in paths:
            for parent, folders, files in os.walk(path):
                for name in [parent] + [os.path.join(parent, n)
                                        for n in folders + files]:
                    os.lchown(name, os.geteuid(), os.getegid())
