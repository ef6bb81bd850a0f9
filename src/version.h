// The program's version and holder, for the banner and the version
// resource.  Plain macros: the resource compiler reads this file too.
#ifndef MAVO_VERSION_H_
#define MAVO_VERSION_H_

#define MAVO_VERSION_MAJOR 1
#define MAVO_VERSION_MINOR 12
#define MAVO_VERSION_TEXT "1.12"
#define MAVO_YEAR_RANGE "2025-2026"
#define MAVO_HOLDER "die Mavo-Entwickler"

#endif  // MAVO_VERSION_H_
