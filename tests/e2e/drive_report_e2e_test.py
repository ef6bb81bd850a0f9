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
import subprocess
import tempfile
import unittest

import harness
import report_model
from harness import BANNER, ENGLISH, GERMAN

harness.private_mounts()
BUILD_DIR = harness.build_dir()
PAGE = harness.PAGE
Drive = harness.Drive


DRIVES = {
    "k": Drive(100 * 1024, "KLEIN"),
    "g": Drive(1610612736, "Größe", filler=256 * PAGE),
    "t": Drive(2199023255552, "100% %s"),
    "f": Drive(64 * 1024, "VOLL", filler=15 * PAGE),
    "h": Drive(800 * PAGE, "HALB", filler=96 * PAGE),
    "share": Drive(10 * 1024 * 1024, filler=256 * PAGE),
}

# Byte counts: total, free for the caller.
FIGURES = {
    "k": (102400, 98304),
    "g": (1610612736, 1609560064),
    "t": (2199023255552, 2199023251456),
    "f": (65536, 0),
    "h": (3276800, 2879488),
    "share": (10485760, 9437184),
}

REPORTS = {
    "k": [
        "Speicherinformationen von Laufwerk K: [KLEIN]:",
        "Insgesamt:  100 KiloByte  (102.400 Bytes)  100,00%",
        "Belegt:       4 KiloByte    (4.096 Bytes)    4,00%",
        "Mavo:        96 KiloByte   (98.304 Bytes)   96,00%",
    ],
    "g": [
        "Speicherinformationen von Laufwerk G: [Größe]:",
        "Insgesamt:  1,50 GigaByte  (1.610.612.736 Bytes)  100,00%",
        "Belegt:     1,00 MegaByte      (1.052.672 Bytes)    0,07%",
        "Mavo:       1,49 GigaByte  (1.609.560.064 Bytes)   99,93%",
    ],
    "t": [
        "Speicherinformationen von Laufwerk T: [100% %s]:",
        "Insgesamt:  2,00 TeraByte  (2.199.023.255.552 Bytes)  100,00%",
        "Belegt:        4 KiloByte              (4.096 Bytes)    0,00%",
        "Mavo:       1,99 TeraByte  (2.199.023.251.456 Bytes)  100,00%",
    ],
    "f": [
        "Speicherinformationen von Laufwerk F: [VOLL]:",
        "Insgesamt:  64 KiloByte  (65.536 Bytes)  100,00%",
        "Belegt:     64 KiloByte  (65.536 Bytes)  100,00%",
        "Mavo:        0 Bytes          (0 Bytes)    0,00%",
    ],
    # 97 of 800 pages used: 12.125 and 87.875 percent, exact ties.
    "h": [
        "Speicherinformationen von Laufwerk H: [HALB]:",
        "Insgesamt:  3,12 MegaByte  (3.276.800 Bytes)  100,00%",
        "Belegt:      388 KiloByte    (397.312 Bytes)   12,13%",
        "Mavo:       2,74 MegaByte  (2.879.488 Bytes)   87,88%",
    ],
    "share": [
        "Speicherinformationen von Laufwerk \\\\SERVER\\SHARE []:",
        "Insgesamt:  10,00 MegaByte  (10.485.760 Bytes)  100,00%",
        "Belegt:      1,00 MegaByte   (1.048.576 Bytes)   10,00%",
        "Mavo:        9,00 MegaByte   (9.437.184 Bytes)   90,00%",
    ],
}

ROOT = None
PREFIX = None


def setUpModule():
    global ROOT, PREFIX
    ROOT = tempfile.mkdtemp(prefix="mavo-drives-")
    for name, drive in DRIVES.items():
        drive.make(os.path.join(ROOT, name))
    letters = {name: os.path.join(ROOT, name) for name in DRIVES
               if name != "share"}
    # A real disk: the folder of the build.
    letters["r"] = os.path.abspath(BUILD_DIR)
    PREFIX = harness.WinePrefix(
        BUILD_DIR, drives=letters,
        shares={("server", "share"): os.path.join(ROOT, "share")})
    PREFIX.start()


def tearDownModule():
    PREFIX.stop()
    for name in DRIVES:
        Drive.remove(os.path.join(ROOT, name))


def expected(name, locale=GERMAN):
    lines = REPORTS[name]
    if locale == ENGLISH:
        lines = lines[:1] + [line[:-7] + line[-7:].replace(",", ".")
                             for line in lines[1:]]
    return (BANNER + "".join(line + "\r\n" for line in lines)).encode("cp1252")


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
        for name in ("k", "g", "t", "f", "h"):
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

    def test_a_pipe_gets_the_same_report(self):
        done = subprocess.run(["wine", PREFIX.mavo, "t:"],
                              env=dict(PREFIX.env, LC_ALL=GERMAN),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=harness.RUN_TIMEOUT)
        self.assertEqual(done.stdout, expected("t"))
        self.assertEqual(done.returncode, 0)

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
