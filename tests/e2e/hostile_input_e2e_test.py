"""End-to-end tests of command lines that no user should be able to break
mavo.exe with.  Each exact command line (passed by a launcher, as no shell
would build them) must end on one of the four roads with the whole output
as expected and exit code 0.

The table is in hostile_cases.py.

Usage: hostile_input_e2e_test.py BUILD_DIR [unittest arguments]
Runs as root, or where unprivileged user namespaces may mount tmpfs.
"""

import os
import unittest

import harness
from drives import DRIVES, expected
from texts import BANNER, invalid_switch
from hostile_cases import CASES, LONGEST, REPORT, program

harness.private_mounts()
BUILD_DIR = harness.build_dir()

ROOT = None
PREFIX = None


# The current directory's drive.
ON = {"h": DRIVES["h"]}


def setUpModule():
    global ROOT, PREFIX
    ROOT, PREFIX = harness.start_on_drives(BUILD_DIR, ON)


def tearDownModule():
    harness.stop_on_drives(ROOT, ON, PREFIX)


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
