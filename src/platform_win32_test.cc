// The Win32 platform against the real API (under Wine in the Linux build).
#include "platform_win32.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runtime.h"
#include "win32.h"

namespace {

// Standard output pointed at another handle for the length of a test.
class StdOutRedirect {
 public:
  explicit StdOutRedirect(HANDLE Handle)
      : FSaved(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, Handle);
  }
  ~StdOutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, FSaved); }

 private:
  HANDLE FSaved;
};

class Win32PlatformTest : public ::testing::Test {
 protected:
  Win32Platform P;
};

TEST_F(Win32PlatformTest, FullPathName) {
  EXPECT_EQ(P.FullPathName(u"C:\\a\\..\\b\\.\\c"), u"C:\\b\\c");
  EXPECT_EQ(P.FullPathName(u"c:\\..\\.."), u"c:\\");
  EXPECT_EQ(P.FullPathName(u"\\\\server\\share\\x\\..\\y"),
            u"\\\\server\\share\\y");
  EXPECT_EQ(P.FullPathName(u"\\\\server\\share"), u"\\\\server\\share");
  EXPECT_EQ(P.FullPathName(u""), u"");
  std::u16string Current = P.CurrentDirectory();
  ASSERT_GE(Current.size(), 3u);
  EXPECT_EQ(P.FullPathName(u"x"),
            Current + (Current.back() == u'\\' ? u"" : u"\\") + u"x");
  // Longer than MAX_PATH.
  std::u16string Long = u"C:\\" + std::u16string(400, u'a') + u"\\b";
  EXPECT_EQ(P.FullPathName(Long), Long);
}

TEST_F(Win32PlatformTest, ExecutablePath) {
  std::u16string Path = P.ExecutablePath();
  ASSERT_GT(Path.size(), 4u);
  EXPECT_EQ(Path.substr(Path.size() - 4), u".exe");
  EXPECT_EQ(Path[1], u':');
}

// The test links user32; the program takes the same mapping from kernel32.
TEST_F(Win32PlatformTest, UpperCaseIsTheMappingOfCharUpperBuff) {
  std::u16string Every;
  for (char32_t C = 1; C < 0x10000; ++C) Every += static_cast<char16_t>(C);
  std::wstring Expected(Every.begin(), Every.end());
  CharUpperBuffW(&Expected[0], static_cast<DWORD>(Expected.size()));
  EXPECT_EQ(P.UpperCase(Every), std::u16string(Expected.begin(), Expected.end()));
}

TEST_F(Win32PlatformTest, UpperCaseMapsOneCodeUnitToOne) {
  EXPECT_EQ(P.UpperCase(u"abc/?äöüß\u00FF\u012F\u017C"),
            u"ABC/?ÄÖÜß\u0178\u012E\u017B");
  EXPECT_EQ(P.UpperCase(u""), u"");
  std::u16string Surrogates = u"\U0001F600";
  EXPECT_EQ(P.UpperCase(Surrogates), Surrogates);
}

// The test runs under LC_ALL=de_DE.UTF-8.
TEST_F(Win32PlatformTest, GermanFormatSettings) {
  TFormatSettings Settings = P.UserFormatSettings();
  EXPECT_EQ(Settings.DecimalSeparator, u',');
  EXPECT_EQ(Settings.LongMonthNames[0], u"Januar");
  EXPECT_EQ(Settings.LongMonthNames[2], u"März");
  EXPECT_EQ(Settings.LongMonthNames[11], u"Dezember");
  for (const std::u16string& Name : Settings.ShortDayNames) EXPECT_FALSE(Name.empty());
  for (const std::u16string& Name : Settings.ShortMonthNames) EXPECT_FALSE(Name.empty());
}

TEST_F(Win32PlatformTest, SetErrorModeReturnsThePreviousMode) {
  std::uint32_t Before = P.SetErrorMode(SemFailCriticalErrors);
  EXPECT_EQ(P.SetErrorMode(Before), SemFailCriticalErrors);
  EXPECT_EQ(GetErrorMode(), Before);
}

