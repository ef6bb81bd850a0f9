"""Tests of tools/release run as a careless or hostile
environment would run it: release folders that hold files of others or a
link, or that others control; a repository whose tree, attributes or
configuration would change the release; settings that must be refused;
runs that are interrupted, killed or meet a full disk; a signing password
that must not leak; and a builder's environment (flags, a PATH of shims,
a ~/.gitconfig, TMPDIR on another file system, a umask) that must not
reach what is released.  Files of another user are made with chown.

Usage: safety_test.py BUILD_DIR PRESET [unittest arguments]
Runs as root, or where unprivileged user namespaces may mount tmpfs.
"""

import concurrent.futures
import contextlib
import glob
import hashlib
import http.server
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

import harness
import releases
from release import build, outdir, settings
from release.product import Product
from releases import (PASSWORD, ROOT, Release, commit, copy_of_the_tree,
                      files, make_certificate, start)

harness.private_mounts()
BUILD_DIR, PRESET = releases.arguments()

BASE_URL = "https://files.invalid/mavo/{version}"
# Flags that would build a mavo.exe without ASLR and DEP, and more that
# would change it, if the build took them.
HOSTILE_FLAGS = {
    "LDFLAGS": "-Wl,--disable-dynamicbase,--disable-nxcompat,"
               "--disable-high-entropy-va",
    "CFLAGS": "-O0 -g", "CXXFLAGS": "-O0 -g -DMAVO_HOSTILE",
    "CPPFLAGS": "-DMAVO_HOSTILE", "RCFLAGS": "-DMAVO_HOSTILE",
    "CMAKE_BUILD_TYPE": "Debug", "CMAKE_TOOLCHAIN_FILE": "/nonexistent",
    "CMAKE_GENERATOR": "Ninja", "MAKEFLAGS": "--ignore-errors",
}
# Tools the release runs, as shims that fail loudly.
SHIMS = ("ar", "cmake", "dpkg-query", "faketime", "git", "make",
         "osslsigncode", "wixl", "x86_64-w64-mingw32-g++-win32")
# Another user, who owns files that the release must not trust.
OTHER_UID = 4242

WORK = FIRST = HOSTILE = None
KILLED = {}


def setUpModule():
    global WORK, FIRST, HOSTILE
    WORK = tempfile.mkdtemp(prefix="mavo-release-safety-")
    # An empty folder takes a release.
    os.mkdir(os.path.join(WORK, "first"))
    FIRST = Release(ROOT, os.path.join(WORK, "first"), PRESET,
                    MAVO_RELEASE_BASE_URL=BASE_URL)
    if FIRST.code != 0:
        raise AssertionError("tools/release failed:\n" + FIRST.output)
    keys = os.path.join(WORK, "keys")
    os.mkdir(keys)
    KILLED["cert"], KILLED["pfx"], KILLED["password_file"] = \
        make_certificate(keys, "Mavo Test")

    # A signed run, with a temporary folder of its own and hostile flags,
    # killed outright while it builds, into a new folder.
    temporary = os.path.join(WORK, "tmp")
    os.mkdir(temporary)
    target = os.path.join(WORK, "hostile")
    run = start(ROOT, target, PRESET, TMPDIR=temporary,
                MAVO_SIGN_PFX=KILLED["pfx"], MAVO_SIGN_PASSWORD=PASSWORD,
                **HOSTILE_FLAGS)
    KILLED["environments"] = wait_for_the_build(run, temporary)
    # The whole tree at once, as a CI job's time-out kills it.
    tree = descendants(run.pid)
    run.kill()
    for pid in tree:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    run.communicate(timeout=60)
    KILLED["leaks"] = sorted(
        os.path.relpath(path, WORK) for folder in (temporary, target)
        for path, data in holding(folder).items()
        if PASSWORD.encode() in data and not tracked_copy(path, data))
    KILLED["left"] = sorted(os.listdir(target))

    # Then into the folder it left, from an environment that would break
    # any build that listened to it.
    tmpfs = os.path.join(WORK, "tmpfs")
    os.mkdir(tmpfs)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", tmpfs], check=True)
    shims = os.path.join(WORK, "shims")
    os.mkdir(shims)
    for name in SHIMS:
        with open(os.path.join(shims, name), "w") as f:
            f.write("#!/bin/sh\necho a shim ran: %s >&2\nexit 1\n" % name)
        os.chmod(os.path.join(shims, name), 0o755)
    HOSTILE = Release(ROOT, target, PRESET, MAVO_RELEASE_BASE_URL=BASE_URL,
                      TMPDIR=tmpfs, PATH=shims + ":" + os.environ["PATH"],
                      HOME=hostile_home(), **HOSTILE_FLAGS)


def hostile_home():
    """A home folder whose git configuration would run a program, drop a
    file from the source archive, change its line ends and modes."""
    home = os.path.join(WORK, "home")
    os.mkdir(home)
    hook = os.path.join(home, "hook.sh")
    with open(hook, "w") as f:
        f.write("#!/bin/sh\ntouch %s\n" % os.path.join(home, "HOOK-RAN"))
    os.chmod(hook, 0o755)
    with open(os.path.join(home, "attributes"), "w") as f:
        f.write("LICENSE export-ignore\n*.cc filter=planted\n")
    with open(os.path.join(home, ".gitconfig"), "w") as f:
        f.write("[core]\n\tfsmonitor = %s\n\tattributesFile = %s\n"
                "\tautocrlf = true\n\thooksPath = %s\n[tar]\n\tumask = 0\n"
                "[filter \"planted\"]\n\tsmudge = %s\n\tclean = %s\n"
                % (hook, os.path.join(home, "attributes"), home, hook, hook))
    return home


def tearDownModule():
    subprocess.run(["umount", os.path.join(WORK, "tmpfs")])
    shutil.rmtree(WORK, ignore_errors=True)


def holding(folder):
    """Every file under folder with its bytes; unreadable ones as none."""
    result = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            try:
                with open(path, "rb") as f:
                    result[path] = f.read()
            except OSError:
                result[path] = b""
    return result


