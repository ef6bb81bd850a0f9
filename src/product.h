// The facts of the product in one place: the banner, the version resource,
// the application manifest, CMake, the installer and the release all take
// them from here.  Plain macros: the resource compiler, CMake and the
// release's Python read this file too.
#ifndef MAVO_PRODUCT_H_
#define MAVO_PRODUCT_H_

#define MAVO_VERSION_MAJOR 1
#define MAVO_VERSION_MINOR 12
#define MAVO_VERSION_TEXT "1.12"
#define MAVO_YEAR_RANGE "2025-2026"
// The holder, as the banner and the copyright notices name it.
#define MAVO_HOLDER "die Mavo-Entwickler"
// The publisher, as lists show it: Programs and Features, winget.
#define MAVO_PUBLISHER "Mavo-Entwickler"
#define MAVO_DESCRIPTION "Speicherinformationen eines Laufwerks"
#define MAVO_EMAIL "mavo@example.org"
#define MAVO_HOMEPAGE "https://example.org/mavo"
// Ties every version of the installer together, so that a newer package
// replaces an older one: it never changes.
#define MAVO_UPGRADE_CODE "34F71EDF-D31B-4765-A75D-A926A6756B0B"

#endif  // MAVO_PRODUCT_H_
