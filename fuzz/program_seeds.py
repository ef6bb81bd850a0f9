"""Writes the seed corpus of the whole-program fuzz target into a folder:
the command lines of the hostile-input table, run on drive H: of the
end-to-end tests from its root, and one seed for each output and code
page.  The layout of a seed is that of mavo_main_fuzz.cc.

Usage: PYTHONPATH=tests/expected program_seeds.py FOLDER
"""

import os
import struct
import sys

from drives import FIGURES
from hostile_cases import CASES

READY, LABEL_READABLE, TO_FILE = 1, 2, 4
# The fake platform's EBCDIC-like code page is the fourth.
CODE_PAGES = {850: 0, 1252: 1, 65001: 2, 37: 3}


def seed(arguments, flags=READY | LABEL_READABLE | TO_FILE, code_page=1252,
         separator=",", figures=FIGURES["h"], directory="H:\\", label="HALB"):
    text = "\0".join([arguments, directory, label])
    return (struct.pack("<BHqq", flags | CODE_PAGES[code_page] << 3,
                        ord(separator), *figures) +
            text.encode("utf-16-le", "surrogatepass"))


def seeds():
    for arguments, _ in CASES:
        yield seed(arguments)
    yield seed("/?", flags=READY, code_page=850)
    yield seed("d:", code_page=65001, separator=".", label="Größe")
    yield seed("q:", flags=TO_FILE)
    yield seed("\\\\server\\share\\x", directory="C:\\Users\\Test", label="")
    # Control characters from outside, on a console.
    yield seed("h:", flags=READY | LABEL_READABLE, code_page=65001,
               label="Sys\x1b]0;x\x07tem\x9b")
    yield seed("/x\x9b2J", flags=READY, code_page=65001)
    yield seed("h:", flags=READY | LABEL_READABLE, separator="\x1b")
    # Symbols that code page 850 writes as ESC, BEL, CR, LF and DEL.
    yield seed("h:", flags=READY | LABEL_READABLE, code_page=850,
               label="X\u2190[31mY\u2022Z\u266aW\u25d9V\u2302U")
    yield seed("/\u2190[31m\u2022", flags=READY, code_page=850)
    # ESC and BEL as printable bytes, in a code page that is not ASCII's.
    yield seed("h:", flags=READY | LABEL_READABLE, code_page=37,
               label="E\x1b[31mRED\x1b]0;EBC\x07")
    yield seed("/\x1b]0;SWITCH\x07", flags=READY, code_page=37)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number, data in enumerate(seeds()):
        with open(os.path.join(folder, "seed%d" % number), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
