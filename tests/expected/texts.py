"""What mavo.exe prints on every road but the report: the banner block,
the help screen and the messages, as the program writes them.  Written out
here rather than taken from the product's own facts, so that a wrong fact
fails the tests.  The end-to-end tests, the fuzz seeds and the Windows
workflow's checks read these texts; nothing here runs a program.
"""

HOMEPAGE = "https://example.org/mavo"
EMAIL = "mavo@example.org"

# The banner block and the help screen, as the program writes them.
BANNER = (
    "\r\n"
    "mavo.exe V1.12 (Win64)\r\n"
    "    Copyright (C) die Mavo-Entwickler 2025-2026\r\n"
    "    E-Mail: " + EMAIL + ", Internet: " + HOMEPAGE + "\r\n"
    "\r\n"
)

HELP = (
    "Dieses Programm zeigt Speicherinformationen eines Laufwerks an.\r\n"
    "\r\n"
    "Syntax: mavo.exe [Laufwerk] [/?|/H]\r\n"
    "\r\n"
    "Laufwerk    =  Zu überprüfendes Laufwerk.\r\n"
    "/? oder /H  =  Zeigt diese Hilfe.\r\n"
    "\r\n"
    "Beispiel: mavo.exe d:\r\n"
    "\r\n"
)

# The user locales the tests run mavo under: German writes a decimal
# comma in the percentages, English a decimal point.
GERMAN = "de_DE.UTF-8"
ENGLISH = "en_US.UTF-8"


def invalid_switch(switch):
    return HELP + 'Der Parameter "%s" existiert nicht!\r\n' % switch


def not_ready(drive):
    return "Das Laufwerk %s ist nicht betriebsbereit!\r\n" % drive
