"""The command lines that no user should be able to break mavo.exe with,
and what each must give: the end-to-end test runs them under Wine, the
whole-program fuzz target starts from them.

The current directory lies on drive H:, a tmpfs of exact size (the drive
"h" of drives.py), so the report road has a known output too.
"""

from texts import HELP, invalid_switch, not_ready

# The longest command line Windows takes, without its terminating NUL.
LONGEST = 32766

REPORT = "report"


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
