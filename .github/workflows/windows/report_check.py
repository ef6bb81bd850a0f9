"""The report of mavo.exe on real volumes of a Windows machine: for each
drive given, the figures come from GetDiskFreeSpaceExW and the label from
GetVolumeInformationW, the decimal separator from the user's locale;
mavo.exe runs into a pipe, and its whole output must be, byte for byte,
what the report model of the end-to-end tests makes of those figures, in
the ANSI code page as Windows' own conversion writes it.  The volume is
asked before and after the run, and a run counts when both agree, since
the system volume changes meanwhile.

A drive given with the label it must have (DRIVE=LABEL, the label in
Python's escapes such as \\x1b) is checked for that label first, so that
a label that the file system changed or dropped fails instead of agreeing
with itself; and its report is also read from a console screen of its own
(mavo_screen.exe beside mavo.exe), where the console rule holds: the
screen shows the text of the report in the console's code page, with "?"
for every control character of the label, as written and as the code page
writes it.

The comparisons run in the project's tests against recorded figures and
screens; only the calls into Windows are not run there.

Usage: report_check.py MAVO_EXE DRIVE[=LABEL]...   (drives such as C: or V:)
"""

import os
import subprocess
import sys

# The expectations of the project's tests: the banner and the report.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))),
    "tests", "expected"))
import report_model  # noqa: E402
from texts import BANNER  # noqa: E402

ATTEMPTS = 20


def expected_text(drive, label, total, free, separator):
    """The whole output of "mavo DRIVE" for these figures, as text."""
    return BANNER + report_model.report(drive, label, total, free, separator)


def faults(expected, output, code):
    """How a run differs from what it must give: bytes and exit code."""
    found = []
    if output != expected:
        found.append("the output differs: expected %r, got %r"
                     % (expected, output))
    if code != 0:
        found.append("exit code %d, not 0" % code)
    return found


def drive_and_label(argument):
    """A drive argument: the drive, and the label it must have or None."""
    drive, equals, label = argument.partition("=")
    if not equals:
        return drive, None
    return drive, label.encode("ascii", "backslashreplace").decode(
        "unicode_escape")


def is_control(c):
    return c < " " or "\x7f" <= c <= "\x9f"


def as_shown(text, through):
    """Text as a console shows it by the console rule: every control
    character, as given and as the code page writes it (through: the text
    through the console's code page and back), is "?"."""
    text = "".join("?" if is_control(c) else c for c in text)
    return "".join("?" if is_control(c) else c for c in through(text))


def screen_lines(drive, label, total, free, separator, through):
    """The lines that a console screen shows of the report."""
    text = expected_text(drive, as_shown(label, through), total, free,
                         separator)
    return through(text).split("\r\n")[:-1]


def screen_faults(expected, screen, code):
    """How a console screen of the report differs from what it must show."""
    found = []
    if screen != expected:
        found.append("the console shows %r, not %r" % (screen, expected))
    if code != 0:
        found.append("exit code %d on a console, not 0" % code)
    return found


# ------------------------------------------------------------ Windows

def _kernel32():
    import ctypes
    return ctypes, ctypes.WinDLL("kernel32", use_last_error=True)


def figures(drive):
    """Total bytes, bytes free for the caller, and the label of a drive."""
    ctypes, kernel32 = _kernel32()
    free, total = ctypes.c_ulonglong(), ctypes.c_ulonglong()
    root = drive + "\\"
    if not kernel32.GetDiskFreeSpaceExW(ctypes.c_wchar_p(root),
                                        ctypes.byref(free),
                                        ctypes.byref(total), None):
        raise OSError(ctypes.get_last_error(), "GetDiskFreeSpaceExW", root)
    label = ctypes.create_unicode_buffer(261)
    length, flags = ctypes.c_ulong(), ctypes.c_ulong()
    if not kernel32.GetVolumeInformationW(
            ctypes.c_wchar_p(root), label, 261, None, ctypes.byref(length),
            ctypes.byref(flags), None, 0):
        label.value = ""
    return total.value, free.value, label.value


def separator():
    """The decimal separator of the user's locale."""
    ctypes, kernel32 = _kernel32()
    buffer = ctypes.create_unicode_buffer(8)
    kernel32.GetLocaleInfoEx(None, 0x0E, buffer, 8)  # LOCALE_SDECIMAL
    return buffer.value[:1] or "."


def encoded(text, code_page=0):
    """Text in a code page (the ANSI code page: 0), converted as mavo
    converts it: Windows' own conversion, best fit included."""
    ctypes, kernel32 = _kernel32()
    size = kernel32.WideCharToMultiByte(code_page, 0, text, len(text), None,
                                        0, None, None)
    buffer = ctypes.create_string_buffer(size)
    kernel32.WideCharToMultiByte(code_page, 0, text, len(text), buffer, size,
                                 None, None)
    return buffer.raw[:size]


def decoded(data, code_page):
    ctypes, kernel32 = _kernel32()
    size = kernel32.MultiByteToWideChar(code_page, 0, data, len(data), None, 0)
    buffer = ctypes.create_unicode_buffer(size)
    kernel32.MultiByteToWideChar(code_page, 0, data, len(data), buffer, size)
    return buffer[:size]


def run_on_console(exe, drive):
    """The code page, the lines of the screen and the exit code of
    "mavo DRIVE" on a console screen of its own."""
    helper = os.path.join(os.path.dirname(os.path.abspath(exe)),
                          "mavo_screen.exe")
    done = subprocess.run([helper, "mavo.exe %s" % drive],
                          stdin=subprocess.DEVNULL, capture_output=True)
    lines = done.stdout.decode("utf-8").split("\n")[:-1]
    if not lines or not lines[0].startswith("code page "):
        raise OSError("mavo_screen.exe gave %r (exit code %d)"
                      % (done.stdout, done.returncode))
    return int(lines[0].split()[-1]), lines[1:], done.returncode


def check(exe, drive, label=None):
    for _ in range(ATTEMPTS):
        before = figures(drive)
        done = subprocess.run([exe, drive], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE)
        if figures(drive) == before:
            break
    else:
        return ["the figures of %s never held still" % drive]
    total, free, found_label = before
    if label is not None and found_label != label:
        return ["%s has the label %r, not %r" % (drive, found_label, label)]
    expected = encoded(expected_text(drive.upper(), found_label, total, free,
                                     separator()))
    problems = faults(expected, done.stdout, done.returncode)
    if label is not None:
        code_page, screen, code = run_on_console(exe, drive)

        def through(text):
            return decoded(encoded(text, code_page), code_page)
        problems += screen_faults(
            screen_lines(drive.upper(), label, total, free, separator(),
                         through), screen, code)
    return problems


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    found = []
    for argument in sys.argv[2:]:
        drive, label = drive_and_label(argument)
        problems = check(sys.argv[1], drive, label)
        print("%s: %s" % (drive, "; ".join(problems) or "as expected"))
        found += problems
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
