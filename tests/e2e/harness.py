"""Runs mavo.exe under Wine in a prefix of its own, in a temporary folder:
the Wine machinery of the end-to-end tests, whose expectations are in
tests/expected.

The prefix gets the drives a test asks for (a letter or a UNC share mapped
to a directory) before its services start: Wine reads volume labels once,
when its mount manager starts.  The services are started detached, so that
no service started by the program's first volume query inherits the pipe
through which a test reads the output.
"""

import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import tty
import unittest

from texts import GERMAN

# Each run must end long before this; it only guards against a hang.
RUN_TIMEOUT = 120

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))


def wine_environment():
    """Wine's environment, as tools/wine.env writes it once."""
    with open(os.path.join(ROOT, "tools", "wine.env")) as f:
        return dict(line.strip().split("=", 1) for line in f
                    if line.strip() and not line.startswith("#"))


def private_mounts():
    """Runs this script again in a private mount namespace, where it may
    mount drives that vanish with it: as root, or mapped to root in a user
    namespace."""
    mark = "MAVO_E2E_PRIVATE_MOUNTS"
    if os.environ.get(mark) == "1":
        return
    command = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    env = dict(os.environ, **{mark: "1"})
    os.execvpe(command[0], command + [sys.executable] + sys.argv, env)


def mount(drive, path):
    """A Drive of the expectations (drives.py) as a tmpfs at path: its size,
    its label file, its filler and the folders sub\\dir."""
    os.makedirs(path)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % drive.size,
                    "tmpfs", path], check=True)
    if drive.label is not None:
        with open(os.path.join(path, ".windows-label"), "w",
                  encoding="utf-8") as f:
            f.write(drive.label)
    if drive.filler:
        with open(os.path.join(path, "filler"), "wb") as f:
            f.write(bytes(drive.filler))
    os.makedirs(os.path.join(path, "sub", "dir"))


def unmount(path):
    subprocess.run(["umount", path])


def start_on_drives(build_dir, drives, shares=(), more=None):
    """The module set-up of the tests on drives of exact size: each Drive
    of drives mounted in a new folder, under its name, and mapped to the
    letter of its name or, for a name in shares, to the UNC share of that
    name on the server "server"; more maps further letters to folders.
    Returns the folder of the drives and the started prefix."""
    root = tempfile.mkdtemp(prefix="mavo-drives-")
    for name, drive in drives.items():
        mount(drive, os.path.join(root, name))
    letters = {name: os.path.join(root, name) for name in drives
               if name not in shares}
    letters.update(more or {})
    prefix = WinePrefix(build_dir, drives=letters, shares={
        ("server", name): os.path.join(root, name) for name in shares})
    prefix.start()
    return root, prefix


def stop_on_drives(root, drives, prefix):
    prefix.stop()
    for name in drives:
        unmount(os.path.join(root, name))


