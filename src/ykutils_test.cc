#include "ykutils.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "platform_fake.h"
#include "runtime.h"
#include "ykreplace.h"

namespace {

const std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

struct TPercentCase {
  std::int32_t Base;
  std::int64_t Total;
  std::int64_t Part;
  double Percent;
};

TEST(CalcPercent, DividesPartByTotalOverBase) {
  const TPercentCase Cases[] = {
      {100, 200, 50, 25},
      {100, 3, 1, 33.333333333333336},
      {100, 50, 75, 150},
      {100, 1000, 1000, 100},
      {100, Int64Max, Int64Max, 100},
      {100, 800, 97, 12.125},
      {100, 800, 703, 87.875},
      {100, 1000, 1001, 100.1},
      {1, 4, 1, 0.25},
      {-100, 200, 50, -25},
  };
  for (const TPercentCase& Case : Cases)
    EXPECT_EQ(CalcPercent(Case.Base, Case.Total, Case.Part), Case.Percent)
        << Case.Base << " " << Case.Total << " " << Case.Part;
}

TEST(CalcPercent, NothingOfNothing) {
  const TPercentCase Cases[] = {
      {100, 0, 5, 0},  {100, 5, 0, 0},          {100, -5, 3, 0},
      {100, 5, -3, 0}, {100, -1, -1, 0},        {0, 5, 3, 0},
      {100, std::numeric_limits<std::int64_t>::min(), 1, 0},
  };
  for (const TPercentCase& Case : Cases)
    EXPECT_EQ(CalcPercent(Case.Base, Case.Total, Case.Part), Case.Percent)
        << Case.Base << " " << Case.Total << " " << Case.Part;
}

// Quotients of the 64-bit significand, where a double division would round
// differently.
TEST(CalcPercent, RoundsLikeThe64BitSignificand) {
  const TPercentCase Cases[] = {
      // double: 0x1.ad835be562916p+5
      {100, 1000202273280, 537000000000, 0x1.ad835be562915p+5},
      {100, 1000202273280, 463202273280, 0x1.727ca41a9d6ebp+5},
      // double: 0x1.c924924924924p+3
      {100, 7, 1, 0x1.c924924924925p+3},
      // double: 0x1.906680a401066p+6
      {100, 999, 1000, 0x1.906680a401067p+6},
      {100, Int64Max, 1, 0x1.9p-57},
      {100, 1, Int64Max, 0x1.9p+69},
      {100, 2199023255552, 2199022206976, 0x1.8ffff38p+6},
      {100, 7678669178672730304, 4153793910940307729, 0x1.b0c309060ebb8p+5},
      {100, 6621511216890701170, 207737613332, 0x1.a5154bc3d21e7p-19},
      {100, 3665787290433119671, 662560373, 0x1.36830286dee92p-26},
      {100, 6957976319337655507, 31853262, 0x1.f759d05e6a89p-32},
      // The rounding to double carries into the exponent.
      {100, 28147497671065600, 18014398509481983, 64.0},
  };
  for (const TPercentCase& Case : Cases)
    EXPECT_EQ(CalcPercent(Case.Base, Case.Total, Case.Part), Case.Percent)
        << Case.Total << " " << Case.Part;
}

// Drives of 4 KiB clusters whose used share is an exact tie of the two
// decimals: in double arithmetic it comes out just below the tie and the
// report would round the wrong way.
TEST(CalcPercent, TiesOfRealDrivesStayTies) {
  struct {
    std::int64_t Total;
    std::int64_t Part;
    const char16_t* Text;
  } Cases[] = {
      {16416436224, 2565068160, u"15,63"},  // double: 15,62
      {16838107136, 526190848, u"3,13"},    // double: 3,12
      {27185262592, 4247697280, u"15,63"},
      {28417839104, 888057472, u"3,13"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(FormatFixed2(CalcPercent(100, Case.Total, Case.Part), u','),
              Case.Text)
        << Case.Total << " " << Case.Part;
    // The double computation really is off here.
    EXPECT_NE(FormatFixed2(static_cast<double>(Case.Part) /
                               (static_cast<double>(Case.Total) / 100.0),
                           u','),
              Case.Text);
  }
}

class LocaleNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPlatform(Fake); }
  FakePlatform Fake;
};

TEST_F(LocaleNamesTest, StripDayNameDotsRemovesOneFinalDot) {
  const char16_t* Before[7] = {u"So.", u"Mo", u"Di..", u"", u".", u"D.o", u"Sa."};
  const char16_t* After[7] = {u"So", u"Mo", u"Di.", u"", u"", u"D.o", u"Sa"};
  for (int I = 0; I < 7; ++I) FormatSettings.ShortDayNames[I] = Before[I];
  StripDayNameDots();
  for (int I = 0; I < 7; ++I)
    EXPECT_EQ(FormatSettings.ShortDayNames[I], After[I]) << I;
}

TEST_F(LocaleNamesTest, AustrianShortMonthNames) {
  const char16_t* Before[12] = {u"Jan", u"jan", u"JAN", u"Mrz", u"mrz",
                                u"Feb", u"Mär", u"Jän", u"Mar", u"",
                                u"Jan.", u"Jänner"};
  const char16_t* After[12] = {u"Jän", u"Jän", u"Jän", u"Mär", u"Mär",
                               u"Feb", u"Mär", u"Jän", u"Mar", u"",
                               u"Jan.", u"Jänner"};
  for (int I = 0; I < 12; ++I) FormatSettings.ShortMonthNames[I] = Before[I];
  ApplyAustrianMonthNames();
  for (int I = 0; I < 12; ++I)
    EXPECT_EQ(FormatSettings.ShortMonthNames[I], After[I]) << I;
}

TEST_F(LocaleNamesTest, OnlyTheFirstJanuarBecomesJaenner) {
  const char16_t* Before[12] = {u"Jänner", u"January", u"januar", u"JANUAR",
                                u"Mai", u"", u"", u"", u"", u"", u"", u""};
  const char16_t* After[12] = {u"Jänner", u"January", u"Jänner", u"JANUAR",
                               u"Mai", u"", u"", u"", u"", u"", u"", u""};
  for (int I = 0; I < 12; ++I) FormatSettings.LongMonthNames[I] = Before[I];
  ApplyAustrianMonthNames();
  for (int I = 0; I < 12; ++I)
    EXPECT_EQ(FormatSettings.LongMonthNames[I], After[I]) << I;
}

TEST_F(LocaleNamesTest, StartUpAdjustsTheGermanNames) {
  StartUtils();
  EXPECT_EQ(FormatSettings.ShortMonthNames[0], u"Jän");
  EXPECT_EQ(FormatSettings.ShortMonthNames[2], u"Mär");
  EXPECT_EQ(FormatSettings.LongMonthNames[0], u"Jänner");
  EXPECT_EQ(FormatSettings.LongMonthNames[2], u"März");
}

}  // namespace