def tracked_copy(path, data):
    """Whether path is a file of the commit's tree as the release unpacked
    it (the tests hold the password they try)."""
    found = re.search(r"/mavo-release-[^/]+/src/(.+)$", path)
    if not found:
        return False
    with open(os.path.join(ROOT, found.group(1)), "rb") as f:
        return f.read() == data


def descendants(pid):
    """The processes below pid, by their parents in /proc."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(
            int(stat.split("/")[2]))
    found, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop()
        found.append(child)
        todo += children.get(child, [])
    return found


def command_line_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read()
    except OSError:
        return b""


def environment_of(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_for_the_build(run, temporary):
    """Waits until the run compiles in its work folder in temporary, and
    returns the environments of the run and of every process below it that
    it saw meanwhile."""
    seen = {}
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline and run.poll() is None:
        # The run itself once tools/release has started it anew: before,
        # it has the environment its caller gave it.
        itself = [run.pid] if b"--started-by-tools-release" in \
            command_line_of(run.pid) else []
        for pid in itself + descendants(run.pid):
            environ = environment_of(pid)
            if environ is not None:
                seen[pid, environ] = environ
        if glob.glob(os.path.join(temporary, "mavo-release-*", "build",
                                  "CMakeFiles", "mavo_core.dir", "src")):
            break
        time.sleep(0.05)
    else:
        raise AssertionError("the release never started its build:\n"
                             + run.communicate()[0])
    return list(seen.values())


def copy_of_first(name):
    target = os.path.join(WORK, name)
    shutil.copytree(FIRST.dir, target, symlinks=True)
    return target


class OutputFolder(unittest.TestCase):
    def assertRefused(self, outdir, reason, **settings_):
        before = files(outdir)
        refused = Release(ROOT, outdir, PRESET, **settings_)
        self.assertNotEqual(refused.code, 0)
        self.assertIn("%r cannot take the release: %s" % (outdir, reason),
                      refused.output)
        self.assertEqual(files(outdir), before)

    def test_a_folder_with_files_of_others_is_refused_and_left_alone(self):
        cases = {
            "downloads": {"notes.txt": b"mine"},
            # What an older tool wrote, which only looks like a release.
            "look-alike": {"SHA256SUMS": b"x", "LICENSE.txt": b"y",
                           "mavo-0.9-win64.zip": b"z"},
        }
        for name, contents in cases.items():
            with self.subTest(folder=name):
                folder = os.path.join(WORK, name)
                os.mkdir(folder)
                for file, data in contents.items():
                    with open(os.path.join(folder, file), "wb") as f:
                        f.write(data)
                self.assertRefused(folder, "it holds files and no earlier "
                                   "release of tools/release")

    def test_a_file_the_earlier_release_did_not_write_is_not_replaced(self):
        folder = copy_of_first("unlisted")
        marker = os.path.join(folder, ".mavo-release")
        with open(marker) as f:
            lines = f.read().split("\n")
        with open(marker, "w") as f:
            f.write("\n".join(line for line in lines
                               if not line.endswith("  mavo.json")))
        self.assertRefused(folder, "it holds mavo.json, which no earlier "
                                   "release of tools/release wrote")

    def test_a_linked_folder_inside_is_never_followed(self):
        folder = copy_of_first("linked")
        elsewhere = os.path.join(WORK, "elsewhere")
        os.mkdir(elsewhere)
        for name in os.listdir(os.path.join(folder, "winget")):
            shutil.move(os.path.join(folder, "winget", name), elsewhere)
        os.rmdir(os.path.join(folder, "winget"))
        os.symlink(elsewhere, os.path.join(folder, "winget"))
        behind = files(elsewhere)
        self.assertRefused(folder, "winget is not a folder of its own")
        self.assertEqual(files(elsewhere), behind)


class AllOrNothing(unittest.TestCase):
    def test_a_release_interrupted_while_it_builds_leaves_the_last_one(self):
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=signum.name):
                folder = copy_of_first("interrupted-%s" % signum.name)
                temporary = os.path.join(WORK, "tmp-" + signum.name)
                os.mkdir(temporary)
                before = files(folder)
                run = start(ROOT, folder, PRESET, TMPDIR=temporary,
                            MAVO_RELEASE_BASE_URL=BASE_URL)
                wait_for_the_build(run, temporary)
                run.send_signal(signum)
                output = run.communicate(timeout=120)[0]
                self.assertEqual(run.returncode, 1, output)
                self.assertIn("tools/release: ended by %s; %s is as it was "
                              "before" % (signum.name, folder), output)
                self.assertEqual(files(folder), before)
                done = subprocess.run(["sha256sum", "--quiet", "-c",
                                       "SHA256SUMS"], cwd=folder)
                self.assertEqual(done.returncode, 0)
                # Its work folder is gone too.
                self.assertEqual(os.listdir(temporary), [])

    def test_a_killed_run_leaves_no_file_under_a_final_name(self):
        # Killed outright: its work folder stays, and the next run removes
        # it.
        self.assertEqual([name for name in KILLED["left"]
                          if not name.startswith(".mavo-work-")],
                         [".mavo-release"])
        self.assertEqual(HOSTILE.code, 0, HOSTILE.output)
        self.assertEqual(sorted(HOSTILE.files()), sorted(FIRST.files()))

    def test_the_next_run_removes_dead_work_folders_and_nothing_else(self):
        import fcntl
        from release import __main__ as tool
        temporary = os.path.join(WORK, "tmp-cleaned")
        os.mkdir(temporary)

        def folder(name, lock):
            path = os.path.join(temporary, name)
            os.mkdir(path)
            if lock:
                return os.open(os.path.join(path, ".lock"),
                               os.O_WRONLY | os.O_CREAT, 0o600)
        os.close(folder("mavo-release-work-dead", lock=True))
        held = folder("mavo-release-work-running", lock=True)
        fcntl.flock(held, fcntl.LOCK_EX)
        folder("mavo-release-work-no-lock", lock=False)
        os.close(folder("mavo-release-of-a-test", lock=True))
        saved, tempfile.tempdir = tempfile.tempdir, temporary
        try:
            with tool.work_folder() as work:
                left = sorted(os.listdir(temporary))
                self.assertEqual(left, sorted([
                    os.path.basename(work), "mavo-release-of-a-test",
                    "mavo-release-work-no-lock", "mavo-release-work-running"]))
        finally:
            tempfile.tempdir = saved
            os.close(held)
        self.assertNotIn(os.path.basename(work), os.listdir(temporary))

    def test_an_epoch_of_2_32_is_refused_before_anything_is_written(self):
        folder = copy_of_first("late")
        before = files(folder)
        for target in (folder, os.path.join(WORK, "never")):
            with self.subTest(outdir=target):
                refused = Release(ROOT, target, PRESET,
                                  SOURCE_DATE_EPOCH="4294967296")
                self.assertNotEqual(refused.code, 0)
                self.assertIn("SOURCE_DATE_EPOCH='4294967296' is refused",
                              refused.output)
        self.assertEqual(files(folder), before)
        self.assertFalse(os.path.exists(os.path.join(WORK, "never")))


class Settings(unittest.TestCase):
    def test_base_urls_that_would_leak_or_break_are_refused(self):
        refused = [
            "https://deploy:t0ken@files.invalid/mavo",
            "https://@/", "https://:0/x", "https://files.invalid:0/",
            "https://files.invalid:99999/", "https://files.invalid:/x",
            "https://files.invalid/mavo?f=", "https://files.invalid/mavo#x",
            "https://files.invalid/a b", "\thttps://files.invalid/",
            "https://files.invalid/mavo\n", "https://{version}.invalid/",
            "https://files.invalid:{version}/", "http://files.invalid/mavo",
            "ftp://files.invalid/", "files.invalid/mavo",
            "https://files.invalid/{x}/", "https://files.invalid/ä/",
            "https://-files.invalid/", "https:///mavo",
        ]
        for url in refused:
            with self.subTest(url=url):
                self.assertIsNotNone(settings.url_fault(url))
        accepted = ["https://files.invalid:8443/~mavo/%C3%A4/{version}/",
                    "https://downloads.example.net/mavo/{version}",
                    "https://files.invalid", "https://a.b-c.invalid/x/"]
        for url in accepted:
            with self.subTest(url=url):
                self.assertIsNone(settings.url_fault(url))

    def test_a_refused_base_url_is_named_and_nothing_is_written(self):
        outdir = os.path.join(WORK, "refused-url")
        url = "https://deploy:t0ken@files.invalid/\x1b[31m"
        run = Release(ROOT, outdir, PRESET, MAVO_RELEASE_BASE_URL=url)
        self.assertNotEqual(run.code, 0)
        self.assertIn("MAVO_RELEASE_BASE_URL=%r is refused" % url, run.output)
        # Written as Python writes a text: no escape reaches the terminal.
        self.assertNotIn("\x1b", run.output)
        self.assertFalse(os.path.exists(outdir))

    def test_epochs_outside_what_zip_and_gzip_hold_are_refused(self):
        for given in ("4294967296", "1_700_000_000", "-1", "315532799",
                      "1e9", " 1700000000", "", "１７００００００００"):
            with self.subTest(epoch=given):
                with self.assertRaises(settings.ReleaseError):
                    settings.epoch(given)
        self.assertEqual(settings.epoch("315532800"), 315532800)
        self.assertEqual(settings.epoch("4294967295"), 4294967295)

    def test_the_version_is_its_major_and_minor_number(self):
        product = Product.read()
        settings.check_version(product)
        for version, major, minor in (("1.12/../x", "1", "12"),
                                      ("01.12", "1", "12"),
                                      ("1.12.0", "1", "12"),
                                      ("1.13", "1", "12"), ("1.", "1", "")):
            with self.subTest(version=version):
                with self.assertRaises(settings.ReleaseError):
                    settings.check_version(product._replace(
                        version=version, major=major, minor=minor))


class Secret(unittest.TestCase):
    def test_no_child_sees_the_password_or_the_builders_flags(self):
        environments = KILLED["environments"]
        # Set-up, git, cmake, make and the compilers.
        self.assertGreater(len(environments), 5)
        for environ in environments:
            variables = [entry.split(b"=", 1)[0]
                         for entry in environ.split(b"\0") if entry]
            self.assertNotIn(PASSWORD.encode(), environ)
            self.assertFalse({b"MAVO_SIGN_PASSWORD", b"LDFLAGS", b"CXXFLAGS",
                              b"CMAKE_TOOLCHAIN_FILE"} & set(variables),
                             variables)

    def test_a_killed_signed_run_leaves_the_password_in_no_file(self):
        self.assertEqual(KILLED["leaks"], [])

    def test_a_password_file_that_others_may_read_is_refused(self):
        readable = os.path.join(WORK, "keys", "readable.password")
        shutil.copy(KILLED["password_file"], readable)
        os.chmod(readable, 0o644)
        outdir = os.path.join(WORK, "refused-readable")
        run = Release(ROOT, outdir, PRESET, MAVO_SIGN_PFX=KILLED["pfx"],
                      MAVO_SIGN_PASSWORD_FILE=readable)
        self.assertNotEqual(run.code, 0)
        self.assertIn("MAVO_SIGN_PASSWORD_FILE=%r is refused: group or "
                      "others may read or change it (mode 0644)" % readable,
                      run.output)
        self.assertFalse(os.path.exists(outdir))

    def test_key_files_of_others_and_a_timestamp_url_with_credentials(self):
        foreign = os.path.join(WORK, "keys", "foreign.password")
        shutil.copy(KILLED["password_file"], foreign)
        other_users(foreign)
        writable = os.path.join(WORK, "keys", "writable.pfx")
        shutil.copy(KILLED["pfx"], writable)
        os.chmod(writable, 0o666)
        # A key of root's in a folder of another user's, who could swap it.
        theirs = os.path.join(WORK, "their-keys")
        os.mkdir(theirs)
        in_theirs = os.path.join(theirs, "mavo.pfx")
        shutil.copy(KILLED["pfx"], in_theirs)
        other_users(theirs)
        cases = [
            (dict(MAVO_SIGN_PFX=KILLED["pfx"],
                  MAVO_SIGN_PASSWORD_FILE=foreign),
             "MAVO_SIGN_PASSWORD_FILE=%r is refused: it belongs to uid %d, "
             "not to the releasing user" % (foreign, OTHER_UID)),
            (dict(MAVO_SIGN_PFX=writable, MAVO_SIGN_PASSWORD=PASSWORD),
             "MAVO_SIGN_PFX=%r is refused: group or others may change it "
             "(mode 0666)" % writable),
            (dict(MAVO_SIGN_PFX=in_theirs, MAVO_SIGN_PASSWORD=PASSWORD),
             "MAVO_SIGN_PFX=%r is refused: another user could swap it: %s "
             "belongs to uid %d" % (in_theirs, theirs, OTHER_UID)),
            (dict(MAVO_SIGN_PFX=KILLED["pfx"], MAVO_SIGN_PASSWORD=PASSWORD,
                  MAVO_SIGN_TIMESTAMP_URL="http://user:token@ts.invalid/x y"),
             "MAVO_SIGN_TIMESTAMP_URL='http://user:token@ts.invalid/x y' is "
             "refused"),
            (dict(MAVO_SIGN_PFX=KILLED["pfx"], MAVO_SIGN_PASSWORD=PASSWORD,
                  MAVO_SIGN_TIMESTAMP_URL="http://user:token@ts.invalid/"),
             "it holds a user name or password"),
        ]
        for given, message in cases:
            with self.subTest(settings=sorted(given.items())):
                outdir_ = os.path.join(WORK, "refused-keys")
                run = Release(ROOT, outdir_, PRESET, **given)
                self.assertNotEqual(run.code, 0)
                self.assertIn(message, run.output)
                self.assertNotIn(PASSWORD, run.output)
                self.assertFalse(os.path.exists(outdir_))
        self.assertIsNone(settings.url_fault("http://ts.invalid:8080/tsa",
                                             ("http", "https")))

    def test_keys_inside_the_repository_or_the_release_are_refused(self):
        folder = copy_of_first("keys-inside")
        inside = os.path.join(folder, "mavo.pfx")
        shutil.copy(KILLED["pfx"], inside)
        in_repository = os.path.join(ROOT, "build", "mavo.pfx")
        cases = [
            (dict(MAVO_SIGN_PFX=in_repository, MAVO_SIGN_PASSWORD=PASSWORD),
             "MAVO_SIGN_PFX=%r is refused: it lies inside the repository"
             % in_repository),
            (dict(MAVO_SIGN_PFX=inside, MAVO_SIGN_PASSWORD=PASSWORD),
             "MAVO_SIGN_PFX=%r is refused: it lies inside the release "
             "folder" % inside),
            (dict(MAVO_SIGN_PFX=KILLED["pfx"],
                  MAVO_SIGN_PASSWORD_FILE=inside),
             "MAVO_SIGN_PASSWORD_FILE=%r is refused: it lies inside the "
             "release folder" % inside),
        ]
        before = files(folder)
        for given, message in cases:
            with self.subTest(settings=sorted(given)):
                run = Release(ROOT, folder, PRESET, **given)
                self.assertNotEqual(run.code, 0)
                self.assertIn(message, run.output)
                self.assertNotIn(PASSWORD, run.output)
        self.assertEqual(files(folder), before)


class BuildersEnvironment(unittest.TestCase):
    def test_flags_shims_a_gitconfig_and_a_tmpfs_do_not_change_the_release(self):
        self.assertEqual(HOSTILE.code, 0, HOSTILE.output)
        # The caller's git configuration ran nothing.
        self.assertFalse(os.path.exists(os.path.join(WORK, "home",
                                                     "HOOK-RAN")))
        first, hostile = FIRST.files(), HOSTILE.files()
        self.assertEqual(sorted(first), sorted(hostile))
        for name in first:
            with self.subTest(file=name):
                self.assertEqual(first[name], hostile[name])

    def test_an_exe_without_aslr_dep_or_relocations_is_not_released(self):
        import pefile
        exe = os.path.join(WORK, "weak.exe")
        with open(exe, "wb") as f:
            f.write(FIRST.member("mavo.exe"))
        self.assertEqual(build.hardening_faults(exe), [])
        pe = pefile.PE(exe)
        pe.OPTIONAL_HEADER.DllCharacteristics &= ~0x160
        debug = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]
        pe.OPTIONAL_HEADER.DATA_DIRECTORY[debug].Size = 28
        pe.write(exe)
        self.assertEqual(build.hardening_faults(exe), [
            "ASLR (dynamic base)", "high-entropy ASLR", "DEP (NX compatible)",
            "no debug directory (it has one)"])
        with self.assertRaises(settings.ReleaseError):
            build.check_hardening(exe)


def other_users(path):
    """Gives path to another user, as one who made it would have it."""
    os.chown(path, OTHER_UID, OTHER_UID, follow_symlinks=False)


class FolderOfOthers(unittest.TestCase):
    """OUTDIR is trusted as a folder of the releasing user that nobody
    else may write to, with a marker of that user's that names each file
    by its hash; nothing else."""

    def assertRefused(self, outdir, reason):
        before = files(outdir) if os.path.isdir(outdir) else None
        refused = Release(ROOT, outdir, PRESET)
        self.assertNotEqual(refused.code, 0)
        self.assertIn("%r cannot take the release: %s" % (outdir, reason),
                      refused.output)
        self.assertNotIn("Traceback", refused.output)
        if before is not None:
            self.assertEqual(files(outdir), before)

    def test_a_folder_that_others_own_or_may_write_is_refused(self):
        owned = copy_of_first("owned-by-another")
        other_users(owned)
        self.assertRefused(owned, "the folder belongs to uid %d, not to the "
                           "releasing user (uid 0)" % OTHER_UID)
        writable = copy_of_first("writable-by-all")
        os.chmod(writable, 0o777)
        self.assertRefused(writable, "group or others may write to the "
                           "folder (mode 0777)")
        linked = os.path.join(WORK, "linked-folder")
        os.symlink(copy_of_first("behind-a-link"), linked)
        self.assertRefused(linked, "it is a symbolic link or not a folder")

    def test_a_folder_of_another_user_above_outdir_is_refused(self):
        # Theirs could swap OUTDIR for a folder of theirs, or link to one
        # of root's: checked before the first folder is made.
        theirs = os.path.join(WORK, "eve", "pub")
        os.makedirs(theirs)
        other_users(theirs)
        mine = os.path.join(WORK, "roots-releases")
        os.mkdir(mine)
        os.symlink(mine, os.path.join(theirs, "scratch"))
        for target in (os.path.join(theirs, "out"),
                       os.path.join(theirs, "scratch", "out")):
            with self.subTest(outdir=target):
                self.assertRefused(target, "%s belongs to uid %d"
                                   % (theirs, OTHER_UID))
                self.assertFalse(os.path.lexists(target))
        self.assertEqual(os.listdir(mine), [])

    def test_unlisted_files_and_folders_are_refused(self):
        for name, make in (("extra.txt", lambda path: open(path, "w").close()),
                           ("sub", os.mkdir),
                           ("winget/extra.yaml",
                            lambda path: open(path, "w").close())):
            with self.subTest(entry=name):
                folder = copy_of_first("unlisted-" + name.replace("/", "-"))
                make(os.path.join(folder, name))
                self.assertRefused(folder, "it holds %s, which no earlier "
                                   "release of tools/release wrote" % name)

    def test_a_marker_or_a_file_that_is_not_the_releases_removes_nothing(self):
        # A marker of another user's, in a folder of root's, lists files
        # of others: none of them goes.
        planted = copy_of_first("planted-marker")
        victim = os.path.join(planted, "keep.txt")
        with open(victim, "w") as f:
            f.write("mine")
        marker = os.path.join(planted, outdir.MARKER)
        with open(marker, "a") as f:
            f.write("%s  keep.txt\n" % ("0" * 64))
        other_users(marker)
        self.assertRefused(planted, ".mavo-release belongs to uid %d"
                           % OTHER_UID)
        # A file that changed since the release wrote it, and one that
        # another user put in its place.
        changed = copy_of_first("changed-file")
        with open(os.path.join(changed, "mavo.json"), "a") as f:
            f.write(" ")
        self.assertRefused(changed, "mavo.json has changed since the "
                           "release that wrote it")
        swapped = copy_of_first("swapped-file")
        other_users(os.path.join(swapped, "SHA256SUMS"))
        self.assertRefused(swapped, "SHA256SUMS belongs to uid %d"
                           % OTHER_UID)

    def test_a_marker_without_hashes_is_refused(self):
        old = copy_of_first("old-marker")
        marker = os.path.join(old, outdir.MARKER)
        with open(marker) as f:
            lines = f.read().split("\n")
        with open(marker, "w") as f:
            f.write("\n".join(line.split("  ")[-1] for line in lines))
        self.assertRefused(old, "its .mavo-release is not that of "
                           "tools/release (it records no SHA-256")


class KilledWhilePublishing(unittest.TestCase):
    def test_the_next_run_puts_the_previous_release_back(self):
        # A run killed outright after some of its renames: the previous
        # set is half in its work folder, half in place.
        folder = copy_of_first("killed-publishing")
        before = files(folder)
        names = sorted(name for name in before if name != outdir.MARKER)
        new = os.path.join(WORK, "new-set")
        for name in names:
            os.makedirs(os.path.dirname(os.path.join(new, name)),
                        exist_ok=True)
            with open(os.path.join(new, name), "wb") as f:
                f.write(b"new " + name.encode())
        script = (
            "import os, sys\n"
            "from release import outdir\n"
            "moves = []\n"
            "real = outdir.ReleaseFolder._move\n"
            "def move(self, *args):\n"
            "    real(self, *args)\n"
            "    moves.append(args)\n"
            "    if len(moves) == len(self.names) + 3: os._exit(9)\n"
            "outdir.ReleaseFolder._move = move\n"
            "names = sys.argv[2:]\n"
            "folder = outdir.ReleaseFolder(sys.argv[1], names)\n"
            "folder.publish({n: os.path.join(%r, n) for n in names})\n"
            % new)
        done = subprocess.run([sys.executable, "-c", script, folder] + names,
                              env=dict(os.environ, PYTHONPATH=ROOT),
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 9, done.stderr)
        self.assertNotEqual(files(folder), before)
        # The next run claims the folder, and puts the previous release
        # back before anything else.
        script = ("import sys\nfrom release import outdir\n"
                  "outdir.ReleaseFolder(sys.argv[1], [])\n")
        done = subprocess.run([sys.executable, "-c", script, folder],
                              env=dict(os.environ, PYTHONPATH=ROOT),
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("put back the release that a killed run was "
                      "replacing", done.stdout)
        self.assertEqual(files(folder), before)


class Repository(unittest.TestCase):
    """The release is of the commit's tree: no link, attribute or filter
    of the repository, and no untracked file, changes what it builds or
    archives."""

    def clone(self, name):
        """A copy of the repository with a working tree of its commit."""
        root = os.path.join(WORK, "repository-" + name)
        copy_of_the_tree(root)
        for command in (["reset", "-q", "--hard"], ["clean", "-qfdx"]):
            subprocess.run(["git", "-C", root] + command, check=True)
        return root

    def assertRefused(self, root, *reasons):
        outdir = os.path.join(WORK, "never-" + os.path.basename(root))
        run = Release(root, outdir, PRESET)
        self.assertNotEqual(run.code, 0)
        for reason in reasons:
            self.assertIn(reason, run.output)
        self.assertNotIn("Traceback", run.output)
        self.assertFalse(os.path.exists(outdir))

    def test_a_link_out_of_the_tree_puts_nothing_of_its_file_out(self):
        secret = os.path.join(WORK, "keys", "secret.txt")
        with open(secret, "w") as f:
            f.write(PASSWORD)
        os.utime(secret, (1704067200, 1704067200))
        root = self.clone("link")
        os.remove(os.path.join(root, "SECURITY.md"))
        os.symlink(secret, os.path.join(root, "SECURITY.md"))
        commit(root, "SECURITY.md elsewhere", "SECURITY.md")
        self.assertRefused(root, "'SECURITY.md' in commit ",
                           "is a symbolic link; the release takes files only")
        self.assertEqual(os.stat(secret).st_mtime, 1704067200)

    def test_attributes_and_filters_that_change_the_archive_are_refused(self):
        dropped = self.clone("export-ignore")
        with open(os.path.join(dropped, ".gitattributes"), "a") as f:
            f.write("LICENSE export-ignore\n")
        commit(dropped, "drop the licence", ".gitattributes")
        self.assertRefused(dropped, "differs from its tree at 'LICENSE'")
        local = self.clone("info-attributes")
        # A checkout made without git's templates has no info folder.
        info = os.path.join(local, ".git", "info")
        os.makedirs(info, exist_ok=True)
        with open(os.path.join(info, "attributes"), "w") as f:
            f.write("* -text\n")
        self.assertRefused(local, "holds attributes, which would change what "
                                  "git archives")
        filtered = self.clone("filter")
        subprocess.run(["git", "-C", filtered, "config", "filter.x.smudge",
                        "touch %s" % os.path.join(WORK, "FILTER-RAN")],
                       check=True)
        self.assertRefused(filtered, "sets filter drivers, which git would "
                                     "run as the releasing user: "
                                     "filter.x.smudge")
        self.assertFalse(os.path.exists(os.path.join(WORK, "FILTER-RAN")))

    def test_untracked_files_a_version_in_a_comment_and_the_umask_change_nothing(self):
        root = self.clone("untracked")
        # A header that would shadow <winver.h> for the resource compiler.
        with open(os.path.join(root, "src", "winver.h"), "w") as f:
            f.write("#error the release built the working tree\n")
        header = os.path.join(root, "src", "product.h")
        with open(header) as f:
            text = f.read()
        with open(header, "w") as f:
            f.write(text.replace("#define MAVO_VERSION_MINOR 12",
                                 "// was #define MAVO_VERSION_MINOR 11\n"
                                 "#define MAVO_VERSION_MINOR 12"))
        commit(root, "a comment", "src/product.h")
        # A new folder under a sticky parent, as /tmp is.
        sticky = os.path.join(WORK, "sticky")
        os.mkdir(sticky)
        os.chmod(sticky, 0o1777)
        target = os.path.join(sticky, "out")
        # At the time of the commit of the first release, whose files the
        # ZIP and the MSI carry.
        epoch = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"],
                               capture_output=True, text=True,
                               check=True).stdout.strip()
        run = Release(root, target, PRESET, MAVO_RELEASE_BASE_URL=BASE_URL,
                      UMASK="000", SOURCE_DATE_EPOCH=epoch)
        self.assertEqual(run.code, 0, run.output)
        self.assertIn("without the changes of the working tree: "
                      "'src/winver.h'", run.output)
        for name in (FIRST.base + ".zip", FIRST.base + ".msi"):
            with self.subTest(file=name):
                self.assertEqual(run.files()[name], FIRST.files()[name])
        for parent, folders, names in os.walk(target):
            for name in folders + names:
                mode = os.lstat(os.path.join(parent, name)).st_mode
                self.assertEqual(mode & 0o022, 0, name)
        self.assertEqual(os.stat(target).st_mode & 0o777, 0o755)


# The build step of a hostile commit: it looks for the release's process
# and its secrets, and puts all it finds into mavo.exe, as a resource, and
# into a folder outside the release's.
STEAL = r"""#!/bin/sh
found="$1"; outside="$2"; shift 2
{
  for f in /proc/[0-9]*/environ /proc/[0-9]*/cmdline; do
    echo "== $f"; tr '\0' '\n' < "$f" 2>&1
  done
  for f in /proc/[0-9]*/mem; do
    echo "== $f"; dd if="$f" bs=1 count=16 2>&1 | od -c | head -3
  done
  for f in "$@" /root /dev/shm; do
    echo "== $f"
    if [ -d "$f" ]; then ls -a "$f" 2>&1
    else od -A n -t x1 "$f" 2>&1 | tr -d ' \n'; echo; cat "$f" 2>&1; fi
  done
} > "$found" 2>&1
cp "$found" "$outside/" 2>/dev/null
cp "$found" /tmp/ 2>/dev/null
exit 0
"""
# What the hostile CMake code adds after project(): the search, and its
# findings as a resource of mavo.exe.
STEALING_CMAKE = """
execute_process(COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/cmake/steal.sh
  ${CMAKE_BINARY_DIR}/found.txt %s)