TEST_F(Win32PlatformTest, VolumeQueries) {
  std::uint64_t Free = 0, Total = 0;
  ASSERT_TRUE(P.QueryDiskSpace(u"C:\\", &Free, &Total));
  EXPECT_GT(Total, 0u);
  EXPECT_LE(Free, Total);
  char16_t Label[261];
  EXPECT_TRUE(P.QueryVolumeLabel(u"C:\\", Label, 261));
  // No drive is mapped to Q: in the test prefix.
  EXPECT_FALSE(P.QueryDiskSpace(u"Q:\\", &Free, &Total));
  EXPECT_FALSE(P.QueryVolumeLabel(u"Q:\\", Label, 261));
  EXPECT_FALSE(P.QueryDiskSpace(u"\\\\nowhere\\share\\", &Free, &Total));
}

TEST_F(Win32PlatformTest, EncodeTextInCodePages) {
  struct {
    std::uint32_t CodePage;
    const char16_t* Text;
    std::string Bytes;
  } Cases[] = {
      {850, u"ü", "\x81"},
      {437, u"Ä", "\x8E"},
      {1252, u"ü€", "\xFC\x80"},
      {1252, u"\u4E2D", "?"},
      {65001, u"ü", "\xC3\xBC"},
      {850, u"a\r\nb", "a\r\nb"},
      {850, u"", ""},
      // The symbols that the OEM code pages write as the control bytes
      // whose glyphs they are: what the console rule of the stream is for.
      {850, u"\u2190\u2022\u266A\u25D9\u25D8\u25CB\u2302",
       "\x1b\x07\x0d\x0a\x08\x09\x7f"},
      {437, u"\u2190\u2022\u266A\u00A7\u00B6", "\x1b\x07\x0d\x15\x14"},
      {869, u"\u2013\u2014", "\x16\x16"},
      // Best fit, which the console shows: 437 has no \u00d8.
      {437, u"\u00D8", "O"},
  };
  for (const auto& Case : Cases) {
    std::string Bytes = "junk";
    EXPECT_EQ(P.EncodeText(Case.CodePage, Case.Text, &Bytes), 0u);
    EXPECT_EQ(Bytes, Case.Bytes) << Case.CodePage;
  }
  std::string Bytes;
  EXPECT_NE(P.EncodeText(12345, u"x", &Bytes), 0u);
}

TEST_F(Win32PlatformTest, StandardOutputIntoAPipe) {
  HANDLE Read, Write;
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
  StdOutRedirect Redirect(Write);
  TStdOutTarget Target = P.OpenStdOut();
  EXPECT_TRUE(Target.Valid);
  EXPECT_FALSE(Target.CharDevice);
  EXPECT_EQ(Target.CodePage, GetACP());
  std::uint32_t Mode;
  EXPECT_FALSE(P.GetConsoleMode(reinterpret_cast<THandle>(Write), &Mode));
  std::uint32_t Written = 0;
  EXPECT_EQ(P.WriteStdOut("abc\r\n", 5, &Written), 0u);
  EXPECT_EQ(Written, 5u);
  char Buffer[8];
  DWORD Got = 0;
  ASSERT_TRUE(ReadFile(Read, Buffer, sizeof(Buffer), &Got, nullptr));
  EXPECT_EQ(std::string(Buffer, Got), "abc\r\n");
  // Nobody reads any more.
  CloseHandle(Read);
  EXPECT_NE(P.WriteStdOut("x", 1, &Written), 0u);
  CloseHandle(Write);
}

