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

TEST_F(KonsoleTest, EncodesInTheConsoleCodePage) {
  ConsoleWrite(u"ü");
  EXPECT_EQ(Fake.Screen, "\x81");
}

TEST_F(KonsoleTest, EncodesAFileInTheAnsiCodePage) {
  Fake.Output = TFakeOutput::File;
  ConsoleWriteLn(u"Zu überprüfendes Laufwerk. \u20AC");
  EXPECT_TRUE(StdOutClose());
  EXPECT_EQ(Fake.Screen, "Zu \xFC" "berpr\xFC" "fendes Laufwerk. ?\r\n");
}

TEST_F(KonsoleTest, AConsoleGetsEveryWriteAtOnce) {
  ConsoleWrite(u"ab");
  EXPECT_EQ(Fake.Screen, "ab");
  ConsoleWriteLn(u"c");
  EXPECT_EQ(Fake.Writes, (std::vector<std::string>{"ab", "c\r\n"}));
  // A long text in one piece, whatever the size of the buffer.
  ConsoleWrite(std::u16string(5000, u'x'));
  ASSERT_EQ(Fake.Writes.size(), 3u);
  EXPECT_EQ(Fake.Writes[2], std::string(5000, 'x'));
}

TEST_F(KonsoleTest, ACharacterDeviceIsWrittenAtOnceToo) {
  Fake.Output = TFakeOutput::CharDevice;
  ConsoleWrite(u"ab");
  EXPECT_EQ(Fake.Screen, "ab");
}

TEST_F(KonsoleTest, AFileGetsFullBuffersAndTheRestAtTheEnd) {
  Fake.Output = TFakeOutput::File;
  ConsoleWriteLn(u"first");
  EXPECT_TRUE(Fake.Writes.empty());
  ConsoleWrite(std::u16string(5000, u'x'));
  ASSERT_EQ(Fake.Writes.size(), 1u);
  EXPECT_EQ(Fake.Writes[0].size(), 4096u);
  EXPECT_TRUE(StdOutClose());
  ASSERT_EQ(Fake.Writes.size(), 2u);
  EXPECT_EQ(Fake.Screen, "first\r\n" + std::string(5000, 'x'));
}

// ESC and a CSI sequence, BEL, a line end of the text's own, DEL, and C1's
// CSI, NEL and APC: on a terminal they would change colours, move the
// cursor, retitle the window or write the clipboard.  The last of C0 too;
// a tilde, a no-break space and umlauts are no control characters.  Then
// symbols that the OEM code pages write as control bytes: the arrow to the
// left as ESC, the bullet as BEL, the note as CR, the inverse circle as LF
// and the house as DEL.
const char16_t* const Hostile =
    u"a\x1b[31mb\a\r\n\x7f\x9b\x85\x9f\x80\x1f ~\u00a0\u00fc"
    u"\u2190[32m\u2022\u266a\u25d9\u2302";

// What a console shows of Hostile, and what a file gets, by code page.
const struct {
  std::uint32_t CodePage;
  const char16_t* Shown;
  std::string File;
} HostileCases[] = {
    // UTF-8 writes the symbols as symbols.
    {65001, u"a?[31mb????????? ~\u00a0\u00fc\u2190[32m\u2022\u266a\u25d9\u2302",
     Utf8(Hostile)},
    // 850 writes them as control bytes (the fake has no no-break space).
    {850, u"a?[31mb????????? ~?\u00fc?[32m????",
     "a\x1b[31mb\a\r\n\x7f????\x1f ~?\x81\x1b[32m\a\r\n\x7f"},
};

TEST_F(KonsoleTest, ACharacterDeviceGetsNoControlByteInAnyCodePage) {
  for (const auto& Case : HostileCases) {
    for (TFakeOutput Output : {TFakeOutput::Console, TFakeOutput::CharDevice}) {
      StartPlatform(Fake);
      Fake.Output = Output;
      Fake.ConsoleCodePage = Case.CodePage;
      Fake.Screen.clear();
      ConsoleWrite(Hostile);
      ConsoleWriteLn(Hostile);
      // The line end of ConsoleWriteLn is the program's own.
      const std::u16string Shown = Case.Shown;
      EXPECT_EQ(DecodeText(Case.CodePage, Fake.Screen),
                Shown + Shown + u"\r\n")
          << Case.CodePage;
    }
  }
}

TEST_F(KonsoleTest, AFileOrPipeGetsTheBytesUnchanged) {
  for (const auto& Case : HostileCases) {
    StartPlatform(Fake);
    Fake.Output = TFakeOutput::File;
    Fake.AnsiCodePage = Case.CodePage;
    Fake.Screen.clear();
    ConsoleWriteLn(Hostile);
    EXPECT_TRUE(StdOutClose());
    EXPECT_EQ(Fake.Screen, Case.File + "\r\n") << Case.CodePage;
  }
}

