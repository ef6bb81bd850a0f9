#include "stdout_stream.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform_fake.h"

namespace {

const std::u16string CrLf = u"\r\n";

class StdOutStreamTest : public ::testing::Test {
 protected:
  // A write as the console module makes it: the text and its line end in
  // one piece, passed on at once to a character device; the error code of
  // a failure, or 0.
  static std::uint32_t Write(TStdOutStream& Stream, const std::u16string& Text,
                             const std::u16string& LineEnd = u"") {
    Stream.Write(Text, LineEnd);
    Stream.FlushStep();
    return Stream.TakeError();
  }
  std::uint32_t Write(const std::u16string& Text,
                      const std::u16string& LineEnd = u"") {
    return Write(Stream, Text, LineEnd);
  }

  FakePlatform Fake;
  TStdOutStream Stream{&Fake};
};

TEST_F(StdOutStreamTest, EncodesInTheConsoleCodePage) {
  Write(u"ü");
  EXPECT_EQ(Fake.Screen, "\x81");
}

TEST_F(StdOutStreamTest, EncodesAFileInTheAnsiCodePage) {
  Fake.Output = TFakeOutput::File;
  Write(u"Zu überprüfendes Laufwerk. \u20AC", CrLf);
  EXPECT_EQ(Stream.Close(), 0u);
  EXPECT_EQ(Fake.Screen, "Zu \xFC" "berpr\xFC" "fendes Laufwerk. ?\r\n");
}

TEST_F(StdOutStreamTest, AConsoleGetsEveryWriteAtOnce) {
  Write(u"ab");
  EXPECT_EQ(Fake.Screen, "ab");
  Write(u"c", CrLf);
  EXPECT_EQ(Fake.Writes, (std::vector<std::string>{"ab", "c\r\n"}));
  // A long text in one piece, whatever the size of the buffer.
  Write(std::u16string(5000, u'x'));
  ASSERT_EQ(Fake.Writes.size(), 3u);
  EXPECT_EQ(Fake.Writes[2], std::string(5000, 'x'));
}

TEST_F(StdOutStreamTest, ACharacterDeviceIsWrittenAtOnceToo) {
  Fake.Output = TFakeOutput::CharDevice;
  Write(u"ab");
  EXPECT_EQ(Fake.Screen, "ab");
}

TEST_F(StdOutStreamTest, AFileGetsFullBuffersAndTheRestAtTheEnd) {
  Fake.Output = TFakeOutput::File;
  Write(u"first", CrLf);
  EXPECT_TRUE(Fake.Writes.empty());
  Write(std::u16string(5000, u'x'));
  ASSERT_EQ(Fake.Writes.size(), 1u);
  EXPECT_EQ(Fake.Writes[0].size(), 4096u);
  EXPECT_EQ(Stream.Close(), 0u);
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

// What a console and a character device that is no console show of
// Hostile, by code page: a device without a console gets no byte 0x80 to
// 0x9F either, which an 8-bit terminal reads as C1.
const struct {
  std::uint32_t CodePage;
  const char16_t* Console;
  const char16_t* Device;
} Shown[] = {
    // UTF-8 writes the symbols as symbols, of bytes such as 0x86 and 0x80.
    {65001,
     u"a?[31mb????????? ~\u00a0\u00fc\u2190[32m\u2022\u266a\u25d9\u2302",
     u"a?[31mb????????? ~\u00a0\u00fc?[32m????"},
    // 850 writes them as control bytes (the fake has no no-break space),
    // and the umlaut as 0x81.
    {850, u"a?[31mb????????? ~?\u00fc?[32m????",
     u"a?[31mb????????? ~???[32m????"},
    // EBCDIC writes ESC and BEL as printable bytes of ASCII, and "?" as
    // none: a rule of byte values lets them through.  Its lower-case
    // letters are bytes above 0x80.
    {FakeEbcdic, u"a?[31mb????????? ~\u00a0\u00fc?[32m????",
     u"??[31??????????? ?\u00a0\u00fc?[32?????"},
};

TEST_F(StdOutStreamTest, ACharacterDeviceShowsNoControlCharacterInAnyCodePage) {
  for (const auto& Case : Shown) {
    for (TFakeOutput Output : {TFakeOutput::Console, TFakeOutput::CharDevice}) {
      FakePlatform Own;
      TStdOutStream Device(&Own);
      Own.Output = Output;
      Own.ConsoleCodePage = Case.CodePage;
      Write(Device, Hostile);
      Write(Device, Hostile, CrLf);
      // The line end is the program's own.
      const std::u16string Expected =
          Output == TFakeOutput::Console ? Case.Console : Case.Device;
      EXPECT_EQ(DecodeText(Case.CodePage, Own.Screen),
                Expected + Expected + CrLf)
          << Case.CodePage;
      // In one conversion each, checked by decoding it.
      EXPECT_EQ(Own.Writes.size(), 2u);
    }
  }
}

TEST_F(StdOutStreamTest, ACharacterBeyondThePlaneIsOneCharacterOnADevice) {
  // Its UTF-8 bytes F0 9F 98 80 hold C1 values, and a serial line shows the
  // whole character as one "?", not a "?" for each of its halves; a
  // console shows it.
  for (TFakeOutput Output : {TFakeOutput::Console, TFakeOutput::CharDevice}) {
    FakePlatform Own;
    TStdOutStream Device(&Own);
    Own.Output = Output;
    Own.ConsoleCodePage = 65001;
    Write(Device, u"a\U0001F600b\u2190", CrLf);
    EXPECT_EQ(Own.Screen, Output == TFakeOutput::Console
                              ? "a\xF0\x9F\x98\x80" "b\xE2\x86\x90\r\n"
                              : "a?b?\r\n");
  }
}

TEST_F(StdOutStreamTest, AFileOrPipeGetsTheBytesUnchanged) {
  const struct {
    std::uint32_t CodePage;
    std::string File;
  } Cases[] = {
      {65001, Utf8(Hostile)},
      {850, "a\x1b[31mb\a\r\n\x7f????\x1f ~?\x81\x1b[32m\a\r\n\x7f"},
  };
  for (const auto& Case : Cases) {
    FakePlatform Own;
    TStdOutStream File(&Own);
    Own.Output = TFakeOutput::File;
    Own.AnsiCodePage = Case.CodePage;
    Write(File, Hostile, CrLf);
    EXPECT_EQ(File.Close(), 0u);
    EXPECT_EQ(Own.Screen, Case.File + "\r\n") << Case.CodePage;
  }
}

TEST_F(StdOutStreamTest, AWriteIsTakenAtItsWordOnlyUpToItsChunk) {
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
    TStdOutStream Console(&Own);
    Own.WriteResults = Case.Results;
    std::u16string Text(Case.Text.begin(), Case.Text.end());
    EXPECT_EQ(Write(Console, Text, CrLf), 0u) << Case.Name;
    EXPECT_EQ(Own.Screen, Case.Text + "\r\n") << Case.Name;
    std::vector<std::size_t> Sizes;
    for (const std::string& Written : Own.Writes) Sizes.push_back(Written.size());
    EXPECT_EQ(Sizes, Case.Writes) << Case.Name;
  }
}

// A file or a pipe that takes nothing, as a non-blocking pipe with a full
// buffer does, is asked again after a wait that doubles from 1 ms; after
// about a second of waits the output is lost, which is a failure
// (ERROR_WRITE_FAULT), not a silent gap.  Any progress starts the waits
// anew.
TEST_F(StdOutStreamTest, AFileOrPipeThatTakesNothingGetsTimeThenFails) {
  const std::vector<std::uint32_t> Waits = {1, 2, 4, 8, 16, 32, 64, 128, 256,
                                            512};
  auto Nothing = [](std::size_t Times) {
    return std::vector<TFakeWriteResult>(Times, {0, 0});
  };
  struct {
    const char* Name;
    std::vector<TFakeWriteResult> Results;
    std::uint32_t Error;
    std::string Written;
    std::vector<std::uint32_t> Waits;
  } Cases[] = {
      {"once", Nothing(1), 0, "abc\r\n", {1}},
      {"through a second", Nothing(10), 0, "abc\r\n", Waits},
      {"beyond", Nothing(11), 29, "", Waits},
      {"after a part", [&] {
         std::vector<TFakeWriteResult> R = Nothing(5);
         R.push_back({2, 2});
         std::vector<TFakeWriteResult> More = Nothing(10);
         R.insert(R.end(), More.begin(), More.end());
         return R;
       }(), 0, "abc\r\n", {1, 2, 4, 8, 16, 1, 2, 4, 8, 16, 32, 64, 128, 256,
                            512}},
  };
  for (const auto& Case : Cases) {
    FakePlatform Own;
    TStdOutStream File(&Own);
    Own.Output = TFakeOutput::File;
    Own.WriteResults = Case.Results;
    Write(File, u"abc", CrLf);
    EXPECT_EQ(File.Close(), Case.Error) << Case.Name;
    EXPECT_EQ(Own.Screen, Case.Written) << Case.Name;
    EXPECT_EQ(Own.Waits, Case.Waits) << Case.Name;
    // A full buffer goes out during the write, which then fails.
    FakePlatform Full;
    TStdOutStream Buffered(&Full);
    Full.Output = TFakeOutput::File;
    Full.WriteResults = Case.Results;
    EXPECT_EQ(Write(Buffered, std::u16string(5000, u'x')), Case.Error)
        << Case.Name;
  }
  // A console that reports nothing has taken it all: no wait.
  Write(u"abc");
  EXPECT_TRUE(Fake.Waits.empty());
}

TEST_F(StdOutStreamTest, ATextThatCannotBeEncodedFailsAndWritesNothing) {
  for (TFakeOutput Output : {TFakeOutput::Console, TFakeOutput::File}) {
    FakePlatform Own;
    TStdOutStream Unknown(&Own);
    Own.ConsoleCodePage = Own.AnsiCodePage = 12345;
    Own.Output = Output;
    EXPECT_EQ(Write(Unknown, u"one", CrLf), 87u);
    EXPECT_EQ(Unknown.Close(), 0u);
    EXPECT_TRUE(Own.Writes.empty());
  }
}

TEST_F(StdOutStreamTest, WithoutAHandleEveryWriteFails) {
  Fake.Output = TFakeOutput::None;
  EXPECT_EQ(Write(u"one", CrLf), 6u);
  EXPECT_EQ(Write(u"two"), 6u);
  EXPECT_TRUE(Fake.Writes.empty());
}

TEST_F(StdOutStreamTest, BytesLostAtTheEndAreReported) {
  Fake.Output = TFakeOutput::File;
  Fake.WriteLimit = 3;
  Write(u"held back", CrLf);
  EXPECT_EQ(Stream.Close(), 112u);
  EXPECT_EQ(Fake.Screen, "hel");
}

}  // namespace
