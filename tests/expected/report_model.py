"""The drive report as a table, to check the program's report of a drive
whose figures are known only when the test runs.

The columns: labels flush left; size numbers right-aligned, one blank to
the left of the widest; unit words; byte counts right-aligned with that of
the total line; "Bytes)"; percentages right-aligned with the end of the
total line.  Percentages are rounded from the exact quotient, half up.
"""

from fractions import Fraction

UNITS = ["KiloByte", "MegaByte", "GigaByte", "TeraByte"]


def grouped(value):
    return "{:,}".format(value).replace(",", ".")


def size_text(size):
    if size < 1024:
        return grouped(size), "Bytes   "
    counts = [size]
    while len(counts) < 5 and counts[-1] // 1024 > 0:
        counts.append(counts[-1] // 1024)
    unit = len(counts) - 2  # KiloByte is 0
    if unit == 0:
        return grouped(counts[1]), UNITS[0]
    fraction = (counts[unit] % 1024) * 100 // 1024
    return "%s,%02d" % (grouped(counts[unit + 1]), fraction), UNITS[unit]


def percent(part, total, separator):
    if total <= 0 or part <= 0:
        hundredths = 0
    else:
        exact = Fraction(part * 100, total)
        hundredths = int(exact * 100 + Fraction(1, 2))
    return "%d%s%02d%%" % (hundredths // 100, separator, hundredths % 100)


def report(drive, label, total, free, separator=","):
    rows = [("Insgesamt:", total), ("Belegt:", total - free), ("Mavo:", free)]
    cells = []
    for name, value in rows:
        number, unit = size_text(value)
        cells.append((name, number, unit, "(" + grouped(value),
                      percent(value, total, separator)))
    width = max(len(name) + len(number) for name, number, *_ in cells) + 2
    counts = len(cells[0][3])
    lines = []
    for name, number, unit, count, share in cells:
        lines.append([name + number.rjust(width - len(name)) + " " + unit +
                      "  " + count.rjust(counts) + " Bytes)  ", share])
    end = sum(map(len, lines[0]))
    for line in lines[1:]:
        line[1] = line[1].rjust(end - len(line[0]))
    lines = ["".join(line) for line in lines]
    headline = "Speicherinformationen von Laufwerk %s [%s]:" % (drive, label)
    return "".join(line + "\r\n" for line in [headline] + lines)
