"""End-to-end tests of command lines that no user should be able to break
mavo.exe with.  Each exact command line (passed by a launcher, as no shell
would build them) must end on one of the four roads with the whole output
as expected and exit code 0.

The current directory lies on drive H:, a tmpfs of exact size, so the
report road has a known output too.

Usage: hostile_input_e2e_test.py BUILD_DIR [unittest arguments]
Runs as root, or where unprivileged user namespaces may mount tmpfs.
"""

import os
import tempfile
import unittest

import harness
from drives import DRIVES, expected
from harness import BANNER, HELP, Drive, invalid_switch, not_ready

harness.private_mounts()
BUILD_DIR = harness.build_dir()

# The longest command line Windows takes, without its terminating NUL.
LONGEST = 32766

REPORT = "report"
ROOT = None
PREFIX = None


def setUpModule():
    global ROOT, PREFIX
    ROOT = tempfile.mkdtemp(prefix="mavo-drives-")
    DRIVES["h"].make(os.path.join(ROOT, "h"))
    PREFIX = harness.WinePrefix(BUILD_DIR, drives={"h": os.path.join(ROOT, "h")})
    PREFIX.start()


def tearDownModule():
    PREFIX.stop()
    Drive.remove(os.path.join(ROOT, "h"))


def program(arguments):
    return "mavo.exe " + arguments


# The command line after the program name, and what follows the banner:
# REPORT for the report of H:, else the text (in characters of code page
# 1252, as Wine's conversion leaves them).
CASES = [
    # Format directives are data, in a switch and in a path.
    ("/%s", invalid_switch("/%s")),
    ("/%d %s", invalid_switch("/%d")),
    ("/%%", invalid_switch("/%%")),
    ("/%n%n%n%n%n%n", invalid_switch("/%n%n%n%n%n%n")),
    ("/%1.2f%%", invalid_switch("/%1.2f%%")),
    ("%s", REPORT),
    ("%s%n%d:\\x", REPORT),
    ("\\\\%s\\%n\\x", not_ready("\\\\%S\\%N")),
    # Switch characters alone and repeated.
    ("/", invalid_switch("/")),
    ("//", invalid_switch("/")),
    ("/ / /", invalid_switch("/")),
    ("/" * 5000, invalid_switch("/")),
    ("h:/", invalid_switch("/")),
    # Quoted spans, blanks and empty quotes.
    ('"h: /h"', HELP),
    ('"   h:   "', REPORT),
    ('"" "" ""', REPORT),
    ('h:""', REPORT),
    ('"/"x', invalid_switch("/X")),
    ('"/ "', invalid_switch("/")),
    ('"h:\\sub dir\\x"', REPORT),
    ('"h:', REPORT),
    ('"', REPORT),
    # Separators inside one argument.
    ("h:|/x", invalid_switch("/X")),
    ('"a|b|/?"', HELP),
    ("|||", REPORT),
    ("| /h |", HELP),
    # Control characters: separators outside quotes, trimmed at the ends
    # of a token, kept inside it.
    ("\x01/x\x1f", invalid_switch("/X")),
    ("/x\ty", invalid_switch("/X")),
    ('"\x07/h"', HELP),
    ('"/x\x07y"', invalid_switch("/X\x07y")),
    ("/\x7f", invalid_switch("/\x7f")),
    # Characters beyond ASCII, beyond Latin-1 and beyond the BMP.
    ("/ä", invalid_switch("/Ä")),
    ("/\u00a0", invalid_switch("/\u00a0")),
    ("/ą", invalid_switch("/A")),
    ("/ж", invalid_switch("/?")),
    ("/\U0001F600", invalid_switch("/??")),
    ("/\ud800", invalid_switch("/?")),
    # A drive letter beyond ASCII: Ж: has no drive behind it.
    ("\u0436:\\x", not_ready("?:")),
    # Paths that climb above the root, and other drives.
    ("h:\\..\\..\\..\\sub", REPORT),
    ("..\\..\\..\\..", REPORT),
    ("q: h:", not_ready("Q:")),
    # No dialog and no wait for a server that does not exist: the run's
    # timeout guards against a hang.
    ("\\\\nosuchserver\\share\\x", not_ready("\\\\NOSUCHSERVER\\SHARE")),
    ("\\\\nosuchserver", not_ready("\\\\NOSUCHSERVER")),
    # Many arguments.
    ("h: " * 5000, REPORT),
]


class HostileInput(unittest.TestCase):
    def check(self, command_line, after_banner):
        output, code = PREFIX.launch(command_line,
                                     cwd=os.path.join(ROOT, "h"))
        if after_banner == REPORT:
            want = expected("h")
        else:
            want = (BANNER + after_banner).encode("cp1252")
        self.assertEqual(output, want)
        self.assertEqual(code, 0)

    def test_command_lines(self):
        for arguments, after_banner in CASES:
            with self.subTest(arguments=arguments[:60]):
                self.check(program(arguments), after_banner)

    def test_the_longest_command_lines(self):
        switch = "/" + "x" * (LONGEST - len(program("/")))
        self.check(program(switch), invalid_switch("/X" + switch[2:]))
        path = "h:\\" + "a\\" * ((LONGEST - len(program("h:\\"))) // 2)
        self.check(program(path), REPORT)


if __name__ == "__main__":
    harness.main()
