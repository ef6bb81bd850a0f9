// The Win32 platform against the real API (under Wine in the Linux build).
#include "platform_win32.h"

#include <string>

#include "gtest/gtest.h"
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

}  // namespace
