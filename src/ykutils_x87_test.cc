// Compares the integer arithmetic of CalcPercent with the x87 extended
// format itself, where the compiler's long double is that format.
#include <cstdint>
#include <limits>
#include <random>

#include "gtest/gtest.h"
#include "ykutils.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "this test needs the 64-bit significand of x87 long double");

namespace {

double Extended(std::int32_t Base, std::int64_t Total, std::int64_t Part) {
  volatile long double Quotient =
      static_cast<long double>(Total) / static_cast<long double>(Base);
  return static_cast<double>(static_cast<long double>(Part) / Quotient);
}

TEST(CalcPercentX87, MatchesLongDoubleOnRandomFigures) {
  std::mt19937_64 Random(20261216);
  for (int I = 0; I < 2000000; ++I) {
    // Magnitudes of every size, not only those of real drives.
    std::int64_t Total = static_cast<std::int64_t>(Random() >> (1 + Random() % 63));
    std::int64_t Part = static_cast<std::int64_t>(Random() >> (1 + Random() % 63));
    std::int32_t Base = I % 4 == 0 ? static_cast<std::int32_t>(Random() >> 33) + 1 : 100;
    if (Total <= 0 || Part <= 0) continue;
    ASSERT_EQ(CalcPercent(Base, Total, Part), Extended(Base, Total, Part))
        << Base << " " << Total << " " << Part;
  }
}

}  // namespace
