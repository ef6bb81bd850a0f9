"""Runs mavo.exe under Wine in a prefix of its own, in a temporary folder.

The prefix gets the drives a test asks for (a letter or a UNC share mapped
to a directory) before its services start: Wine reads volume labels once,
when its mount manager starts.  The services are started detached, so that
no service started by the program's first volume query inherits the pipe
through which a test reads the output.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# The banner block and the help screen, as the program writes them.
BANNER = (
    "\r\n"
    "mavo.exe V1.12 (Win64)\r\n"
    "    Copyright (C) die Mavo-Entwickler 2025-2026\r\n"
    "    E-Mail: mavo@example.org, Internet: https://example.org/mavo\r\n"
    "\r\n"
)

HELP = (
    "Dieses Programm zeigt Speicherinformationen eines Laufwerks an.\r\n"
    "\r\n"
    "Syntax: mavo.exe [Laufwerk] [/?|/H]\r\n"
    "\r\n"
    "Laufwerk    =  Zu überprüfendes Laufwerk.\r\n"
    "/? oder /H  =  Zeigt diese Hilfe.\r\n"
    "\r\n"
    "Beispiel: mavo.exe d:\r\n"
    "\r\n"
)

GERMAN = "de_DE.UTF-8"
ENGLISH = "en_US.UTF-8"

# Each run must end long before this; it only guards against a hang.
RUN_TIMEOUT = 120


def invalid_switch(switch):
    return HELP + 'Der Parameter "%s" existiert nicht!\r\n' % switch


def not_ready(drive):
    return "Das Laufwerk %s ist nicht betriebsbereit!\r\n" % drive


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
        self.env.update(WINEPREFIX=self.path, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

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
        self._quiet("wineserver", "-p")
        self._quiet("wine", "wineboot")

    def stop(self):
        self._quiet("wineserver", "-k")
        shutil.rmtree(self.dir, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.dir, name)

    def _run(self, command, cwd, locale, stdout):
        env = dict(self.env, LC_ALL=locale)
        if stdout is None:
            with tempfile.TemporaryFile(dir=self.dir) as out:
                done = subprocess.run(command, cwd=cwd, env=env,
                                      stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.DEVNULL,
                                      timeout=RUN_TIMEOUT)
                out.seek(0)
                return out.read(), done.returncode
        done = subprocess.run(command, cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT)
        return None, done.returncode

    def run(self, *args, cwd=None, locale=GERMAN, stdout=None):
        """Runs mavo.exe with args as Wine passes them; returns the bytes of
        standard output (a file unless stdout says otherwise) and the exit
        code."""
        return self._run(["wine", self.mavo, *args], cwd, locale, stdout)

    def launch(self, command_line, cwd=None, locale=GERMAN, stdout=None):
        """Runs mavo.exe with exactly this command line, any UTF-16 code
        units (lone surrogates as in Python's surrogatepass)."""
        path = self.file("command-line")
        with open(path, "wb") as f:
            f.write(command_line.encode("utf-16-le", "surrogatepass"))
        return self._run(["wine", self.launcher, windows_path(path)], cwd,
                         locale, stdout)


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
