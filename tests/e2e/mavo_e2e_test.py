"""End-to-end tests of mavo.exe under Wine: the help, switch and not-ready
roads, each compared in full with its exit code.

Usage: mavo_e2e_test.py BUILD_DIR [unittest arguments]
"""

import subprocess
import unittest

import harness
from harness import BANNER, ENGLISH, GERMAN, HELP, invalid_switch, not_ready

BUILD_DIR = harness.build_dir()
PREFIX = None


def setUpModule():
    global PREFIX
    PREFIX = harness.WinePrefix(BUILD_DIR)
    PREFIX.start()


def tearDownModule():
    PREFIX.stop()


def ansi(text):
    """The bytes Windows writes to a file or pipe under a German or English
    user locale: code page 1252."""
    return text.encode("cp1252")


class Roads(unittest.TestCase):
    def check(self, args, after_banner, locale=GERMAN):
        output, code = PREFIX.run(*args, locale=locale)
        self.assertEqual(output, ansi(BANNER + after_banner), args)
        self.assertEqual(code, 0, args)

    def test_help(self):
        for args in (["/?"], ["/h"], ["/H"], ["d:", "/?"], ["/?", "d:"],
                     ["q:", "/h"], ["/?", "/x"], ["d:", "/h/x"]):
            with self.subTest(args=args):
                self.check(args, HELP)

    def test_help_in_english_locale(self):
        self.check(["/?"], HELP, locale=ENGLISH)

    def test_unrecognised_switch(self):
        cases = [
            (["/x"], "/X"),
            (["/help"], "/Help"),
            (["/x", "/?"], "/X"),
            (["d:/x"], "/X"),
        ]
        for args, switch in cases:
            with self.subTest(args=args):
                self.check(args, invalid_switch(switch))

    def test_drive_not_ready(self):
        cases = [
            (["q:"], "Q:"),
            (["Q:\\any\\path"], "Q:"),
            (["\\\\nowhere\\share\\dir"], "\\\\NOWHERE\\SHARE"),
            (["\\\\nowhere\\share"], "\\\\NOWHERE\\SHARE"),
        ]
        for args, drive in cases:
            with self.subTest(args=args):
                self.check(args, not_ready(drive))

    def test_pipe_gets_the_same_bytes(self):
        done = subprocess.run(["wine", PREFIX.mavo, "/x"],
                              env=dict(PREFIX.env, LC_ALL=GERMAN),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=harness.RUN_TIMEOUT)
        self.assertEqual(done.stdout, ansi(BANNER + invalid_switch("/X")))
        self.assertEqual(done.returncode, 0)


if __name__ == "__main__":
    harness.main()
