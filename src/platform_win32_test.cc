// The Win32 platform against the real API (under Wine in the Linux build).
#include "platform_win32.h"

#include <algorithm>
#include <set>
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

// What a console decodes: ESC as EBCDIC and UTF-7 write it, an umlaut.
TEST_F(Win32PlatformTest, DecodeTextInCodePages) {
  struct {
    std::uint32_t CodePage;
    std::string Bytes;
    const char16_t* Text;
  } Cases[] = {
      {850, "\x1b\x81\r\n", u"\x1b\u00fc\r\n"},
      {37, "\x27\x2f\x6f", u"\x1b\a?"},
      {65000, "+ABs-x", u"\x1bx"},
      {65001, "\xc3\xbc", u"\u00fc"},
      {1252, "", u""},
  };
  for (const auto& Case : Cases) {
    std::u16string Text = u"junk";
    EXPECT_EQ(P.DecodeText(Case.CodePage, Case.Bytes, &Text), 0u);
    EXPECT_EQ(Text, Case.Text) << Case.CodePage;
  }
  std::u16string Text;
  EXPECT_NE(P.DecodeText(12345, "x", &Text), 0u);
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
    Target.Valid = Target.CharDevice = Target.Console = true;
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

std::set<std::uint32_t> Enumerated;

BOOL CALLBACK Enumerate(LPWSTR Name) {
  Enumerated.insert(static_cast<std::uint32_t>(wcstoul(Name, nullptr, 10)));
  return TRUE;
}

// Every code page the system accepts, and so a console: those it lists as
// installed, and those it does not list (UTF-7, UTF-8, the ISO 2022 and
// ISCII code pages, GB18030), where IsValidCodePage takes them.
std::vector<std::uint32_t> SystemCodePages() {
  Enumerated.clear();
  EnumSystemCodePagesW(Enumerate, CP_INSTALLED);
  std::set<std::uint32_t> All = Enumerated;
  for (std::uint32_t Extra : {65000u, 65001u, 52936u, 54936u})
    All.insert(Extra);
  for (std::uint32_t Iso = 50220; Iso <= 50229; ++Iso) All.insert(Iso);
  for (std::uint32_t Iscii = 57002; Iscii <= 57011; ++Iscii) All.insert(Iscii);
  std::vector<std::uint32_t> Valid;
  for (std::uint32_t CodePage : All)
    if (IsValidCodePage(CodePage)) Valid.push_back(CodePage);
  return Valid;
}

std::string Converted(std::uint32_t CodePage, const std::u16string& Text) {
  std::wstring Wide(Text.begin(), Text.end());
  int Size = WideCharToMultiByte(CodePage, 0, Wide.data(),
                                 static_cast<int>(Wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  WideCharToMultiByte(CodePage, 0, Wide.data(), static_cast<int>(Wide.size()),
                      &Bytes[0], Size, nullptr, nullptr);
  return Bytes;
}

// Whether the code page writes ASCII as ASCII, a byte for each character.
bool AsciiCompatible(std::uint32_t CodePage) {
  std::u16string Ascii;
  for (char16_t C = 0; C < 0x80; ++C) Ascii += C;
  std::string Bytes = Converted(CodePage, Ascii);
  return Bytes.size() == 0x80 && AsTheConsoleReads(CodePage, Bytes) == Ascii;
}

// The bytes of the rule of version 1.12, which judged bytes: C1 characters
// as "?", then every byte below 0x20 and DEL as "?".
std::string RuleOfBytes(std::uint32_t CodePage, const std::u16string& Text) {
  std::u16string WithoutC1 = Text;
  for (char16_t& C : WithoutC1)
    if (C >= 0x80 && C <= 0x9F) C = u'?';
  std::string Bytes = Converted(CodePage, WithoutC1);
  for (char& Byte : Bytes)
    if (static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7F) Byte = '?';
  return Bytes;
}

std::u16string EveryCharacter() {
  std::u16string Every;
  for (char32_t C = 0; C < 0x10000; ++C)
    if (C < 0xD800 || C > 0xDFFF) Every += static_cast<char16_t>(C);
  return Every;
}

// Every BMP code unit but the surrogates, each once, through the stream's
// console road, in every code page the system accepts: not one control
// character reaches the console, as it decodes the bytes, but the line end
// of the program's own.  A code page that the stream cannot write fails.
// Where the code page writes ASCII as ASCII, the bytes are those of the
// rule of bytes that came before, except where that rule let a control
// character through.
TEST(ConsoleCodePages, NoCharacterReachesAConsoleAsAControlCharacter) {
  const std::u16string Every = EveryCharacter();
  std::vector<std::uint32_t> CodePages = SystemCodePages();
  // The OEM and ANSI code pages of the West, EBCDIC, UTF-7 and UTF-8,
  // whatever else the system has.
  for (std::uint32_t CodePage : {437u, 850u, 1252u, 37u, 65000u, 65001u})
    EXPECT_NE(std::find(CodePages.begin(), CodePages.end(), CodePage),
              CodePages.end())
        << CodePage;
  for (std::uint32_t CodePage : CodePages) {
    ConsoleOfCodePage Console(CodePage);
    StartPlatform(Console);
    StdOutWrite(Every, u"\r\n");
    StdOutFlushStep();
    EXPECT_NO_THROW(StdOutCheck()) << "code page " << CodePage;
    StdOutClose();
    std::u16string Shown = AsTheConsoleReads(CodePage, Console.Bytes);
    ASSERT_GE(Shown.size(), 2u) << "code page " << CodePage;
    EXPECT_EQ(Shown.substr(Shown.size() - 2), u"\r\n") << CodePage;
    Shown.resize(Shown.size() - 2);
    std::vector<unsigned> Controls;
    for (char16_t C : Shown)
      if (IsControl(C)) Controls.push_back(C);
    EXPECT_EQ(Controls, std::vector<unsigned>()) << "code page " << CodePage;
    if (!AsciiCompatible(CodePage)) continue;
    std::string Before = RuleOfBytes(CodePage, Every + u"\r\n");
    Before.replace(Before.size() - 2, 2, "\r\n");
    if (Console.Bytes != Before) {
      std::u16string Then = AsTheConsoleReads(CodePage, Before);
      Then.resize(Then.size() - 2);
      bool Leaked = false;
      for (char16_t C : Then) Leaked = Leaked || IsControl(C);
      EXPECT_TRUE(Leaked) << "code page " << CodePage
                          << ": other bytes than before, for no reason";
    }
  }
}

}  // namespace