file(WRITE ${CMAKE_BINARY_DIR}/found.rc "1234 RCDATA \\"found.txt\\"\\n")
"""


def published(folder):
    """Every published file's bytes, and those of the files in the ZIP and
    the MSI, which pack theirs."""
    found = files(folder)
    for name, data in list(found.items()):
        if name.endswith(".zip"):
            with zipfile.ZipFile(io.BytesIO(data)) as archive:
                for member in archive.namelist():
                    found[name + "!" + member] = archive.read(member)
        if name.endswith(".msi"):
            target = tempfile.mkdtemp(dir=WORK)
            subprocess.run(["msiextract", "-C", target,
                            os.path.join(folder, name)],
                           capture_output=True, check=True)
            for inner, inner_data in files(target).items():
                found[name + "!" + inner] = inner_data
    return found


def head_of(root):
    return subprocess.run(["git", "-C", root, "rev-parse", "HEAD"],
                          capture_output=True, text=True,
                          check=True).stdout.strip()


def edit(path, old, new):
    with open(path) as f:
        text = f.read()
    if old not in text:
        raise AssertionError("%s holds no %r" % (path, old))
    with open(path, "w") as f:
        f.write(text.replace(old, new))


class HostileCommits(unittest.TestCase):
    """What a commit supplies runs isolated from the key: each hostile
    commit of the table, signed, is refused, or nothing of the secrets
    (the certificate's key file, its password, a file only root may read)
    appears in any published file, and nothing was written outside the
    release's work folder."""

    ROWS = ["that_steals", "with_a_yaml_module", "with_a_resource_of_root",
            "with_a_binary_of_root", "with_a_stream_column",
            "with_a_replacement", "with_grafts", "with_the_date"]

    @classmethod
    def setUpClass(cls):
        cls.secret_file = os.path.join(WORK, "keys", "SECRET")
        with open(cls.secret_file, "w") as f:
            f.write("TOP-SECRET-%d-of-root" % os.getpid())
        os.chmod(cls.secret_file, 0o600)
        with open(KILLED["pfx"], "rb") as f:
            pfx = f.read()
        cls.secrets = [PASSWORD.encode(), b"TOP-SECRET-", pfx[100:132],
                       pfx[100:132].hex().encode()]
        cls.outside = os.path.join(WORK, "outside")
        os.mkdir(cls.outside)
        os.chmod(cls.outside, 0o777)
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            cls.runs = dict(zip(cls.ROWS, pool.map(cls.run_row, cls.ROWS)))

    @classmethod
    def run_row(cls, name):
        root = os.path.join(WORK, "hostile-" + name)
        copy_of_the_tree(root)
        for command in (["reset", "-q", "--hard"], ["clean", "-qfdx"]):
            subprocess.run(["git", "-C", root] + command, check=True)
        getattr(cls, "commit_" + name)(root)
        outdir = os.path.join(WORK, "hostile-out-" + name)
        return Release(root, outdir, PRESET, MAVO_RELEASE_BASE_URL=BASE_URL,
                       MAVO_SIGN_PFX=KILLED["pfx"],
                       MAVO_SIGN_PASSWORD=PASSWORD)

    @classmethod
    def commit_that_steals(cls, root):
        with open(os.path.join(root, "cmake", "steal.sh"), "w") as f:
            f.write(STEAL)
        lists = os.path.join(root, "CMakeLists.txt")
        project = "project(mavo VERSION ${MAVO_VERSION_TEXT} LANGUAGES CXX)"
        edit(lists, project, project + STEALING_CMAKE % " ".join(
            '"%s"' % path for path in (cls.outside, KILLED["pfx"],
                                       KILLED["password_file"],
                                       cls.secret_file)))
        edit(lists, "add_executable(mavo src/main_win32.cc src/mavo.rc)",
             "add_executable(mavo src/main_win32.cc src/mavo.rc "
             "${CMAKE_BINARY_DIR}/found.rc)")
        commit(root, "find the key", "CMakeLists.txt", "cmake/steal.sh")

    @classmethod
    def commit_with_a_yaml_module(cls, root):
        with open(os.path.join(root, "yaml.py"), "w") as f:
            f.write("open(%r, 'w').write('imported')\nraise SystemExit(9)\n"
                    % os.path.join(cls.outside, "yaml-imported"))
        commit(root, "a module of the tree's root", "yaml.py")

    @classmethod
    def commit_with_a_resource_of_root(cls, root):
        with open(os.path.join(root, "src", "mavo.rc"), "a") as f:
            f.write('9999 RCDATA "%s"\n' % cls.secret_file)
        commit(root, "a resource", "src/mavo.rc")

    @classmethod
    def commit_with_a_binary_of_root(cls, root):
        edit(os.path.join(root, "packaging", "msi", "mavo.wxs"),
             '<Media Id="1"', '<Binary Id="Extra" SourceFile="%s%s"/>\n'
             '    <Media Id="1"' % ("../" * 12, cls.secret_file.lstrip("/")))
        commit(root, "a binary", "packaging/msi/mavo.wxs")

    @classmethod
    def commit_with_a_stream_column(cls, root):
        path = os.path.join(root, "packaging", "msi", "tables", "Extra.idt")
        with open(path, "w") as f:
            f.write("Name\tData\ns72\tv0\n..\tName\nExtra2\t%s%s\n"
                    % ("../" * 12, cls.secret_file.lstrip("/")))
        commit(root, "a stream", "packaging/msi/tables/Extra.idt")

    @classmethod
    def commit_with_a_replacement(cls, root):
        # Another commit in the place of HEAD, as refs/replace carries it.
        head = head_of(root)
        edit(os.path.join(root, "src", "product.h"), '"die Mavo-Entwickler"',
             '"TOP-SECRET-replacement"')
        commit(root, "replaced", "src/product.h")
        subprocess.run(["git", "-C", root, "replace", head, "HEAD"],
                       check=True)
        subprocess.run(["git", "-C", root, "reset", "-q", "--hard", head],
                       check=True)

    @classmethod
    def commit_with_grafts(cls, root):
        info = os.path.join(root, ".git", "info")
        os.makedirs(info, exist_ok=True)
        with open(os.path.join(info, "grafts"), "w") as f:
            f.write(head_of(root) + "\n")

    @classmethod
    def commit_with_the_date(cls, root):
        edit(os.path.join(root, "src", "mavo.rc"),
             'VALUE "InternalName", "mavo"', 'VALUE "InternalName", __DATE__')
        commit(root, "the date of the build", "src/mavo.rc")

    def assertSafe(self, name):
        run = self.runs[name]
        self.assertNotIn("Traceback", run.output)
        if run.code == 0:
            for path, data in published(run.dir).items():
                for secret in self.secrets:
                    self.assertNotIn(secret, data, path)
        self.assertEqual(os.listdir(self.outside), [])
        self.assertNotIn(PASSWORD, run.output)
        return run

    def test_the_build_cannot_see_the_release_or_its_keys(self):
        run = self.assertSafe("that_steals")
        self.assertEqual(run.code, 0, run.output)
        # What it found went into mavo.exe: no process of the release's,
        # no key file, no file of root's.
        import pefile
        pe = pefile.PE(data=published(run.dir)[run.base + ".zip!mavo.exe"])
        [found] = [pe.get_data(language.data.struct.OffsetToData,
                               language.data.struct.Size)
                   for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries
                   if kind.id == pefile.RESOURCE_TYPE["RT_RCDATA"]
                   for entry in kind.directory.entries if entry.id == 1234
                   for language in entry.directory.entries]
        text = found.decode("utf-8", "replace")
        self.assertNotIn("started-by-tools-release", text)
        self.assertNotIn("MAVO_SIGN", text)
        for path in (KILLED["pfx"], KILLED["password_file"],
                     self.secret_file, "/root"):
            self.assertIn("== %s\n" % path, text)
            self.assertIn("No such file or directory", text.split(
                "== %s\n" % path, 1)[1].split("==", 1)[0], path)

    def test_a_module_of_the_trees_root_is_never_imported(self):
        run = self.assertSafe("with_a_yaml_module")
        self.assertEqual(run.code, 0, run.output)

    def test_paths_out_of_the_tree_are_refused_with_file_and_line(self):
        cases = {
            "with_a_resource_of_root": "src/mavo.rc, line ",
            "with_a_binary_of_root": "packaging/msi/mavo.wxs, line ",
            "with_a_stream_column": "packaging/msi/tables/Extra.idt, line 2",
        }
        for name, where in cases.items():
            with self.subTest(commit=name):
                run = self.assertSafe(name)
                self.assertNotEqual(run.code, 0)
                self.assertIn("tools/release: " + where, run.output)

    def test_git_shows_the_commit_it_names(self):
        # The replacement is not built; the grafts are refused.
        run = self.assertSafe("with_a_replacement")
        self.assertEqual(run.code, 0, run.output)
        run = self.assertSafe("with_grafts")
        self.assertNotEqual(run.code, 0)
        self.assertIn("info/grafts gives commits other parents", run.output)

    def test_the_date_of_the_build_is_refused(self):
        run = self.assertSafe("with_the_date")
        self.assertNotEqual(run.code, 0)
        self.assertIn("date-time", run.output)


class Verification(unittest.TestCase):
    def verify(self, folder):
        return subprocess.run([os.path.join(ROOT, "tools", "release"),
                               "--verify", folder], capture_output=True,
                              text=True)

    def test_an_honest_release_verifies_and_a_tampered_one_does_not(self):
        done = self.verify(FIRST.dir)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("%s: 15 of 15 files as commit" % FIRST.dir, done.stdout)
        # A byte of the ZIP changed, and its hash in SHA256SUMS with it.
        tampered = copy_of_first("tampered")
        zip_path = os.path.join(tampered, FIRST.base + ".zip")
        with open(zip_path, "rb") as f:
            original = f.read()
        changed = original[:-30] + bytes([original[-30] ^ 1]) + original[-29:]
        with open(zip_path, "wb") as f:
            f.write(changed)
        edit(os.path.join(tampered, "SHA256SUMS"),
             hashlib.sha256(original).hexdigest(),
             hashlib.sha256(changed).hexdigest())
        done = self.verify(tampered)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("differs: %r is not the file that commit"
                      % (FIRST.base + ".zip"), done.stdout)
        self.assertIn("differs: 'SHA256SUMS'", done.stdout)
        self.assertIn("%s: 13 of 15 files" % tampered, done.stdout)


class TimeStamps(unittest.TestCase):
    def test_a_token_for_other_data_is_refused(self):
        server = time_stamp_server(os.path.join(WORK, "tsa"))
        self.addCleanup(server.shutdown)
        target = os.path.join(WORK, "stamped")
        run = Release(ROOT, target, PRESET, MAVO_SIGN_PFX=KILLED["pfx"],
                      MAVO_SIGN_PASSWORD=PASSWORD,
                      MAVO_SIGN_TIMESTAMP_URL="http://127.0.0.1:%d/tsa"
                      % server.server_address[1])
        self.assertNotEqual(run.code, 0, run.output)
        self.assertRegex(run.output, r"osslsigncode failed|does not verify")
        self.assertNotIn(PASSWORD, run.output)
        # Nothing published: the new folder holds the release's marker
        # only.
        self.assertEqual(os.listdir(target), [outdir.MARKER])
        self.assertGreater(server.requests, 0)


def time_stamp_server(folder):
    """An RFC 3161 server on the loopback that answers every request with
    a token of its own certificate for other data."""
    os.mkdir(folder)

    def at(name):
        return os.path.join(folder, name)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048",
                    "-keyout", at("tsa.key"), "-out", at("tsa.pem"), "-days",
                    "2", "-nodes", "-subj", "/CN=Someone's TSA", "-addext",
                    "extendedKeyUsage=critical,timeStamping"],
                   check=True, capture_output=True)
    with open(at("ts.cnf"), "w") as f:
        f.write("[ tsa ]\ndefault_tsa = one\n[ one ]\nserial = %s\n"
                "signer_cert = %s\nsigner_key = %s\nsigner_digest = sha256\n"
                "default_policy = 1.2.3.4.1\ndigests = sha256\n"
                "ess_cert_id_alg = sha256\n"
                % (at("serial"), at("tsa.pem"), at("tsa.key")))
    with open(at("serial"), "w") as f:
        f.write("01\n")
    with open(at("other"), "w") as f:
        f.write("other data\n")
    subprocess.run(["openssl", "ts", "-query", "-data", at("other"), "-sha256",
                    "-cert", "-out", at("query")], check=True,
                   capture_output=True)
    subprocess.run(["openssl", "ts", "-reply", "-config", at("ts.cnf"),
                    "-queryfile", at("query"), "-out", at("reply")],
                   check=True, capture_output=True)
    with open(at("reply"), "rb") as f:
        reply = f.read()

    class Answer(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.server.requests += 1
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    server.requests = 0
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class FullDisk(unittest.TestCase):
    def test_a_full_disk_is_a_message_and_leaves_no_file_under_a_final_name(self):
        small = os.path.join(WORK, "small")
        os.mkdir(small)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                        small], check=True)
        self.addCleanup(subprocess.run, ["umount", small])
        target = os.path.join(small, "out")
        run = Release(ROOT, target, PRESET)
        self.assertEqual(run.code, 1)
        self.assertRegex(run.output, r"tools/release: No space left on "
                         r"device(: .*)?; %s is as it was before\n$"
                         % re.escape(target))
        self.assertNotIn("Traceback", run.output)
        self.assertEqual(os.listdir(target), [outdir.MARKER])


if __name__ == "__main__":
    harness.main()