TEST_F(KonsoleTest, AWriteIsTakenAtItsWordOnlyUpToItsChunk) {
  const std::size_t Chunk = 1 << 20;
  const std::string Long(Chunk + 1000, 'x');
  struct {
    const char* Name;
    std::string Text;
    std::vector<TFakeWriteResult> Results;
    std::vector<std::size_t> Writes;  // the sizes the stream asked for
  } Cases[] = {
      // conhost after a write held up by a selection: twice the bytes.
      {"more than the chunk", "abc", {{5, 10}}, {5}},
      {"far more", "abc", {{5, 0xFFFFFFFFu}}, {5}},
      // conhost's WriteConsoleA: nothing, after writing it all.
      {"nothing", "abc", {{5, 0}}, {5}},
      // A write that took part of it: the rest follows.
      {"a part", "abc", {{2, 2}}, {5, 3}},
      // A text beyond one chunk goes out in two.
      {"a long text", Long, {}, {Chunk, 1000 + 2}},
      {"nothing of a long text", Long, {{Chunk, 0}}, {Chunk, 1000 + 2}},
  };
  for (const auto& Case : Cases) {
    FakePlatform Own;
    StartPlatform(Own);
    Own.WriteResults = Case.Results;
    std::u16string Text(Case.Text.begin(), Case.Text.end());
    EXPECT_EQ(IoErrorOf([&Text] { ConsoleWriteLn(Text); }), 0u) << Case.Name;
    EXPECT_EQ(Own.Screen, Case.Text + "\r\n") << Case.Name;
    std::vector<std::size_t> Sizes;
    for (const std::string& Write : Own.Writes) Sizes.push_back(Write.size());
    EXPECT_EQ(Sizes, Case.Writes) << Case.Name;
    StdOutClose();
  }
  StartPlatform(Fake);
}

// A file or a pipe that takes nothing, as a non-blocking pipe with a full
// buffer does, is asked again; one that never takes anything loses the
// output, which is a failure (ERROR_WRITE_FAULT), not a silent gap.
TEST_F(KonsoleTest, AFileOrPipeThatTakesNothingIsAskedAgainThenFails) {
  const std::vector<TFakeWriteResult> Nothing(16, {0, 0});
  struct {
    const char* Name;
    std::vector<TFakeWriteResult> Results;
    std::uint32_t Error;
    std::string Written;
  } Cases[] = {
      {"once", {{0, 0}}, 0, "abc\r\n"},
      {"16 times", Nothing, 0, "abc\r\n"},
      {"17 times", std::vector<TFakeWriteResult>(17, {0, 0}), 29, ""},
      {"after a part", [&] {
         std::vector<TFakeWriteResult> R{{2, 2}};
         R.insert(R.end(), Nothing.begin(), Nothing.end());
         return R;
       }(), 0, "abc\r\n"},
  };
  for (const auto& Case : Cases) {
    FakePlatform Own;
    StartPlatform(Own);
    Own.Output = TFakeOutput::File;
    Own.WriteResults = Case.Results;
    ConsoleWriteLn(u"abc");
    EXPECT_EQ(StdOutClose(), Case.Error == 0) << Case.Name;
    EXPECT_EQ(Own.Screen, Case.Written) << Case.Name;
    // A full buffer goes out during the write, which then raises.
    FakePlatform Full;
    StartPlatform(Full);
    Full.Output = TFakeOutput::File;
    Full.WriteResults = Case.Results;
    EXPECT_EQ(IoErrorOf([] { ConsoleWrite(std::u16string(5000, u'x')); }),
              Case.Error)
        << Case.Name;
    StdOutClose();
  }
  StartPlatform(Fake);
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

TEST_F(KonsoleTest, ATextThatCannotBeEncodedRaisesAndWritesNothing) {
  Fake.ConsoleCodePage = Fake.AnsiCodePage = 12345;
  for (TFakeOutput Output : {TFakeOutput::Console, TFakeOutput::File}) {
    Fake.Output = Output;
    StartPlatform(Fake);
    EXPECT_EQ(IoErrorOf([] { ConsoleWriteLn(u"one"); }), 87u);
    EXPECT_TRUE(StdOutClose());
    EXPECT_TRUE(Fake.Writes.empty());
  }
}

TEST_F(KonsoleTest, WithoutAHandleEveryWriteRaises) {
  Fake.Output = TFakeOutput::None;
  EXPECT_EQ(IoErrorOf([] { ConsoleWriteLn(u"one"); }), 6u);
  EXPECT_EQ(IoErrorOf([] { ConsoleWrite(u"two"); }), 6u);
  EXPECT_TRUE(Fake.Writes.empty());
}

TEST_F(KonsoleTest, BytesLostAtTheEndAreReported) {
  Fake.Output = TFakeOutput::File;
  Fake.WriteLimit = 3;
  ConsoleWriteLn(u"held back");
  EXPECT_FALSE(StdOutClose());
  EXPECT_EQ(Fake.Screen, "hel");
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
