// Percentages and the start-up adjustments of the locale's day and month
// names.
#ifndef MAVO_YKUTILS_H_
#define MAVO_YKUTILS_H_

#include <cstdint>

// Part / (Total / Base), both divisions in binary floating point with a
// 64-bit significand and rounding to nearest, the quotient then rounded to
// double; 0 when Total or Part is not positive, and for a Base of 0.  The
// extended division is emulated in integers, and the percentage later
// printed from the double's exact decimal, so that every compiler (MSVC's
// long double has 53 bits) gives the same figures, those of the x87.
double CalcPercent(std::int32_t Base, std::int64_t Total, std::int64_t Part);

// Removes one trailing dot from each short day name.
void StripDayNameDots();
// Jan and Mrz become Jän and Mär, the first Januar becomes Jänner.
void ApplyAustrianMonthNames();

// Module start-up: StripDayNameDots, then ApplyAustrianMonthNames.
void StartUtils();

#endif  // MAVO_YKUTILS_H_
