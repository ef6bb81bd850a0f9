// What the tests and the fuzz oracle expect the program to write, in
// UTF-8: the banner block and the help screen.  Written out here rather
// than taken from the program's own constants, so that a wrong constant
// fails the tests.  String literals, so that u"" MAVO_TEST_HELP gives the
// same text in UTF-16.
#ifndef MAVO_TEST_TEXTS_H_
#define MAVO_TEST_TEXTS_H_

#define MAVO_TEST_CONTACT_LINE \
  "    E-Mail: mavo@example.org, Internet: https://example.org/mavo\r\n"

// The empty line, the three banner lines and the empty line after them.
#define MAVO_TEST_BANNER                              \
  "\r\n"                                              \
  "mavo.exe V1.12 (Win64)\r\n"                        \
  "    Copyright (C) die Mavo-Entwickler 2025-2026\r\n" \
  MAVO_TEST_CONTACT_LINE                              \
  "\r\n"

#define MAVO_TEST_HELP                                                   \
  "Dieses Programm zeigt Speicherinformationen eines Laufwerks an.\r\n" \
  "\r\n"                                                                 \
  "Syntax: mavo.exe [Laufwerk] [/?|/H]\r\n"                              \
  "\r\n"                                                                 \
  "Laufwerk    =  Zu überprüfendes Laufwerk.\r\n"                        \
  "/? oder /H  =  Zeigt diese Hilfe.\r\n"                                \
  "\r\n"                                                                 \
  "Beispiel: mavo.exe d:\r\n"                                            \
  "\r\n"

#endif  // MAVO_TEST_TEXTS_H_
