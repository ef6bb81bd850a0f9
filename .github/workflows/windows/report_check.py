"""The report of mavo.exe on real volumes of a Windows machine: for each
drive given, the figures come from GetDiskFreeSpaceExW and the label from
GetVolumeInformationW, the decimal separator from the user's locale;
mavo.exe runs into a pipe, and its whole output must be, byte for byte,
what the report model of the end-to-end tests makes of those figures, in
the ANSI code page as Windows' own conversion writes it.  The volume is
asked before and after the run, and a run counts when both agree, since
the system volume changes meanwhile.

The comparison runs in the project's tests against recorded figures; only
the calls into Windows are not run there.

Usage: report_check.py MAVO_EXE DRIVE...   (drives such as C: or V:)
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


def ansi(text):
    """Text in the ANSI code page, converted as mavo converts it."""
    ctypes, kernel32 = _kernel32()
    size = kernel32.WideCharToMultiByte(0, 0, text, len(text), None, 0,
                                        None, None)
    buffer = ctypes.create_string_buffer(size)
    kernel32.WideCharToMultiByte(0, 0, text, len(text), buffer, size, None,
                                 None)
    return buffer.raw[:size]


def check(exe, drive):
    for _ in range(ATTEMPTS):
        before = figures(drive)
        done = subprocess.run([exe, drive], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE)
        if figures(drive) == before:
            break
    else:
        return ["the figures of %s never held still" % drive]
    total, free, label = before
    expected = ansi(expected_text(drive.upper(), label, total, free,
                                  separator()))
    return faults(expected, done.stdout, done.returncode)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    found = []
    for drive in sys.argv[2:]:
        problems = check(sys.argv[1], drive)
        print("%s: %s" % (drive, "; ".join(problems) or "as expected"))
        found += problems
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
