"""The user guide, packaging/LIESMICH.txt, matched to the program: every
example of it that runs under Wine is run, and the guide must show what it
printed; and its form: UTF-8 with a byte order mark, CR LF, wrapped as
tools/wrap-guide wraps it, contents that match the headings.

An example is a block of lines indented by four blanks.  One that begins
with a prompt ("C:\\> mavo ...") shows the command and what it prints,
or all of it after the banner block (and the help, for a switch); one
whose prompt is another command of cmd ("C:\\> for ...") runs in Wine's
cmd and shows all it prints.  One that begins with "@echo off" is a
batch file, which Wine's cmd runs, and the next block shows what it
prints.  What runs only on Windows carries the guide's marker [Doku].  The program is
the build's mavo.exe, which the release test finds equal to the
release's.  The drives are those the guide names: D: "Daten" (16 GiB,
200 MiB used), E: "Fotos" (81.920.000 bytes, half used plus a little),
the share \\\\server\\freigabe (10 MiB, 1 MiB used); Q: is no drive.  The
free-space scripts run on Q: as well, the road of a drive that is not
ready.

Usage: guide_e2e_test.py BUILD_DIR [unittest arguments]
Runs as root, or where unprivileged user namespaces may mount tmpfs.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from drives import PAGE, Drive
from texts import BANNER, GERMAN, HELP

harness.private_mounts()
BUILD_DIR = harness.build_dir()
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
GUIDE = os.path.join(ROOT, "packaging", "LIESMICH.txt")

# Each drive's used space is its filler and the page of its label file.
DRIVES = {
    "d": Drive(16 * 1024 ** 3, "Daten", filler=200 * 1024 * 1024 - PAGE),
    "e": Drive(81920000, "Fotos", filler=41062400 - PAGE),
    "freigabe": Drive(10 * 1024 * 1024, filler=256 * PAGE),
}

MOUNTS = PREFIX = None


def setUpModule():
    global MOUNTS, PREFIX
    MOUNTS, PREFIX = harness.start_on_drives(BUILD_DIR, DRIVES,
                                             shares=["freigabe"])


def tearDownModule():
    harness.stop_on_drives(MOUNTS, DRIVES, PREFIX)


def guide_bytes():
    with open(GUIDE, "rb") as f:
        return f.read()


def guide_lines():
    return guide_bytes()[3:].decode("utf-8").split("\r\n")


def blocks(lines):
    """The examples: runs of lines indented by four blanks after an empty
    line, with the empty lines between them, by the number of their first
    line.  (Lines indented so that follow a line of a list.)"""
    found, at = [], 0
    while at < len(lines):
        if lines[at].startswith("    ") and at > 0 and not lines[at - 1]:
            end = at
            while end < len(lines) and (lines[end].startswith("    ") or (
                    not lines[end] and end + 1 < len(lines)
                    and lines[end + 1].startswith("    "))):
                end += 1
            found.append((at + 1, [line[4:] for line in lines[at:end]]))
            at = end
        else:
            at += 1
    return found


def output_lines(data):
    """What a program printed, line by line, without the end of the last;
    a byte that is no character of code page 1252 shows as its escape."""
    text = data.decode("cp1252", "backslashreplace")
    return text[:-2].split("\r\n") if text.endswith("\r\n") else \
        text.split("\r\n")


def batch_folder():
    """The folder in the prefix where cmd runs, with mavo.exe."""
    folder = PREFIX.file("batch")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        shutil.copy(os.path.join(BUILD_DIR, "mavo.exe"), folder)
    return folder


class Examples(unittest.TestCase):
    def test_every_command_shows_what_mavo_prints(self):
        runs = [(number, block) for number, block in blocks(guide_lines())
                if block[0].startswith("C:\\> mavo ")]
        # The parser finds the examples: the guide has five.
        self.assertGreaterEqual(len(runs), 5)
        for number, block in runs:
            with self.subTest(line=number, command=block[0]):
                command = "mavo.exe " + block[0][len("C:\\> mavo "):]
                output, code = PREFIX.launch(command, locale=GERMAN)
                printed = output_lines(output)
                shown = block[1:]
                # What the guide leaves out above the lines it shows: the
                # banner block, and for a switch the help.
                above = [] if shown[0] == "" else BANNER.split("\r\n")[:-1]
                if block[0].startswith("C:\\> mavo /"):
                    above += HELP.split("\r\n")[:-1]
                self.assertEqual(printed, above + shown)
                self.assertEqual(code, 0)

    def test_every_other_command_of_cmd_prints_what_the_guide_shows(self):
        runs = [(number, block) for number, block in blocks(guide_lines())
                if block[0].startswith("C:\\> ")
                and not block[0].startswith("C:\\> mavo ")]
        # The for loop over several drives.
        self.assertGreaterEqual(len(runs), 1)
        for number, block in runs:
            with self.subTest(line=number, command=block[0]):
                printed, code = self.run_cmd(["/c", block[0][len("C:\\> "):]])
                self.assertEqual([""] + printed, block[1:])
                self.assertEqual(code, 0)

    def run_cmd(self, arguments):
        """The lines that Wine's cmd prints with these arguments, beside
        mavo.exe, without the empty lines before, and its exit code;
        nothing may go to standard error."""
        folder = batch_folder()
        done = subprocess.run(
            ["wine", "cmd"] + arguments,
            cwd=folder, env=dict(PREFIX.env, LC_ALL=GERMAN),
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=harness.RUN_TIMEOUT)
        printed = output_lines(done.stdout)
        while printed and not printed[0]:
            printed.pop(0)
        self.assertEqual(done.stderr.decode("cp1252", "replace").strip(), "")
        return printed, done.returncode

    def run_batch(self, name, batch):
        """The lines a batch file prints in Wine's cmd, and its exit
        code."""
        path = os.path.join(batch_folder(), name + ".bat")
        with open(path, "wb") as f:
            f.write("\r\n".join(batch + [""]).encode("cp1252"))
        return self.run_cmd(["/c", harness.windows_path(path)])

    def batch_files(self):
        found = blocks(guide_lines())
        return [(number, block, found[n + 1][1])
                for n, (number, block) in enumerate(found)
                if block[0] == "@echo off"]

    def test_every_batch_file_prints_what_the_guide_shows(self):
        runs = self.batch_files()
        self.assertGreaterEqual(len(runs), 4)  # and four batch files
        for number, batch, shown in runs:
            with self.subTest(line=number):
                printed, _ = self.run_batch("example%d" % number, batch)
                self.assertEqual(printed, shown)

    def test_the_free_space_scripts_on_a_drive_that_is_not_ready(self):
        # The same scripts, asking a drive that is none: they say so, as
        # the guide does, and fail.
        runs = [run for run in self.batch_files()
                if any("FREI" in line for line in run[1])]
        self.assertEqual(len(runs), 2)  # the number, and the comparison
        for number, batch, _ in runs:
            with self.subTest(line=number):
                asking_q = [line.replace("mavo d:", "mavo q:")
                            for line in batch]
                self.assertNotEqual(asking_q, batch)
                printed, code = self.run_batch("not-ready%d" % number,
                                               asking_q)
                self.assertEqual((printed, code), (["D: ist nicht bereit."], 1))
        self.assertIn("„D: ist nicht bereit.“", " ".join(guide_lines()))


class Form(unittest.TestCase):
    def test_utf8_with_byte_order_mark_and_windows_line_ends(self):
        data = guide_bytes()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        text = data[3:].decode("utf-8")
        self.assertNotIn("\n", text.replace("\r\n", ""))
        self.assertNotIn("\r", text.replace("\r\n", ""))
        self.assertTrue(text.endswith("\r\n"))

    def test_wrapped_uniformly_at_76_characters(self):
        for number, line in enumerate(guide_lines(), 1):
            with self.subTest(line=number):
                self.assertLessEqual(len(line), 76)
                self.assertEqual(line, line.rstrip())
                self.assertNotIn("\t", line)
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "LIESMICH.txt")
            shutil.copy(GUIDE, copy)
            subprocess.run([os.path.join(ROOT, "tools", "wrap-guide"), copy],
                           check=True)
            with open(copy, "rb") as f:
                self.assertEqual(f.read(), guide_bytes(),
                                 "run tools/wrap-guide")

    def test_the_contents_name_every_section(self):
        text = "\r\n".join(guide_lines())
        contents = re.findall(r"^ +(\d+)\. ([^\r\n]+)",
                              text.split("\r\n\r\n\r\n", 1)[0], re.M)
        headings = re.findall(r"^(\d+)\. ([^\r\n]+)\r\n(-+)\r\n", text, re.M)
        self.assertEqual(contents, [(n, title) for n, title, _ in headings])
        self.assertEqual([int(n) for n, _ in contents],
                         list(range(1, len(contents) + 1)))
        for number, title, rule in headings:
            self.assertEqual(len(rule), len(number) + 2 + len(title))
        # The parts of a section, numbered within it, underlined with ~.
        parts = re.findall(r"^(\d+)\.(\d+) ([^\r\n]+)\r\n(~+)\r\n", text, re.M)
        self.assertGreaterEqual(len(parts), 7)  # section 10's
        for section in {number for number, _, _, _ in parts}:
            self.assertEqual([int(part) for number, part, _, _ in parts
                              if number == section],
                             list(range(1, len([p for p in parts
                                                if p[0] == section]) + 1)))
        for number, part, title, rule in parts:
            self.assertEqual(len(rule), len(number) + len(part) + 2 + len(title))

    def test_quotes_are_paired(self):
        quotes = re.sub(r"[^„“]", "", "\n".join(guide_lines()))
        self.assertEqual(quotes, "„“" * (len(quotes) // 2))

    def test_what_cannot_run_here_carries_the_marker(self):
        # Examples of PowerShell, msiexec, winget, Scoop and certutil run on
        # Windows only: the text since the example before, or the opening
        # of the section, carries the marker that the introduction
        # explains once.  No other note of it interrupts a sentence.
        lines = guide_lines()
        windows_only = re.compile(r"msiexec|Start-Process|Get-FileHash|"
                                  r"certutil|winget|scoop|\$\w|ComObject")
        starts = [n for n in range(1, len(lines))
                  if re.fullmatch(r"-+", lines[n]) and re.match(r"\d+\. ",
                                                                lines[n - 1])]
        found = blocks(lines)
        checked = 0
        for at, (number, block) in enumerate(found):
            if not windows_only.search("\n".join(block)):
                continue
            start = max(n for n in starts if n < number)
            since = max([start] + [first + len(earlier) - 1
                                   for first, earlier in found[:at]
                                   if first > start])
            opening = " ".join(lines[start + 2:lines.index("", start + 2)])
            with self.subTest(line=number, example=block[0]):
                self.assertTrue("[Doku]" in " ".join(lines[since:number - 1])
                                or opening.startswith("[Doku]"))
            checked += 1
        self.assertGreaterEqual(checked, 10)
        text = " ".join(lines)
        self.assertEqual(text.count("nur anhand der Dokumentation"), 1)
        self.assertIn("[Doku] kennzeichnet, was wir nur anhand der "
                      "Dokumentation", text)

if __name__ == "__main__":
    harness.main()
