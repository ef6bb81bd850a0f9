"""The release folder, OUTDIR, which is the release's alone.

It is trusted by what it is, never by its path: opened once, without
following a link, it must be a folder of the releasing user that nobody
else may write to, and every later step works relative to that
descriptor, so that a path swapped after the check changes nothing.  A new
OUTDIR is made 0755, also under a sticky parent such as /tmp.

A release goes into a new or empty folder, or into one that holds an
earlier release of this tool: its marker file, a regular file of the
releasing user, records each file it wrote with the file's SHA-256, and
only regular files whose hash matches are ever replaced.  Anything else,
a file or folder that no earlier release wrote among them, is refused,
named, before anything is touched.  No folder is removed
recursively but the release's own work folders; an emptied winget/ goes
with rmdir.

All or nothing: the new set is copied into a work folder inside OUTDIR
(so on its file system), and only then do renames put it in the place of
the previous release, with SIGTERM, SIGHUP, SIGINT and SIGQUIT held back
until they are done; a failure puts the previous release back.  A run
killed outright while it renamed leaves the previous set and a journal in
its work folder: the next run puts it back before anything else, once
each saved file has the hash that the journal records.  Drafts of the
marker are written only in work folders, which the next run removes.
"""

import contextlib
import errno
import hashlib
import os
import re
import secrets
import shutil
import signal
import stat

from release import ReleaseError

MARKER = ".mavo-release"
HEADER = "mavo release folder: tools/release replaces the files below only\n"
WORK_PREFIX = ".mavo-work-"
# The previous marker, in a work folder while its files are replaced.
JOURNAL = "previous-marker"
# A file of the release, or one in a folder of it.
NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._+-]*(/[A-Za-z0-9][A-Za-z0-9._+-]*)?")
ENTRY = re.compile(r"([0-9a-f]{64})  (.+)")
HELD = {signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT}
DIRECTORY = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


@contextlib.contextmanager
def signals_held():
    """SIGTERM, SIGHUP, SIGINT and SIGQUIT wait until the block is done."""
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, HELD)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, previous)


def _refuse(path, why):
    raise ReleaseError("%r cannot take the release: %s" % (path, why))


def _mine(given, what, st, kind):
    """Refuses what unless it is of this kind, the releasing user's, and
    nobody else may write to it."""
    if not kind(st.st_mode):
        _refuse(given, "%s is not a %s" % (what, "folder" if kind is
                                           stat.S_ISDIR else "regular file"))
    if st.st_uid != os.geteuid():
        _refuse(given, "%s belongs to uid %d, not to the releasing user "
                       "(uid %d)" % (what, st.st_uid, os.geteuid()))
    if st.st_mode & 0o022:
        _refuse(given, "group or others may write to %s (mode %04o)"
                % (what, stat.S_IMODE(st.st_mode)))


def file_hash(descriptor):
    with os.fdopen(os.dup(descriptor), "rb") as f:
        f.seek(0)
        return hashlib.file_digest(f, "sha256").hexdigest()


def _open_folder(given):
    """OUTDIR, made 0755 when new, opened without following a link."""
    if not os.path.lexists(given):
        parent = os.path.dirname(given)
        os.makedirs(parent, 0o755, exist_ok=True)
        with contextlib.suppress(FileExistsError):
            os.mkdir(given, 0o755)
    try:
        return os.open(given, DIRECTORY)
    except OSError as error:
        if error.errno in (errno.ELOOP, errno.ENOTDIR):
            _refuse(given, "it is a symbolic link or not a folder")
        raise


def _parse_marker(given, text):
    """The entries of a marker: each name with the hashes it may have."""
    lines = text.split("\n")
    entries = {}
    if lines[0] + "\n" != HEADER or lines[-1] != "":
        _refuse(given, "its %s is not that of tools/release" % MARKER)
    for line in lines[1:-1]:
        found = ENTRY.fullmatch(line)
        if not found or not NAME.fullmatch(found.group(2)):
            _refuse(given, "its %s is not that of tools/release (it "
                           "records no SHA-256 for %r)" % (MARKER, line))
        entries.setdefault(found.group(2), set()).add(found.group(1))
    return entries


