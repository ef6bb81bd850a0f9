"""The release folder, OUTDIR, which is the release's alone.

A release goes into a new or empty folder, or into one that holds an
earlier release of this tool: its marker file lists the files that
release wrote, and only those are ever replaced.  Anything else is refused
before anything is written.  No symlink inside the folder is followed.

All or nothing: the whole set is made in a work folder inside OUTDIR (so
on its file system), SHA256SUMS last; only then do renames put it in the
place of the previous release, with SIGTERM, SIGHUP and SIGINT held back
until they are done.  A failure or a signal before leaves the previous
release as it was, and no file under a final name that is not complete.
"""

import contextlib
import os
import re
import shutil
import signal
import stat
import tempfile

from release.command import ReleaseError

MARKER = ".mavo-release"
HEADER = "mavo release folder: tools/release replaces the files below only\n"
WORK_PREFIX = ".mavo-work-"
# A file of the release, or one in a folder of it.
NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._+-]*(/[A-Za-z0-9][A-Za-z0-9._+-]*)?")
HELD = {signal.SIGTERM, signal.SIGHUP, signal.SIGINT}


@contextlib.contextmanager
def signals_held():
    """SIGTERM, SIGHUP and SIGINT wait until the block is done."""
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, HELD)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, previous)


def _refuse(path, why):
    raise ReleaseError("%r cannot take the release: %s" % (path, why))


def _previous_files(path):
    """The files the earlier release listed in its marker."""
    marker = os.path.join(path, MARKER)
    if not stat.S_ISREG(os.lstat(marker).st_mode):
        _refuse(path, "%s is not a file" % MARKER)
    with open(marker, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    names = [line for line in lines[1:] if line]
    if lines[0] + "\n" != HEADER or not all(NAME.fullmatch(n) for n in names):
        _refuse(path, "its %s is not that of tools/release" % MARKER)
    return names


def _check_no_link(path, name):
    """name's folder, if it has one, is a folder of OUTDIR, not a link."""
    if "/" in name:
        folder = os.path.join(path, name.split("/")[0])
        if os.path.lexists(folder) and not stat.S_ISDIR(
                os.lstat(folder).st_mode):
            _refuse(path, "%s is not a folder of its own (a link?)"
                    % os.path.basename(folder))


class ReleaseFolder:
    """A claimed release folder and the files of its previous release."""

    def __init__(self, given, names):
        """Checks that the folder given may take a release of these file
        names, and touches nothing."""
        self.given, self.names = given, list(names)
        self.path = os.path.realpath(given)
        self.previous = []
        if not os.path.lexists(given):
            return
        if not os.path.isdir(self.path):
            _refuse(given, "it is not a folder")
        entries = os.listdir(self.path)
        if entries and MARKER not in entries:
            _refuse(given, "it holds files and no earlier release of "
                           "tools/release; name an empty or a new folder")
        if entries:
            self.previous = _previous_files(self.path)
        for name in set(self.previous) | set(self.names):
            _check_no_link(self.path, name)
            if name not in self.previous and os.path.lexists(
                    os.path.join(self.path, name)):
                _refuse(given, "it holds %s, which no earlier release of "
                               "tools/release wrote" % name)

    def _write_marker(self, names, work):
        draft = os.path.join(work, MARKER)
        with open(draft, "w", encoding="utf-8") as f:
            f.write(HEADER + "".join(name + "\n" for name in names))
        os.replace(draft, os.path.join(self.path, MARKER))

    @contextlib.contextmanager
    def work_folder(self):
        """A work folder inside the release folder, removed afterwards
        whatever happens; the work folders that killed runs left are
        removed first."""
        os.makedirs(self.path, exist_ok=True)
        for entry in os.listdir(self.path):
            leftover = os.path.join(self.path, entry)
            if entry.startswith(WORK_PREFIX) and stat.S_ISDIR(
                    os.lstat(leftover).st_mode):
                shutil.rmtree(leftover, ignore_errors=True)
        work = tempfile.mkdtemp(prefix=WORK_PREFIX, dir=self.path)
        try:
            if not os.path.lexists(os.path.join(self.path, MARKER)):
                # A new folder is the release's from now on, so that a run
                # killed before it is done does not lock the next one out.
                self._write_marker([], work)
            yield work
        finally:
            with signals_held():
                shutil.rmtree(work, ignore_errors=True)

    def publish(self, work, new):
        """Puts the files of folder new, in self.names' order, in the place
        of the previous release, in one block that signals wait for; on a
        failure the previous release is put back as it was."""
        for name in set(self.previous) | set(self.names):
            _check_no_link(self.path, name)
        old = os.path.join(work, "previous")
        out, put = [], []
        with signals_held():
            self._write_marker(sorted(set(self.previous) | set(self.names)),
                               work)
            try:
                for name in self.previous:
                    if os.path.lexists(os.path.join(self.path, name)):
                        _move(self.path, old, name)
                        out.append(name)
                for name in self.names:
                    _move(new, self.path, name)
                    put.append(name)
            except BaseException:
                for name in reversed(put):
                    _move(self.path, new, name)
                for name in reversed(out):
                    _move(old, self.path, name)
                self._write_marker(self.previous, work)
                raise
            self._write_marker(self.names, work)
            for folder in {name.split("/")[0] for name in self.previous
                           if "/" in name}:
                with contextlib.suppress(OSError):
                    os.rmdir(os.path.join(self.path, folder))


def _move(source, target, name):
    destination = os.path.join(target, name)
    os.makedirs(os.path.dirname(destination), exist_ok=True)
    os.rename(os.path.join(source, name), destination)
