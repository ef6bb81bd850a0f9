// Shared constants and the character-set type.
#ifndef MAVO_YKCONST_H_
#define MAVO_YKCONST_H_

#include <bitset>

// A set of 8-bit characters.
typedef std::bitset<256> TCharSet;

// True when C is at most U+00FF and Set holds the character of that value.
bool InCharSet(char16_t C, const TCharSet& Set);

// The set with the single member C.
TCharSet CharSetOf(unsigned char C);

extern const char16_t* const CrLf;
const char16_t Blank = u' ';

#endif  // MAVO_YKCONST_H_