def marker_text(entries):
    """A marker of these entries: a name with one hash or, while a release
    is replaced, two."""
    lines = [HEADER]
    for name in sorted(entries):
        lines += ["%s  %s\n" % (digest, name)
                  for digest in sorted(entries[name])]
    return "".join(lines)


class ReleaseFolder:
    """A claimed release folder and the files of its previous release."""

    def __init__(self, given, names):
        """Opens the folder given (made if new), puts back a release that a
        killed run was replacing, and checks that it may take a release of
        these file names; refuses, touching nothing, when it may not."""
        self.given, self.names = given, list(names)
        self.previous = {}
        self.fd = _open_folder(given)
        _mine(given, "the folder", os.fstat(self.fd), stat.S_ISDIR)
        self._recover()
        self.previous = self._read_marker()
        self._check_unlisted()
        for name in set(self.previous) | set(self.names):
            self._check(name)
        if not self.previous and MARKER not in os.listdir(self.fd):
            # A new folder is the release's from now on, so that a run
            # killed before it is done does not lock the next one out.
            with self._work_folder() as work:
                self._write_marker({}, work)

    # ------------------------------------------------------------ checks

    def _read_marker(self):
        entries = os.listdir(self.fd)
        if MARKER not in entries:
            if entries:
                _refuse(self.given, "it holds files and no earlier release "
                                    "of tools/release; name an empty or a "
                                    "new folder")
            return {}
        descriptor = self._open_file(MARKER, self.fd)
        try:
            with os.fdopen(os.dup(descriptor), encoding="utf-8",
                           errors="replace") as f:
                return _parse_marker(self.given, f.read())
        finally:
            os.close(descriptor)

    def _check_unlisted(self):
        """Refuses an entry that no earlier release wrote, nor a folder of
        them: the release keeps nothing it does not know."""
        listed = set(self.previous)
        folders = {name.split("/")[0] for name in listed if "/" in name}
        for entry in os.listdir(self.fd):
            if entry == MARKER or entry.startswith(WORK_PREFIX) or \
                    entry in listed:
                continue
            if entry not in folders:
                _refuse(self.given, "it holds %s, which no earlier release "
                                    "of tools/release wrote" % entry)
            with self._place(entry + "/x", self.fd) as (folder, _):
                for inner in os.listdir(folder):
                    if "%s/%s" % (entry, inner) not in listed:
                        _refuse(self.given, "it holds %s/%s, which no "
                                            "earlier release of tools/release "
                                            "wrote" % (entry, inner))

    @contextlib.contextmanager
    def _work_folder(self):
        """A work folder of OUTDIR's own (a descriptor), removed after."""
        name = WORK_PREFIX + secrets.token_hex(8)
        os.mkdir(name, 0o700, dir_fd=self.fd)
        work = os.open(name, DIRECTORY, dir_fd=self.fd)
        try:
            yield work
        finally:
            os.close(work)
            with signals_held():
                self._remove_work(name)

    def _open_file(self, name, folder):
        """A file of a folder (a descriptor), opened without following a
        link, and checked to be the releasing user's."""
        try:
            descriptor = os.open(name, os.O_RDONLY | os.O_NOFOLLOW |
                                 os.O_CLOEXEC, dir_fd=folder)
        except OSError as error:
            if error.errno == errno.ELOOP:
                _refuse(self.given, "%s is a symbolic link" % name)
            raise
        try:
            _mine(self.given, name, os.fstat(descriptor), stat.S_ISREG)
        except BaseException:
            os.close(descriptor)
            raise
        return descriptor

    @contextlib.contextmanager
    def _place(self, name, parent, create=False):
        """The folder that holds a name such as winget/x inside the folder
        parent (a descriptor), opened without following a link and checked
        to be the releasing user's, and the name's last part; None for the
        folder when it does not exist.  create: make it when it does not."""
        if "/" not in name:
            yield parent, name
            return
        folder, base = name.split("/")
        if create:
            with contextlib.suppress(FileExistsError):
                os.mkdir(folder, 0o755, dir_fd=parent)
        descriptor = None
        try:
            descriptor = os.open(folder, DIRECTORY, dir_fd=parent)
        except FileNotFoundError:
            pass
        except OSError as error:
            if error.errno in (errno.ELOOP, errno.ENOTDIR):
                _refuse(self.given, "%s is not a folder of its own (a "
                                    "link?)" % folder)
            raise
        try:
            if descriptor is not None:
                _mine(self.given, folder, os.fstat(descriptor), stat.S_ISDIR)
            yield descriptor, base
        finally:
            if descriptor is not None:
                os.close(descriptor)

    def _exists(self, name, parent):
        with self._place(name, parent) as (folder, base):
            if folder is None:
                return False
            try:
                os.lstat(base, dir_fd=folder)
            except FileNotFoundError:
                return False
            return True

    def _check(self, name):
        """name, if it exists, is a regular file of the releasing user that
        the earlier release wrote, unchanged since."""
        if not self._exists(name, self.fd):
            return
        if name not in self.previous:
            _refuse(self.given, "it holds %s, which no earlier release of "
                                "tools/release wrote" % name)
        with self._place(name, self.fd) as (folder, base):
            descriptor = self._open_file(base, folder)
        try:
            if file_hash(descriptor) not in self.previous[name]:
                _refuse(self.given, "%s has changed since the release that "
                                    "wrote it" % name)
        finally:
            os.close(descriptor)

    # ------------------------------------------------------------ writing

    def _write_marker(self, entries, work):
        """The marker, in place at once: written in a work folder of
        OUTDIR's (a descriptor), then renamed."""
        draft = ".mavo-marker-" + secrets.token_hex(8)
        descriptor = os.open(draft, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                             os.O_NOFOLLOW | os.O_CLOEXEC, 0o644,
                             dir_fd=work)
        with os.fdopen(descriptor, "w", encoding="utf-8") as f:
            f.write(marker_text(entries))
        os.replace(draft, MARKER, src_dir_fd=work, dst_dir_fd=self.fd)

    def _move(self, name, source, target):
        """name from the folder source to target (descriptors), each with
        its subfolder."""
        with self._place(name, source) as (origin, base), \
                self._place(name, target, create=True) as (destination, _):
            os.rename(base, base, src_dir_fd=origin, dst_dir_fd=destination)

    def _remove_work(self, name):
        shutil.rmtree(name, dir_fd=self.fd)

    def _recover(self):
        """Puts back the previous release that a run killed while it
        renamed was replacing, and removes the work folders of killed
        runs."""
        for entry in os.listdir(self.fd):
            if not entry.startswith(WORK_PREFIX):
                continue
            _mine(self.given, entry, os.lstat(entry, dir_fd=self.fd),
                  stat.S_ISDIR)
            work = os.open(entry, DIRECTORY, dir_fd=self.fd)
            try:
                if JOURNAL in os.listdir(work):
                    self._put_back(work, entry)
            finally:
                os.close(work)
            self._remove_work(entry)

    def _put_back(self, work, work_name):
        with open(os.open(JOURNAL, os.O_RDONLY | os.O_NOFOLLOW, dir_fd=work),
                  encoding="utf-8") as f:
            previous = _parse_marker(self.given, f.read())
        current = self._read_marker()
        saved = os.open("previous", DIRECTORY, dir_fd=work)
        try:
            # What goes back must be what the journal says went out.
            for name in previous:
                if not self._exists(name, saved):
                    continue
                with self._place(name, saved) as (folder, base):
                    descriptor = self._open_file(base, folder)
                try:
                    if file_hash(descriptor) not in previous[name]:
                        _refuse(self.given, "the copy of %s that a killed run "
                                            "saved in %s has changed; nothing "
                                            "is put back" % (name, work_name))
                finally:
                    os.close(descriptor)
            for name in previous:
                if self._exists(name, saved):
                    self._move(name, saved, self.fd)
            for name in set(current) - set(previous):
                if self._exists(name, self.fd):
                    with self._place(name, self.fd) as (folder, base):
                        os.unlink(base, dir_fd=folder)
        finally:
            os.close(saved)
        self._write_marker(previous, work)
        self._remove_empty_folders(previous)
        print("note: %s: put back the release that a killed run was "
              "replacing" % self.given)

    def _remove_empty_folders(self, keep):
        kept = {name.split("/")[0] for name in keep if "/" in name}
        for folder in {name.split("/")[0] for name in self.names +
                       list(self.previous) if "/" in name}:
            if folder not in kept:
                with contextlib.suppress(OSError):
                    os.rmdir(folder, dir_fd=self.fd)

    def publish(self, files):
        """Puts the files (name: the path of a finished file, in the
        release's private work folder) in the place of the previous
        release, in one block that signals wait for; on a failure the
        previous release is put back as it was."""
        for name in set(self.previous) | set(self.names):
            self._check(name)
        work_name = WORK_PREFIX + secrets.token_hex(8)
        os.mkdir(work_name, 0o700, dir_fd=self.fd)
        work = os.open(work_name, DIRECTORY, dir_fd=self.fd)
        opened = [work]
        try:
            for folder in ("new", "previous"):
                os.mkdir(folder, 0o755, dir_fd=work)
                opened.append(os.open(folder, DIRECTORY, dir_fd=work))
            new, saved = opened[1:]
            entries = {name: {self._copy(files[name], name, new)}
                       for name in self.names}
            self._publish(work, new, saved, entries)
        finally:
            for descriptor in opened:
                os.close(descriptor)
            with signals_held():
                self._remove_work(work_name)

    def _copy(self, path, name, folder):
        """A finished file into the work folder of OUTDIR; its SHA-256."""
        with self._place(name, folder, create=True) as (target, base):
            descriptor = os.open(base, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                                 os.O_NOFOLLOW | os.O_CLOEXEC, 0o644,
                                 dir_fd=target)
        digest = hashlib.sha256()
        with open(path, "rb") as source, os.fdopen(descriptor, "wb") as f:
            for block in iter(lambda: source.read(1 << 20), b""):
                digest.update(block)
                f.write(block)
            f.flush()
            os.fsync(f.fileno())
        return digest.hexdigest()

    def _publish(self, work, new, saved, entries):
        out, put = [], []
        with signals_held():
            journal = os.open(JOURNAL, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                              os.O_NOFOLLOW, 0o600, dir_fd=work)
            with os.fdopen(journal, "w", encoding="utf-8") as f:
                f.write(marker_text(self.previous))
            both = {name: self.previous.get(name, set()) |
                    entries.get(name, set())
                    for name in set(self.previous) | set(entries)}
            self._write_marker(both, work)
            try:
                for name in self.previous:
                    if self._exists(name, self.fd):
                        self._move(name, self.fd, saved)
                        out.append(name)
                for name in self.names:
                    self._move(name, new, self.fd)
                    put.append(name)
            except BaseException:
                for name in reversed(put):
                    self._move(name, self.fd, new)
                for name in reversed(out):
                    self._move(name, saved, self.fd)
                self._write_marker(self.previous, work)
                os.unlink(JOURNAL, dir_fd=work)
                raise
            self._write_marker(entries, work)
            os.unlink(JOURNAL, dir_fd=work)
            self._remove_empty_folders(self.names)
