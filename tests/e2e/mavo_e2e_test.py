"""End-to-end tests of mavo.exe under Wine: the help, switch and not-ready
roads, on a real console as well, and standard output that cannot be
written.  Each compares the whole output and the exit code.

Usage: mavo_e2e_test.py BUILD_DIR [unittest arguments]
"""

import fcntl
import os
import re
import subprocess
import unittest

import harness
from drives import PAGE
from texts import BANNER, ENGLISH, GERMAN, HELP, invalid_switch, not_ready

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
        output, code = PREFIX.run("/x", pipe=True)
        self.assertEqual(output, ansi(BANNER + invalid_switch("/X")))
        self.assertEqual(code, 0)


def screen(text):
    """The lines that text leaves on a fresh console."""
    return text.split("\r\n")[:-1]


class RealConsole(unittest.TestCase):
    """mavo.exe in a terminal, where Wine gives it a console of its own
    code page (850 for German, 437 for English) and console modes."""

    def test_help_arrives_through_the_console_code_page(self):
        lines, code, _ = PREFIX.console_run("mavo.exe /?")
        self.assertEqual(lines, screen(BANNER + HELP))
        self.assertEqual(code, 0)

    def test_characters_of_the_code_page_and_others(self):
        # Ø is in code page 850 but not in 437, where the conversion puts
        # in its best fit.
        cases = [(GERMAN, "/Ø"), (ENGLISH, "/O")]
        for locale, shown in cases:
            with self.subTest(locale=locale):
                lines, code, _ = PREFIX.console_run("mavo.exe /ø",
                                                    locale=locale)
                self.assertEqual(lines, screen(BANNER + invalid_switch(shown)))
                self.assertEqual(code, 0)

    def test_a_switch_cannot_drive_a_console_of_any_code_page(self):
        # Echoed in the error line: ESC and BEL arrive as "?", also where
        # the code page writes them as printable bytes (EBCDIC, UTF-7).
        # 875, the Greek EBCDIC, has no umlauts: its "?" stands for them.
        for code_page in (37, 500, 875, 1026, 65000):
            with self.subTest(code_page=code_page):
                lines, code, _ = PREFIX.console_run(
                    'mavo.exe "/\x1b]0;SWITCH\x07!"', code_page=code_page)
                shown = screen(BANNER + invalid_switch("/?]0;SWITCH?!"))
                if code_page == 875:
                    shown = [line.replace("ü", "?") for line in shown]
                self.assertEqual((lines, code), (shown, 0))

    def test_a_serial_line_gets_no_byte_an_8_bit_terminal_reads_as_c1(self):
        # In 1252, "›" is 0x9B, which an 8-bit terminal reads as CSI; a
        # file gets it, a serial line "?".
        output, code = PREFIX.device_run("mavo.exe /\u203ax")
        self.assertEqual((output, code),
                         (ansi(BANNER + invalid_switch("/?x")), 0))
        output, code = PREFIX.launch("mavo.exe /\u203ax")
        self.assertEqual((output, code),
                         (ansi(BANNER + invalid_switch("/\u203ax")), 0))

    def test_processed_output_and_input_are_set_and_nothing_else(self):
        cases = [
            ((0x0, 0x0), (0x1, 0x1)),
            ((0x2, 0x1F6), (0x3, 0x1F7)),
            ((0x6, 0x1F7), (0x7, 0x1F7)),
            ((0x3, 0x1F7), (0x3, 0x1F7)),
        ]
        for before, after in cases:
            with self.subTest(modes=before):
                lines, code, left = PREFIX.console_run("mavo.exe /?",
                                                       modes=before)
                self.assertEqual(lines, screen(BANNER + HELP))
                self.assertEqual(code, 0)
                self.assertEqual(left, after)


class Libraries(unittest.TestCase):
    def test_user32_comes_from_the_system_folder_only(self):
        # Wine's relay trace shows every call into its libraries, with its
        # arguments, each line headed by process and thread.
        done = subprocess.run(
            ["wine", PREFIX.mavo, "/x"],
            env=dict(PREFIX.env, LC_ALL=GERMAN, WINEDEBUG="+pid,+relay"),
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=harness.RUN_TIMEOUT)
        self.assertEqual(done.stdout, ansi(BANNER + invalid_switch("/X")))
        self.assertEqual(done.returncode, 0)
        trace = done.stderr.decode("utf-8", "replace")
        beeps = re.findall(r"^(\w+):\w+:Call user32\.MessageBeep\(00000000\)",
                           trace, re.M)
        self.assertEqual(len(beeps), 1)
        loads = re.findall(r"^%s:\w+:Call KERNEL32\.(LoadLibrary\w*)\(\w+ "
                           r"L\"user32\.dll\"(.*)\) ret=" % beeps[0],
                           trace, re.M | re.I)
        # LOAD_LIBRARY_SEARCH_SYSTEM32
        self.assertEqual(loads, [("LoadLibraryExW", ",00000000,00000800")])


class BrokenOutput(unittest.TestCase):
    """Output that cannot be written ends the run by itself with exit code
    1: never 0, never a crash code."""

    def run_mavo(self, args, **streams):
        done = subprocess.run(["wine", PREFIX.mavo, *args],
                              env=dict(PREFIX.env, LC_ALL=GERMAN),
                              stdin=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL,
                              timeout=harness.RUN_TIMEOUT, **streams)
        return done.returncode

    def test_a_full_device(self):
        for args in (["/?"], ["/x"], ["q:"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                self.assertEqual(self.run_mavo(args, stdout=full), 1)

    def test_a_closed_standard_output(self):
        for args in (["/?"], ["q:"]):
            with self.subTest(args=args):
                self.assertEqual(
                    self.run_mavo(args, preexec_fn=lambda: os.close(1)), 1)

    def pipe(self):
        """A pipe that holds one page, so that a writer waits for its
        reader."""
        read, write = os.pipe()
        fcntl.fcntl(write, fcntl.F_SETPIPE_SZ, PAGE)
        return read, write

    def test_a_reader_that_leaves_after_the_first_bytes(self):
        read, write = self.pipe()
        # More than a page of output: the help and a long error line.
        program = subprocess.Popen(
            ["wine", PREFIX.mavo, "/" + "x" * 20000],
            env=dict(PREFIX.env, LC_ALL=GERMAN), stdin=subprocess.DEVNULL,
            stdout=write, stderr=subprocess.DEVNULL)
        os.close(write)
        first = os.read(read, 10)
        os.close(read)
        self.assertEqual(first, ansi(BANNER)[:10])
        self.assertEqual(program.wait(timeout=harness.RUN_TIMEOUT), 1)

    def test_a_reader_that_is_gone(self):
        read, write = self.pipe()
        os.close(read)
        try:
            self.assertEqual(self.run_mavo(["/?"], stdout=write), 1)
        finally:
            os.close(write)


if __name__ == "__main__":
    harness.main()
