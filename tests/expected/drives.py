"""Drives of exact size for the end-to-end tests, their figures and their
reports."""

import collections

from texts import BANNER, ENGLISH, GERMAN

# A tmpfs keeps files in pages.
PAGE = 4096

# A tmpfs of size bytes with a label file (one page), filler bytes of
# files and the folders sub\dir: the harness mounts it.
Drive = collections.namedtuple("Drive", "size label filler",
                               defaults=(None, 0))

DRIVES = {
    "k": Drive(100 * 1024, "KLEIN"),
    "g": Drive(1610612736, "Größe", filler=256 * PAGE),
    "t": Drive(2199023255552, "100% %s"),
    "f": Drive(64 * 1024, "VOLL", filler=15 * PAGE),
    "h": Drive(800 * PAGE, "HALB", filler=96 * PAGE),
    "share": Drive(10 * 1024 * 1024, filler=256 * PAGE),
    # A label that would turn a terminal red, ring its bell and retitle it,
    # and symbols that a console's OEM code page writes as ESC, BEL and CR.
    "e": Drive(100 * 1024, "Rot\x1b[31m\x07\x1b]0;pwned\x07!\u2190[31m\u2022\u266a"),
}

# Byte counts: total, free for the caller.
FIGURES = {
    "k": (102400, 98304),
    "g": (1610612736, 1609560064),
    "t": (2199023255552, 2199023251456),
    "f": (65536, 0),
    "h": (3276800, 2879488),
    "share": (10485760, 9437184),
    "e": (102400, 98304),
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
    "e": [
        "Speicherinformationen von Laufwerk E: "
        "[Rot\x1b[31m\x07\x1b]0;pwned\x07!\u2190[31m\u2022\u266a]:",
        "Insgesamt:  100 KiloByte  (102.400 Bytes)  100,00%",
        "Belegt:       4 KiloByte    (4.096 Bytes)    4,00%",
        "Mavo:        96 KiloByte   (98.304 Bytes)   96,00%",
    ],
    "share": [
        "Speicherinformationen von Laufwerk \\\\SERVER\\SHARE []:",
        "Insgesamt:  10,00 MegaByte  (10.485.760 Bytes)  100,00%",
        "Belegt:      1,00 MegaByte   (1.048.576 Bytes)   10,00%",
        "Mavo:        9,00 MegaByte   (9.437.184 Bytes)   90,00%",
    ],
}


def expected(name, locale=GERMAN):
    """The banner block and the report of drive name, as bytes in the ANSI
    code page."""
    lines = REPORTS[name]
    if locale == ENGLISH:
        lines = lines[:1] + [line[:-7] + line[-7:].replace(",", ".")
                             for line in lines[1:]]
    # What code page 1252 lacks becomes "?", as Windows' conversion has it.
    return (BANNER + "".join(line + "\r\n" for line in lines)).encode(
        "cp1252", "replace")