def windows_path(unix_path):
    """The path of a Unix file on Wine's drive Z:, which maps /."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class WinePrefix:
    def __init__(self, build_dir, drives=None, shares=None):
        """drives maps letters ("d") and shares maps (server, share) pairs to
        the directories behind them."""
        build_dir = os.path.abspath(build_dir)
        self.mavo = os.path.join(build_dir, "mavo.exe")
        self.launcher = os.path.join(build_dir, "mavo_launch.exe")
        self.drives = drives or {}
        self.shares = shares or {}
        self.dir = tempfile.mkdtemp(prefix="mavo-e2e-")
        self.path = os.path.join(self.dir, "prefix")
        self.env = dict(os.environ)
        for name in ("LC_ALL", "LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update(WINEPREFIX=self.path, **wine_environment())
        self.consoles = 0

    def _quiet(self, *command):
        # The services decode the label files in the character set of
        # their locale, which must exist on the machine: C.UTF-8 does.
        env = dict(self.env, LC_ALL="C.UTF-8")
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=600)

    def start(self):
        self._quiet("wineboot", "--init")
        self._quiet("wineserver", "-w")
        devices = os.path.join(self.path, "dosdevices")
        for letter, target in self.drives.items():
            os.symlink(target, os.path.join(devices, letter.lower() + ":"))
        for (server, share), target in self.shares.items():
            folder = os.path.join(devices, "unc", server)
            os.makedirs(folder, exist_ok=True)
            os.symlink(target, os.path.join(folder, share))
        # A mount manager that started before the drives were linked
        # knows none of their labels, and the reports show "[]".  A CI run
        # once got such a prefix, so the services start afresh (ending any
        # server that runs already) until the mount manager knows them.
        for _ in range(3):
            self._quiet("wineserver", "-k")
            self._quiet("wineserver", "-p")
            self._quiet("wine", "wineboot")
            unknown = self._unknown_labels()
            if not unknown:
                return
        # No tearDown follows a failed set-up: the server must not outlive
        # it.
        self.stop()
        raise AssertionError("Wine's mount manager knows no label of the "
                             "drives %s" % ", ".join(unknown))

    def _unknown_labels(self):
        """The drives with a label file whose label Wine's mount manager
        does not know: cmd's vol names no label for them."""
        unknown = []
        for letter, target in sorted(self.drives.items()):
            if not os.path.exists(os.path.join(target, ".windows-label")):
                continue
            said, _ = self._run(["wine", "cmd", "/c", "vol", letter + ":"],
                                None, "C.UTF-8", False)
            if not said.startswith(b"Volume in drive %s is " % letter.encode()):
                unknown.append(letter.upper() + ":")
        return unknown

    def stop(self):
        self._quiet("wineserver", "-k")
        # Debian's Wine keeps the server's socket in a folder of TMPDIR
        # that the prefix names; it would outlive the prefix.
        try:
            with open(os.path.join(self.path, "wineserver")) as f:
                sockets = f.read().strip()
        except OSError:
            sockets = ""
        if re.fullmatch(r"wine-\w+", sockets):
            shutil.rmtree(os.path.join(os.environ.get("TMPDIR") or "/tmp",
                                       sockets), ignore_errors=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.dir, name)

    def _run(self, command, cwd, locale, pipe):
        options = dict(cwd=cwd, env=dict(self.env, LC_ALL=locale),
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=RUN_TIMEOUT)
        if pipe:
            done = subprocess.run(command, stdout=subprocess.PIPE, **options)
            return done.stdout, done.returncode
        with tempfile.TemporaryFile(dir=self.dir) as out:
            done = subprocess.run(command, stdout=out, **options)
            out.seek(0)
            return out.read(), done.returncode

    def run(self, *args, cwd=None, locale=GERMAN, pipe=False):
        """Runs mavo.exe with args as Wine passes them; returns the bytes of
        standard output (a file, or with pipe a pipe) and the exit code."""
        return self._run(["wine", self.mavo, *args], cwd, locale, pipe)

    def _command_line_file(self, command_line):
        path = self.file("command-line")
        with open(path, "wb") as f:
            f.write(command_line.encode("utf-16-le", "surrogatepass"))
        return windows_path(path)

    def launch(self, command_line, cwd=None, locale=GERMAN):
        """Runs mavo.exe with exactly this command line, any UTF-16 code
        units (lone surrogates as in Python's surrogatepass)."""
        return self._run(["wine", self.launcher,
                          self._command_line_file(command_line)],
                         cwd, locale, False)

    def device_run(self, command_line, cwd=None, locale=GERMAN):
        """Runs mavo.exe with this command line, its standard output a
        serial port, COM9, behind which a pseudo-terminal stands, as a
        terminal on a serial line; returns the bytes that reached it and
        the exit code."""
        master, slave = pty.openpty()
        try:
            # Every byte as it is: no line-end translation of the tty's.
            tty.setraw(slave)
            port = os.path.join(self.path, "dosdevices", "com9")
            if os.path.lexists(port):
                os.remove(port)
            os.symlink(os.ttyname(slave), port)
            run = subprocess.Popen(
                ["wine", self.launcher, self._command_line_file(command_line),
                 "\\\\.\\COM9"], cwd=cwd, env=dict(self.env, LC_ALL=locale),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            received = bytearray()
            deadline = time.monotonic() + RUN_TIMEOUT
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.2)
                if ready:
                    received += os.read(master, 65536)
                elif run.poll() is not None:
                    break
            return bytes(received), run.wait(timeout=RUN_TIMEOUT)
        finally:
            os.close(master)
            os.close(slave)

    def console_run(self, command_line, modes=None, locale=GERMAN,
                    code_page=None):
        """Runs mavo.exe with this command line on a real console: in a
        terminal of tmux, where Wine gives it a console, of the code page
        given (as chcp sets it) or of the locale's.  Returns the lines on
        the screen up to the exit code, the exit code and, with modes
        (output and input mode to set first), the modes mavo left."""
        launch = ["wine", self.launcher, self._command_line_file(command_line)]
        if code_page:
            launch.append(str(code_page))
        if modes:
            result = self.file("modes")
            launch += ["%x" % modes[0], "%x" % modes[1], windows_path(result)]
        lines, code = self._in_terminal(launch, locale)
        left = None
        if modes:
            with open(result) as f:
                left = tuple(int(word, 16) for word in f.read().split())
        return lines, code, left

    def screen_run(self, command_line, locale=GERMAN):
        """Runs mavo.exe with this command line through mavo_screen.exe, on
        a console screen buffer of its own in a terminal; returns the code
        page and the lines that the helper read back, and the exit code."""
        out = self.file("screen")
        launch = ["wine", os.path.join(os.path.dirname(self.mavo),
                                       "mavo_screen.exe"), command_line]
        terminal, code = self._in_terminal(launch, locale, out)
        with open(out, encoding="utf-8") as f:
            lines = f.read().split("\n")[:-1]
        if terminal or not lines[:1] or not lines[0].startswith("code page "):
            raise AssertionError("mavo_screen.exe: %r on the terminal, %r"
                                 % (terminal, lines))
        return int(lines[0].split()[-1]), lines[1:], code

    def _in_terminal(self, launch, locale, out=None):
        """Runs a command in a terminal of tmux (its standard output into
        the file out, when given); returns the lines on the screen up to
        its exit code, and the exit code."""
        env = {name: self.env[name] for name in
               ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "PATH")}
        # A terminal in UTF-8 shows what the console holds; Linux has the
        # locale in a folder of the test's own.
        env.update(LC_ALL=locale, LOCPATH=self._locales(locale))
        shell = "env -i %s %s%s; echo EXIT=$?; sleep 600" % (
            " ".join(shlex.quote("%s=%s" % item) for item in env.items()),
            " ".join(shlex.quote(word) for word in launch),
            " >" + shlex.quote(out) if out else "")
        # A server of its own for every run: one just killed may still
        # hold its socket.
        self.consoles += 1
        tmux = ["tmux", "-S", self.file("tmux-%d" % self.consoles), "-f",
                "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-x", "120", "-y", "50",
                               shell], check=True, env=self.env,
                       stdin=subprocess.DEVNULL, timeout=60)
        try:
            deadline = time.monotonic() + RUN_TIMEOUT
            while True:
                screen = subprocess.run(
                    tmux + ["capture-pane", "-p", "-J"], check=True,
                    capture_output=True, text=True, timeout=60).stdout
                found = re.search(r"^EXIT=(\d+)$", screen, re.M)
                if found or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)
        if not found:
            raise AssertionError("no exit code on the screen:\n" + screen)
        return screen[:found.start()].split("\n")[:-1], int(found.group(1))

    def _locales(self, locale):
        folder = self.file("locales")
        if not os.path.isdir(os.path.join(folder, locale)):
            os.makedirs(folder, exist_ok=True)
            name, charmap = locale.split(".")
            subprocess.run(["localedef", "-i", name, "-f", charmap,
                            os.path.join(folder, locale)],
                           check=True, capture_output=True)
        return folder


def build_dir():
    """The build folder named by the first argument, which is taken off the
    arguments for unittest."""
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest arguments]" % sys.argv[0])
    return sys.argv.pop(1)


def main():
    """unittest's main, but a skipped test fails the run."""
    result = unittest.main(exit=False, verbosity=2).result
    if result.skipped:
        print("%d tests were skipped: that counts as failure"
              % len(result.skipped))
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)
