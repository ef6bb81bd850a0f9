"""End-to-end tests of the drive report under Wine, on drives of exact size.

Each drive is a tmpfs of a chosen size, mounted in a private mount
namespace (so that nothing outlives the test) and mapped to a drive letter
or a UNC share, with a label file and filler files that set the used space.
The expected reports are written out in full; only the report of a real
disk, whose free space others change, is checked against figures read when
the test runs.

Usage: drive_report_e2e_test.py BUILD_DIR [unittest arguments]
Runs as root, or where unprivileged user namespaces may mount tmpfs.
"""

import os
import unittest

import harness
import report_model
from drives import DRIVES, FIGURES, REPORTS, expected
from texts import BANNER, ENGLISH

harness.private_mounts()
BUILD_DIR = harness.build_dir()

ROOT = None
PREFIX = None


def setUpModule():
    global ROOT, PREFIX
    # R: is a real disk, the folder of the build.
    ROOT, PREFIX = harness.start_on_drives(
        BUILD_DIR, DRIVES, shares=["share"],
        more={"r": os.path.abspath(BUILD_DIR)})


def tearDownModule():
    harness.stop_on_drives(ROOT, DRIVES, PREFIX)


def disk_figures(path):
    """Total bytes and bytes available to the caller, as statvfs has them."""
    figures = os.statvfs(path)
    return (figures.f_blocks * figures.f_frsize,
            figures.f_bavail * figures.f_frsize)


class DriveReports(unittest.TestCase):
    def test_the_drives_are_as_the_reports_say(self):
        for name in DRIVES:
            with self.subTest(drive=name):
                self.assertEqual(disk_figures(os.path.join(ROOT, name)),
                                 FIGURES[name])

    def test_reports_of_drive_letters(self):
        for name in ("k", "g", "t", "f", "h", "e"):
            with self.subTest(drive=name):
                output, code = PREFIX.run(name + ":")
                self.assertEqual(output, expected(name))
                self.assertEqual(code, 0)

    def test_english_locale_has_decimal_points_in_percentages(self):
        for name in ("g", "h"):
            with self.subTest(drive=name):
                output, code = PREFIX.run(name.upper() + ":", locale=ENGLISH)
                self.assertEqual(output, expected(name, ENGLISH))
                self.assertEqual(code, 0)

    def test_the_same_drive_named_every_way(self):
        inside = os.path.join(ROOT, "h", "sub")
        cases = [
            (["H:"], None),
            (["h:\\sub\\dir"], None),
            (["h:\\..\\..\\sub"], None),
            (["h:"], inside),
            (["x"], inside),
            (["..\\..\\.."], inside),
            ([], inside),
            ([], os.path.join(ROOT, "h")),
        ]
        for args, cwd in cases:
            with self.subTest(args=args, cwd=cwd):
                output, code = PREFIX.run(*args, cwd=cwd)
                self.assertEqual(output, expected("h"))
                self.assertEqual(code, 0)

    def test_a_unc_share(self):
        for args in (["\\\\server\\share\\sub\\dir"], ["\\\\SERVER\\share"],
                     ["\\\\server\\share\\"]):
            with self.subTest(args=args):
                output, code = PREFIX.run(*args)
                self.assertEqual(output, expected("share"))
                self.assertEqual(code, 0)

    def test_a_label_cannot_drive_the_terminal(self):
        # On a console in code page 850 its control characters, and the
        # symbols that 850 writes as control bytes, arrive as "?", and the
        # screen shows the text as it is; a pipe gets every byte.
        lines, code, _ = PREFIX.console_run("mavo.exe e:")
        shown = BANNER.split("\r\n")[:-1] + REPORTS["e"]
        shown[5] = ("Speicherinformationen von Laufwerk E: "
                    "[Rot?[31m??]0;pwned?!?[31m??]:")
        self.assertEqual(lines, shown)
        self.assertEqual(code, 0)
        # What the Windows workflow's helper reads of a console screen of
        # its own is what the terminal shows.
        self.assertEqual(PREFIX.screen_run("mavo.exe e:"), (850, shown, 0))
        output, code = PREFIX.run("e:", pipe=True)
        self.assertEqual(output, expected("e"))
        self.assertIn(b"\x1b[31m\x07", output)
        self.assertEqual(code, 0)

    def test_a_label_cannot_drive_a_console_of_any_code_page(self):
        # EBCDIC writes ESC and BEL as printable bytes, UTF-7 ESC as
        # "+ABs-": judged by what the console decodes, they arrive as "?"
        # too.  EBCDIC has no arrow, bullet or note (its "?" stands for
        # them), UTF-7 has them all.
        for code_page, arrow, symbols in ((37, "?", "??"), (500, "?", "??"),
                                          (875, "?", "??"), (1026, "?", "??"),
                                          (65000, "\u2190", "\u2022\u266a")):
            with self.subTest(code_page=code_page):
                lines, code, _ = PREFIX.console_run("mavo.exe e:",
                                                    code_page=code_page)
                shown = BANNER.split("\r\n")[:-1] + REPORTS["e"]
                shown[5] = ("Speicherinformationen von Laufwerk E: "
                            "[Rot?[31m??]0;pwned?!%s[31m%s]:"
                            % (arrow, symbols))
                self.assertEqual((lines, code), (shown, 0))

    def test_a_serial_line_gets_no_control_byte_of_a_label(self):
        # A terminal behind a serial port, as COM9: mavo has no console
        # there and writes in the ANSI code page (1252), where the bullet
        # is 0x95, a C1 control for an 8-bit terminal.
        output, code = PREFIX.device_run("mavo.exe e:")
        shown = expected("e").replace(
            b"[Rot\x1b[31m\x07\x1b]0;pwned\x07!?[31m\x95?]",
            b"[Rot?[31m??]0;pwned?!?[31m??]")
        self.assertNotEqual(shown, expected("e"))
        self.assertEqual((output, code), (shown, 0))

    def test_a_pipe_gets_the_same_report(self):
        output, code = PREFIX.run("t:", pipe=True)
        self.assertEqual(output, expected("t"))
        self.assertEqual(code, 0)

    def test_a_real_disk_matches_its_own_figures(self):
        # Others may write to this disk meanwhile: a run counts when the
        # figures before and after it agree.
        for attempt in range(20):
            before = disk_figures(BUILD_DIR)
            output, code = PREFIX.run("r:")
            if disk_figures(BUILD_DIR) == before:
                break
        else:
            self.fail("the free space of %s never held still" % BUILD_DIR)
        total, free = before
        report = report_model.report("R:", "", total, free)
        self.assertEqual(output, (BANNER + report).encode("cp1252"))
        self.assertEqual(code, 0)


if __name__ == "__main__":
    harness.main()
