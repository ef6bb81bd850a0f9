"""The sources of a release: the tree of the commit, as git holds it.

A release is built from the commit, never from the working tree: git
archives the commit's tree, the archive is checked against the tree file
by file (name, mode and the blob's hash), and the release builds, stages
and packages from that archive unpacked, and publishes it as the source
archive.  So an untracked or modified file cannot reach the signed
program, and attributes (export-subst, export-ignore, filters, line-end
conversion) cannot change what the source archive holds.  A symbolic link
in the tree is refused: the source archive would carry it, and anything
that read it could publish a file from outside the tree.

git sees no configuration of the system's or the caller's (command.py),
and the settings below that could run a program or change bytes are
given on its command line, which wins over the repository's own.  Filter
drivers in the repository's configuration, which git would run, its
info/attributes and its info/grafts are refused, and replacement objects
(refs/replace) are not used (command.py): git shows the commit it
names.
"""

import hashlib
import io
import os
import re
import stat
import tarfile

from release import ROOT, ReleaseError
from release.command import run

OVERRIDES = [
    "core.fsmonitor=false", "core.hooksPath=/dev/null",
    "core.autocrlf=false", "core.attributesFile=/dev/null",
    # git's archives are written with this umask: nothing group-writable.
    "tar.umask=0022", "log.showSignature=false", "core.pager=cat",
]
# A file of the tree, or an executable one.
FILE_MODES = {"100644": 0o644, "100755": 0o755}


def path_fault(path):
    """Why a path that the commit names could lead out of its tree, or
    None: absolute, of a drive, UNC, with a ".." or a variable."""
    if re.match(r"^([\\/]|[A-Za-z]:[\\/])", path) or "$(" in path:
        return "an absolute path, a drive or a variable"
    if ".." in re.split(r"[\\/]", path):
        return "a \"..\""
    return None


def git(*args, ok_codes=(0,)):
    command = ["git", "-C", ROOT]
    for setting in OVERRIDES:
        command += ["-c", setting]
    return run(command + list(args), ok_codes=ok_codes)


def commit(given=None):
    """The commit given (HEAD's by default), by its full name."""
    if given is not None and not re.fullmatch(r"[0-9a-f]{40}", given):
        raise ReleaseError("%r names no commit" % given)
    return git("rev-parse", "--verify", "%s^{commit}" % (given or "HEAD")
               ).decode().strip()


def commit_time(commit_id):
    return git("log", "-1", "--format=%ct", commit_id).decode().strip()


def changes():
    """The paths of the working tree that differ from the commit, tracked
    or not: what the release does not contain."""
    listing = git("status", "--porcelain=v1", "-z", "--untracked-files=all")
    entries = listing.decode("utf-8", "replace").split("\0")
    return [entry[3:] for entry in entries if len(entry) > 3]


def check_repository():
    """Refuses what in the repository's own configuration git would run,
    or would let change the archive."""
    drivers = git("config", "--name-only", "--get-regexp", r"^filter\.",
                  ok_codes=(0, 1)).decode().split()
    if drivers:
        raise ReleaseError("the repository's configuration sets filter "
                           "drivers, which git would run as the releasing "
                           "user: %s; remove them" % ", ".join(drivers))
    attributes = git("rev-parse", "--git-path", "info/attributes"
                     ).decode().strip()
    path = os.path.join(ROOT, attributes)
    if os.path.lexists(path) and os.lstat(path).st_size:
        raise ReleaseError("%s holds attributes, which would change what git "
                           "archives; empty it" % path)
    grafts = os.path.join(ROOT, git("rev-parse", "--git-path", "info/grafts"
                                    ).decode().strip())
    if os.path.lexists(grafts) and os.lstat(grafts).st_size:
        raise ReleaseError("%s gives commits other parents than their own; "
                           "the release takes the history as it is: remove "
                           "it" % grafts)


def tree(commit_id):
    """The files of the commit's tree, by path: (mode, blob hash)."""
    listing = git("ls-tree", "-r", "-z", "--full-tree", commit_id).decode(
        "utf-8", "surrogateescape")
    files = {}
    for entry in filter(None, listing.split("\0")):
        meta, path = entry.split("\t", 1)
        mode, kind, blob = meta.split()
        if mode not in FILE_MODES:
            what = "a symbolic link" if mode == "120000" else \
                "a submodule" if kind == "commit" else "mode " + mode
            raise ReleaseError("%r in commit %s is %s; the release takes "
                               "files only" % (path, commit_id[:12], what))
        files[path] = (FILE_MODES[mode], blob)
    return files


def blob_hash(data):
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def archive(commit_id, prefix):
    """The tar archive of the commit, as git writes it, with every file of
    the tree under prefix and nothing else, byte for byte as the tree
    holds it."""
    files = tree(commit_id)
    data = git("archive", "--format=tar", "--prefix=" + prefix, commit_id)
    found = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
        for member in tar:
            name = member.name[len(prefix):] if (member.name + "/").startswith(
                prefix) else None
            if member.isdir() and name is not None:
                continue
            if not member.isfile() or not name:
                raise ReleaseError("git's archive of commit %s holds %r, "
                                   "which is no file of its tree"
                                   % (commit_id[:12], member.name))
            content = tar.extractfile(member).read()
            found[name] = (stat.S_IMODE(member.mode), blob_hash(content))
    for path in sorted(set(files) | set(found)):
        if found.get(path) != files.get(path):
            raise ReleaseError(
                "git's archive of commit %s differs from its tree at %r: the "
                "repository's attributes (export-subst, export-ignore, a "
                "filter, a line-end conversion) change it; the release takes "
                "the tree as it is" % (commit_id[:12], path))
    return data


def unpack(data, prefix, folder):
    """The files of an archive that archive() checked, into a new folder:
    regular files and folders only, none of them followed if it were a
    link."""
    os.mkdir(folder, 0o755)
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
        for member in tar:
            name = member.name[len(prefix):]
            if member.isdir() and not name:
                continue
            if not name or re.search(r"(^|/)\.\.?(/|$)", name) or \
                    name.startswith("/"):
                continue
            path = os.path.join(folder, name)
            if member.isdir():
                os.makedirs(path, 0o755, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), 0o755, exist_ok=True)
            descriptor = os.open(
                path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW,
                stat.S_IMODE(member.mode))
            with os.fdopen(descriptor, "wb") as f:
                f.write(tar.extractfile(member).read())
