#include "ykkonsole.h"

#include <string>

#include "gtest/gtest.h"
#include "platform_fake.h"
#include "runtime.h"
#include "test_texts.h"

namespace {

class KonsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPlatform(Fake); }
  void TearDown() override { StdOutClose(); }

  // The error code of the EInOutError that Write raises, or 0.
  template <typename TWrite>
  static std::uint32_t IoErrorOf(TWrite Write) {
    try {
      Write();
    } catch (const EInOutError& E) {
      EXPECT_EQ(std::u16string(E.ClassName()), u"EInOutError");
      return E.GetErrorCode();
    }
    return 0;
  }

  FakePlatform Fake;
};

TEST_F(KonsoleTest, WriteLnAddsCrLfInTheSameWrite) {
  ConsoleWrite(u"");
  EXPECT_TRUE(Fake.Writes.empty());
  ConsoleWriteLn(u"");
  ConsoleWriteLn(u"ab");
  EXPECT_EQ(Fake.Writes, (std::vector<std::string>{"\r\n", "ab\r\n"}));
}

TEST_F(KonsoleTest, AFailedWriteRaisesAndWhatWasWrittenStays) {
  ConsoleWriteLn(u"one");
  Fake.WriteLimit = 7;
  Fake.FailOnce = true;
  EXPECT_EQ(IoErrorOf([] { ConsoleWriteLn(u"two"); }), 112u);
  EXPECT_EQ(Fake.Screen, "one\r\ntw");
  ConsoleWriteLn(u"three");
  EXPECT_EQ(Fake.Screen, "one\r\ntwthree\r\n");
}

TEST_F(KonsoleTest, StartUpSetsProcessedOutputAndInputOnly) {
  struct {
    std::uint32_t Output, Input, OutputAfter, InputAfter;
  } Cases[] = {
      {0x0, 0x0, 0x1, 0x1},
      {0x2, 0x1F6, 0x3, 0x1F7},
      {0x3, 0x1F7, 0x3, 0x1F7},
      {0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& Case : Cases) {
    Fake.OutputMode = Case.Output;
    Fake.InputMode = Case.Input;
    StartKonsole();
    EXPECT_EQ(Fake.OutputMode, Case.OutputAfter) << Case.Output;
    EXPECT_EQ(Fake.InputMode, Case.InputAfter) << Case.Input;
  }
}

TEST_F(KonsoleTest, RawOutputRoundTripTouchesBitZeroOnly) {
  StartKonsole();
  Fake.OutputMode = 0x17;
  SetRawOutput(true);
  EXPECT_EQ(Fake.OutputMode, 0x16u);
  SetRawOutput(false);
  EXPECT_EQ(Fake.OutputMode, 0x17u);
  Fake.InputMode = 0x1F7;
  SetCtrlCProcessing(false);
  EXPECT_EQ(Fake.InputMode, 0x1F6u);
}

TEST_F(KonsoleTest, RedirectedOutputModeIsNotTouched) {
  Fake.Output = TFakeOutput::File;
  Fake.InputIsConsole = false;
  StartKonsole();
  for (const std::string& Call : Fake.Calls)
    EXPECT_EQ(Call.rfind("SetConsoleMode", 0), std::string::npos) << Call;
}

TEST_F(KonsoleTest, BannerLines) {
  Fake.ConsoleCodePage = 65001;
  Fake.ExecutablePathText = u"Z:\\opt\\Mavo Tools\\MAVO.EXE";
  ShowBanner(u"1999-2000", u"V9.99");
  EXPECT_EQ(Fake.Screen,
            "MAVO.EXE V9.99 (Win64)\r\n"
            "    Copyright (C) die Mavo-Entwickler 1999-2000\r\n"
            MAVO_TEST_CONTACT_LINE);
  // The holder notice is written in two pieces.
  EXPECT_EQ(Fake.Writes.size(), 4u);
}

}  // namespace
