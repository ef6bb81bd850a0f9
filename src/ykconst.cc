#include "ykconst.h"

const char16_t* const CrLf = u"\r\n";

bool InCharSet(char16_t C, const TCharSet& Set) {
  return C <= 0xFF && Set.test(C);
}

TCharSet CharSetOf(unsigned char C) {
  TCharSet Set;
  Set.set(C);
  return Set;
}