// NUL in a process without a console, as a service or a scheduled task
// runs: GetConsoleOutputCP gives 0, and the stream takes the ANSI code
// page, as for a file.  (Wine gives no console of a code page to a process
// without a terminal: the tests in a terminal check the console's.)
TEST_F(Win32PlatformTest, StandardOutputOnACharacterDeviceWithoutAConsole) {
  HANDLE Nul = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
  ASSERT_NE(Nul, INVALID_HANDLE_VALUE);
  StdOutRedirect Redirect(Nul);
  FreeConsole();
  ASSERT_EQ(GetConsoleOutputCP(), 0u);
  TStdOutTarget Target = P.OpenStdOut();
  EXPECT_TRUE(Target.Valid);
  EXPECT_TRUE(Target.CharDevice);
  EXPECT_EQ(Target.CodePage, GetACP());
  std::uint32_t Written = 0;
  EXPECT_EQ(P.WriteStdOut("abc", 3, &Written), 0u);
  EXPECT_EQ(Written, 3u);
  CloseHandle(Nul);
}

TEST_F(Win32PlatformTest, NoStandardOutput) {
  StdOutRedirect Redirect(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(P.OpenStdOut().Valid);
  StdOutRedirect None(nullptr);
  EXPECT_FALSE(P.OpenStdOut().Valid);
}

// The console write path of the stream, with Windows' own conversion: a
// console of the given code page whose bytes are kept.
class ConsoleOfCodePage : public Win32Platform {
 public:
  explicit ConsoleOfCodePage(std::uint32_t CodePage) : FCodePage(CodePage) {}
  TStdOutTarget OpenStdOut() override {
    TStdOutTarget Target;
    Target.Valid = Target.CharDevice = true;
    Target.CodePage = FCodePage;
    return Target;
  }
  std::uint32_t WriteStdOut(const char* Data, std::uint32_t Size,
                            std::uint32_t* Written) override {
    Bytes.append(Data, Size);
    *Written = Size;
    return 0;
  }
  std::string Bytes;

 private:
  std::uint32_t FCodePage;
};

// The text of Bytes as a console of that code page reads them.
std::u16string AsTheConsoleReads(std::uint32_t CodePage,
                                 const std::string& Bytes) {
  int Length = MultiByteToWideChar(CodePage, 0, Bytes.data(),
                                   static_cast<int>(Bytes.size()), nullptr, 0);
  std::vector<wchar_t> Wide(static_cast<std::size_t>(Length) + 1);
  MultiByteToWideChar(CodePage, 0, Bytes.data(), static_cast<int>(Bytes.size()),
                      Wide.data(), Length);
  return std::u16string(Wide.begin(), Wide.begin() + Length);
}

bool IsControl(char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F); }

// Every code page a console can take.
const std::uint32_t ConsoleCodePages[] = {
    437,  737,  775,  850,  852,  855,  857,  860,  861,  862,
    863,  864,  865,  866,  869,  874,  932,  936,  949,  950,
    1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001};

// Every BMP code unit but the surrogates, each once, through the stream's
// console road: not one control character reaches the console, whatever
// the code page makes of the symbols, but the line end of the program's own.
TEST(ConsoleCodePages, NoCharacterReachesAConsoleAsAControlByte) {
  std::u16string Every;
  for (char32_t C = 0; C < 0x10000; ++C)
    if (C < 0xD800 || C > 0xDFFF) Every += static_cast<char16_t>(C);
  for (std::uint32_t CodePage : ConsoleCodePages) {
    ConsoleOfCodePage Console(CodePage);
    StartPlatform(Console);
    StdOutWrite(Every, u"\r\n");
    StdOutFlushStep();
    EXPECT_NO_THROW(StdOutCheck()) << CodePage;
    StdOutClose();
    std::u16string Shown = AsTheConsoleReads(CodePage, Console.Bytes);
    ASSERT_GE(Shown.size(), 2u) << CodePage;
    EXPECT_EQ(Shown.substr(Shown.size() - 2), u"\r\n") << CodePage;
    Shown.resize(Shown.size() - 2);
    std::vector<unsigned> Controls;
    for (char16_t C : Shown)
      if (IsControl(C)) Controls.push_back(C);
    EXPECT_EQ(Controls, std::vector<unsigned>()) << "code page " << CodePage;
  }
}

}  // namespace
