/*
 * Runs MavoMain end to end against a FakePlatform and checks the bytes that reach its Screen, the
 * services called and their order, the exit code and the drive globals left behind. MavoTest gives
 * each test a fresh fake with three drives and a UTF-8 console. Run only swaps the command line,
 * so loops over cases clear the recorders they read. The word primitives and the report lines are
 * also tested on their own, without a run, through BuildReportLines and AlignReportLines.
 */
#include "mavo.h"

#include <algorithm>
#include <array>
#include <string>

#include "gtest/gtest.h"
#include "platform_fake.h"
#include "runtime.h"
#include "test_texts.h"

namespace {

// Ends every text with CRLF, the last one included, so Lines({"a"}) is "a\r\n" and an empty list
// gives the empty string; the output is compared byte for byte.
std::string Lines(std::initializer_list<const char*> Texts) {
  std::string Result;
  for (const char* Text : Texts) Result += std::string(Text) + "\r\n";
  return Result;
}

const std::string Banner = MAVO_TEST_BANNER;
const std::string Help = MAVO_TEST_HELP;

// The headline and aligned lines for drive D: of SetUp, 1000202273280 bytes in all and
// 463202273280 free; used is their difference, 537000000000.
const std::string ExampleReport = Lines(
    {"Speicherinformationen von Laufwerk D: [System]:",
     "Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
     "Belegt:     500,12 GigaByte    (537.000.000.000 Bytes)   53,69%",
     "Mavo:       431,39 GigaByte    (463.202.273.280 Bytes)   46,31%"});

// A run of the whole program against the fake platform.  The console takes
// UTF-8, so that the expected texts read as they are; "\a" in the output
// marks a beep.
class MavoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake.ConsoleCodePage = 65001;
    // The error mode in force before the run; the tests expect 0x8000 back after every road.
    Fake.ErrorMode = 0x8000;
    Fake.CurrentDirectoryText = u"C:\\Users\\Test";
    Fake.AddDrive(u"C:", 500107862016, 100000000000, u"Windows");
    Fake.AddDrive(u"D:", 1000202273280, 463202273280, u"System");
    // A share added with no label argument, 1048576 bytes and nothing free.
    Fake.AddDrive(u"\\\\SERVER\\SHARE", 1048576, 0);
  }

  // Only the command line changes between runs; the fake keeps Screen, Calls and its other
  // recorders, so callers clear what they compare.
  int Run(const std::u16string& Arguments) {
    Fake.SetArguments(Arguments);
    return MavoMain(Fake);
  }

  FakePlatform Fake;
};

// The first switch decides: "/? /x" shows the help while "/x /?" rejects "/X", a drive before or
// after "/?" is ignored, and "d:/x" counts as a switch. A rejected switch beeps before the help
// and is echoed with its first character after the slash upper-cased, and printf-style signs kept
// as text.
TEST_F(MavoTest, SwitchRoads) {
  struct {
    const char16_t* Arguments;
    std::string Output;
  } Cases[] = {
      {u"/?", Help},
      {u"/h", Help},
      {u"/H", Help},
      {u"/? d:", Help},
      {u"d: /?", Help},
      {u"q: /h", Help},
      {u"/? /x", Help},
      {u"/x", "\a" + Help + Lines({"Der Parameter \"/X\" existiert nicht!"})},
      {u"/help",
       "\a" + Help + Lines({"Der Parameter \"/Help\" existiert nicht!"})},
      {u"/x /?", "\a" + Help + Lines({"Der Parameter \"/X\" existiert nicht!"})},
      {u"d:/x", "\a" + Help + Lines({"Der Parameter \"/X\" existiert nicht!"})},
      {u"/%s%d%n", "\a" + Help +
                       Lines({"Der Parameter \"/%s%d%n\" existiert nicht!"})},
      // "!" is an ordinary character, no blank.
      {u"/!", "\a" + Help + Lines({"Der Parameter \"/!\" existiert nicht!"})},
  };
  for (const auto& Case : Cases) {
    // The fixture lives for the whole loop, so each case starts from an empty screen and no
    // queried roots.
    Fake.Screen.clear();
    Fake.QueriedRoots.clear();
    EXPECT_EQ(Run(Case.Arguments), 0) << Utf8(Case.Arguments);
    EXPECT_EQ(Fake.Screen, Banner + Case.Output) << Utf8(Case.Arguments);
    // The drive is not examined.
    EXPECT_TRUE(Fake.QueriedRoots.empty()) << Utf8(Case.Arguments);
  }
}

// D: exists but is not ready, while Q: and the share are not in the fake at all; both give the
// same beep and line, with the name upper-cased and the path cut to its drive or share.
TEST_F(MavoTest, ADriveThatIsNotReady) {
  Fake.Drives[u"D:"].Ready = false;
  struct {
    const char16_t* Arguments;
    const char* Line;
  } Cases[] = {
      {u"d:", "Das Laufwerk D: ist nicht betriebsbereit!"},
      {u"q:\\x", "Das Laufwerk Q: ist nicht betriebsbereit!"},
      {u"\\\\nowhere\\share\\x",
       "Das Laufwerk \\\\NOWHERE\\SHARE ist nicht betriebsbereit!"},
  };
  for (const auto& Case : Cases) {
    Fake.Screen.clear();
    EXPECT_EQ(Run(Case.Arguments), 0);
    EXPECT_EQ(Fake.Screen, Banner + "\a" + Lines({Case.Line}));
    // The test expects both globals to read 0 after this road.
    EXPECT_EQ(DriveTotal, 0);
    EXPECT_EQ(DriveFree, 0);
  }
}

// The whole report follows the banner, with no beep.
TEST_F(MavoTest, TheReportRoad) {
  EXPECT_EQ(Run(u"d:"), 0);
  EXPECT_EQ(Fake.Screen, Banner + ExampleReport);
  EXPECT_EQ(DriveTotal, 1000202273280);
  EXPECT_EQ(DriveFree, 463202273280);
  EXPECT_EQ(Fake.Beeps, 0);
}

// Each case gives an argument, the current directory, the name the headline must show and the root
// every query must use. An argument without a drive part, such as "x", "\x" or "!d:", falls back
// to the drive of the current directory. Only the first argument counts. E: gets its own current
// directory, and "e:" still queries its root.
TEST_F(MavoTest, DriveSelection) {
  Fake.AddDrive(u"E:", 1, 1).CurrentDirectory = u"E:\\Tief\\drin";
  struct {
    const char16_t* Arguments;
    const char16_t* CurrentDirectory;
    const char* DriveName;
    const char16_t* Root;
  } Cases[] = {
      {u"", u"C:\\Users\\Test", "C:", u"C:\\"},
      {u"d:", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"D:", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"d:\\any\\path", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"e:", u"C:\\Users\\Test", "E:", u"E:\\"},
      {u"x", u"C:\\Users\\Test", "C:", u"C:\\"},
      {u"\\x", u"C:\\Users\\Test", "C:", u"C:\\"},
      {u"!d:", u"C:\\Users\\Test", "C:", u"C:\\"},
      {u"x", u"D:\\work", "D:", u"D:\\"},
      {u"", u"D:\\work", "D:", u"D:\\"},
      {u"d: e:", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"x d:", u"C:\\Users\\Test", "C:", u"C:\\"},
      {u"\"d:\\Program Files\\x\"", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"d:\\..\\..\\..", u"C:\\Users\\Test", "D:", u"D:\\"},
      {u"\\\\server\\share\\dir", u"C:\\Users\\Test", "\\\\SERVER\\SHARE",
       u"\\\\SERVER\\SHARE\\"},
      {u"", u"\\\\server\\share\\dir", "\\\\SERVER\\SHARE",
       u"\\\\SERVER\\SHARE\\"},
  };
  for (const auto& Case : Cases) {
    Fake.CurrentDirectoryText = Case.CurrentDirectory;
    Fake.Screen.clear();
    Fake.QueriedRoots.clear();
    EXPECT_EQ(Run(Case.Arguments), 0);
    std::string Where = Utf8(Case.Arguments) + " in " + Utf8(Case.CurrentDirectory);
    std::string Headline = "Speicherinformationen von Laufwerk " +
                           std::string(Case.DriveName) + " [";
    // Compares only the headline up to the "[" that opens the label, right after the banner.
    EXPECT_EQ(Fake.Screen.compare(Banner.size(), Headline.size(), Headline), 0)
        << Where << "\n" << Fake.Screen;
    // Ready, total, free, label.
    EXPECT_EQ(Fake.QueriedRoots, TStringArray(4, Case.Root)) << Where;
  }
}

// Free and total are set to distinct values, so outputs taken the wrong way round would show as
// 250 and 1000 swapped.
TEST_F(MavoTest, TotalThenFreeForTheCaller) {
  Fake.Drives[u"D:"].FreeForCaller = 250;
  Fake.Drives[u"D:"].Total = 1000;
  EXPECT_EQ(Run(u"d:"), 0);
  EXPECT_EQ(DriveTotal, 1000);
  EXPECT_EQ(DriveFree, 250);
  std::vector<std::string> Queries;
  // rfind with position 0 is a starts-with test; it keeps only the volume queries.
  for (const std::string& Call : Fake.Calls)
    if (Call.rfind("Query", 0) == 0) Queries.push_back(Call);
  EXPECT_EQ(Queries, (std::vector<std::string>{
                         "QueryDiskSpace(D:\\)", "QueryDiskSpace(D:\\)",
                         "QueryDiskSpace(D:\\)", "QueryVolumeLabel(D:\\)"}));
}

// The order of start-up calls for a help run, up to the restore of the error mode. The filter
// drops every UpperCase call once three calls are kept, so only the first one, of "Jan", stays in
// the list.
TEST_F(MavoTest, StartUpOrder) {
  Run(u"/?");
  std::vector<std::string> Calls;
  for (const std::string& Call : Fake.Calls)
    if (Call.rfind("UpperCase(", 0) != 0 || Calls.size() < 3)
      Calls.push_back(Call);
  std::vector<std::string> Expected = {
      "DeclareConsoleProgram", "UserFormatSettings", "UpperCase(Jan)",
      "GetStdHandle(-10)",     "GetStdHandle(-11)",  "GetConsoleMode(11)",
      "SetConsoleMode(11,1)",  "GetConsoleMode(10)", "SetConsoleMode(10,1)",
      "SetErrorMode(1)",       "OpenStdOut",         "CommandLine",
      "SetErrorMode(32768)"};
  EXPECT_EQ(Calls, Expected);
  // The fake supplies "Jan" and "Januar", so start-up replaces January's names with these.
  EXPECT_EQ(FormatSettings.ShortMonthNames[0], u"Jän");
  EXPECT_EQ(FormatSettings.LongMonthNames[0], u"Jänner");
}

// Each road sets mode 1 once at start-up and restores 0x8000 once at the end; the unready Q: adds
// two more calls of 1, the report of D: eight more.
TEST_F(MavoTest, TheErrorModeIsSetForTheRunAndRestoredOnce) {
  struct {
    const char16_t* Arguments;
    std::vector<std::uint32_t> Calls;
  } Cases[] = {
      {u"/?", {1, 0x8000}},
      {u"q:", {1, 1, 1, 0x8000}},
      {u"d:", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0x8000}},
  };
  for (const auto& Case : Cases) {
    Fake.ErrorModeCalls.clear();
    Run(Case.Arguments);
    EXPECT_EQ(Fake.ErrorModeCalls, Case.Calls) << Utf8(Case.Arguments);
    EXPECT_EQ(Fake.ErrorMode, 0x8000u);
  }
}

// Each case makes the eighth EncodeText call throw. The report stops after the headline, and a
// beep, a blank line and the exception's name follow. bad_alloc and length_error both show as
// EOutOfMemory, anything else as Exception with its what() text. The exit code stays 0 and the
// original error mode is back.
TEST_F(MavoTest, AServiceFailingInsideTheReport) {
  struct {
    TFakeFailure Failure;
    const char* Line;
  } Cases[] = {
      {TFakeFailure::BadAlloc, "EOutOfMemory: Zu wenig Arbeitsspeicher"},
      {TFakeFailure::LengthError, "EOutOfMemory: Zu wenig Arbeitsspeicher"},
      {TFakeFailure::RuntimeError, "Exception: service failed"},
  };
  for (const auto& Case : Cases) {
    Fake.Screen.clear();
    // EncodeCalls counts over the fake's whole life, so it is reset for each case to put the
    // eighth call in the same place.
    Fake.EncodeCalls = 0;
    Fake.Beeps = 0;
    // The encodings of the banner block and the headline come first.
    Fake.FailAtEncode = 8;
    Fake.Failure = Case.Failure;
    EXPECT_EQ(Run(u"d:"), 0) << Case.Line;
    EXPECT_EQ(Fake.Screen,
              Banner +
                  Lines({"Speicherinformationen von Laufwerk D: [System]:"}) +
                  "\a" + Lines({"", Case.Line}));
    EXPECT_EQ(Fake.Beeps, 1);
    EXPECT_EQ(Fake.ErrorMode, 0x8000u);
  }
}

TEST_F(MavoTest, AWriteFailingInsideTheReport) {
  const std::string Headline =
      Lines({"Speicherinformationen von Laufwerk D: [System]:"});
  // Room for the banner, the headline and exactly the 10 bytes of "Insgesamt:"; FailOnce lifts the
  // limit after that short write, so the error report that follows is written in full.
  Fake.WriteLimit = Banner.size() + Headline.size() + 10;
  Fake.FailOnce = true;
  EXPECT_EQ(Run(u"d:"), 0);
  EXPECT_EQ(Fake.Screen,
            Banner + Headline + "Insgesamt:" + "\a" +
                Lines({"", "EInOutError: Die Ausgabe konnte nicht geschrieben "
                           "werden (Fehler 112)"}));
}

// Without FailOnce the limit stays, so the error report is cut too. The screen ends with the 10
// bytes that fit and the beep, and the exit code is 1.
TEST_F(MavoTest, WhenTheFailureCannotBeReportedEither) {
  Fake.WriteLimit = Banner.size() + 10;
  EXPECT_EQ(Run(u"d:"), 1);
  EXPECT_EQ(Fake.Screen, Banner + "Speicherin\a");
  EXPECT_EQ(Fake.ErrorMode, 0x8000u);
}

// No usable handle, or a code page 12345 that the fake's EncodeText rejects, means nothing reaches
// WriteStdOut, for console and file alike.
TEST_F(MavoTest, OutputThatCannotBeWrittenAtAll) {
  struct {
    TFakeOutput Output;
    std::uint32_t CodePage;  // of the console and the ANSI code page
  } Cases[] = {
      {TFakeOutput::None, 850},
      // A code page the system cannot convert to.
      {TFakeOutput::Console, 12345},
      {TFakeOutput::File, 12345},
  };
  for (const auto& Case : Cases) {
    Fake.Output = Case.Output;
    Fake.ConsoleCodePage = Fake.AnsiCodePage = Case.CodePage;
    Fake.Beeps = 0;
    EXPECT_EQ(Run(u"/?"), 1) << Case.CodePage;
    // The failure is reported with a beep, and its report is lost too.
    EXPECT_EQ(Fake.Beeps, 1);
    EXPECT_TRUE(Fake.Writes.empty());
    EXPECT_EQ(Fake.ErrorMode, 0x8000u);
  }
}

// Output to a file arrives in one write at the end, encoded in the ANSI page 1252. "überprüf" is
// 10 bytes of UTF-8 in the expected text but 8 bytes here, each ü as the single byte 0xFC.
TEST_F(MavoTest, AFileGetsEverythingAtTheEnd) {
  Fake.Output = TFakeOutput::File;
  Fake.AnsiCodePage = 1252;
  EXPECT_EQ(Run(u"/?"), 0);
  ASSERT_EQ(Fake.Writes.size(), 1u);
  std::string Expected = Banner + Help;
  Expected.replace(Expected.find("überprüf"), 10, "\xFC" "berpr\xFC" "f");
  EXPECT_EQ(Fake.Writes[0], Expected);
}

// The file write is cut at 100 bytes, and that short write alone turns the exit code into 1.
TEST_F(MavoTest, BytesThatCannotBeWrittenAtTheEndFailTheRun) {
  Fake.Output = TFakeOutput::File;
  Fake.WriteLimit = 100;
  EXPECT_EQ(Run(u"d:"), 1);
  EXPECT_EQ(Fake.Screen.size(), 100u);
}

// A pipe that reports success and takes nothing, again and again, as a
// full non-blocking one does: the output is lost, and the exit code says
// so.  A console's count of nothing means all, as conhost reports it.
TEST_F(MavoTest, APipeThatTakesNothingFailsTheRun) {
  Fake.Output = TFakeOutput::File;
  // Every write takes 0 bytes and reports 0, so nothing ever reaches Screen.
  Fake.WriteResults.assign(100, {0, 0});
  EXPECT_EQ(Run(u"d:"), 1);
  EXPECT_EQ(Fake.Screen, "");
  // A second, separate fake whose writes take up to 1000 bytes but report 0; the report still
  // arrives whole and the exit code is 0.
  FakePlatform Console;
  Console.ConsoleCodePage = 65001;
  Console.AddDrive(u"D:", 1000202273280, 463202273280, u"System");
  Console.WriteResults.assign(100, {1000, 0});
  Console.SetArguments(u"d:");
  EXPECT_EQ(MavoMain(Console), 0);
  EXPECT_EQ(Console.Screen, Banner + ExampleReport);
}

// Percent and printf-style signs in a share name and a label come out as plain text; the headline
// shows the name upper-cased, as the fake keys it.
TEST_F(MavoTest, LabelsAndNamesAreData) {
  Fake.AddDrive(u"\\\\%S\\%N", 1000, 250, u"100% %s %d %1.2f");
  EXPECT_EQ(Run(u"\\\\%s\\%n"), 0);
  EXPECT_EQ(Fake.Screen,
            Banner + Lines({"Speicherinformationen von Laufwerk \\\\%S\\%N "
                            "[100% %s %d %1.2f]:",
                            "Insgesamt:  1.000 Bytes     (1.000 Bytes)  100,00%",
                            "Belegt:       750 Bytes       (750 Bytes)   75,00%",
                            "Mavo:         250 Bytes       (250 Bytes)   25,00%"}));
}

TEST_F(MavoTest, ALabelCannotDriveTheTerminal) {
  // ESC and BEL from a USB stick or an SMB server, and a C1 character
  // from the command line.
  Fake.Drives[u"D:"].Label = u"Sys\x1b]0;pwned\atem";
  // On the console the label's ESC and BEL each show as "?".
  const std::string Report = Lines(
      {"Speicherinformationen von Laufwerk D: [Sys?]0;pwned?tem]:",
       "Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
       "Belegt:     500,12 GigaByte    (537.000.000.000 Bytes)   53,69%",
       "Mavo:       431,39 GigaByte    (463.202.273.280 Bytes)   46,31%"});
  EXPECT_EQ(Run(u"d:"), 0);
  EXPECT_EQ(Fake.Screen, Banner + Report);
  // A UTF-8 file gets the label unchanged; only the console output replaces the control
  // characters.
  FakePlatform Piped;
  Piped.Output = TFakeOutput::File;
  Piped.AnsiCodePage = 65001;
  Piped.AddDrive(u"D:", 1000202273280, 463202273280, u"Sys\x1b]0;pwned\atem");
  Piped.SetArguments(u"d:");
  EXPECT_EQ(MavoMain(Piped), 0);
  std::string Unchanged = Report;
  // 16 is the length of "Sys?]0;pwned?tem".
  Unchanged.replace(Unchanged.find("Sys?]0;pwned?tem"), 16,
                    "Sys\x1b]0;pwned\atem");
  EXPECT_EQ(Piped.Screen, Banner + Unchanged);
  // U+009B from the command line also shows as "?" in the echoed switch; rfind picks the last line
  // of the reused screen.
  EXPECT_EQ(Run(u"/x\u009b2J"), 0);
  EXPECT_EQ(Fake.Screen.substr(Fake.Screen.rfind("Der")),
            "Der Parameter \"/X?2J\" existiert nicht!\r\n");
}

// A German console's code page 850, as Windows' conversion writes it: the
// arrow to the left as ESC, the bullet as BEL, the note as CR, the inverse
// circle as LF and the house as DEL.  Not one of them reaches the console.
TEST_F(MavoTest, SymbolsThatTheCodePageWritesAsControlBytes) {
  // In the expected report, the 15 characters of the label's console form take the place of the 6
  // of "System".
  Fake.ConsoleCodePage = 850;
  Fake.Drives[u"D:"].Label = u"X\u2190[32mY\u2022Z\u266aW\u25d9V\u2302U";
  EXPECT_EQ(Run(u"d:"), 0);
  std::string Report = ExampleReport;
  Report.replace(Report.find("System"), 6, "X?[32mY?Z?W?V?U");
  EXPECT_EQ(Fake.Screen, Banner + Report);
}

// An empty label still gives brackets; the 40 bytes end at the "]".
TEST_F(MavoTest, ADriveWithoutLabel) {
  Fake.Drives[u"D:"].Label.clear();
  EXPECT_EQ(Run(u"d:"), 0);
  EXPECT_EQ(Fake.Screen.substr(Banner.size(), 40),
            "Speicherinformationen von Laufwerk D: []");
}

// Only U+0020 separates words, so a tab or a no-break space joins its neighbours. Positions count
// from 1: in " a  bc " the second word starts at 5. An N of 0, below 0 or past the last word gives
// 0.
TEST(WordPrimitives, CountStartAndLength) {
  EXPECT_EQ(CountWords(u""), 0);
  EXPECT_EQ(CountWords(u"   "), 0);
  EXPECT_EQ(CountWords(u" a  b "), 2);
  EXPECT_EQ(CountWords(u"a\tb\u00A0c"), 1);
  EXPECT_EQ(WordStart(u" a  bc ", 1), 2);
  EXPECT_EQ(WordStart(u" a  bc ", 2), 5);
  EXPECT_EQ(WordStart(u" a  bc ", 3), 0);
  EXPECT_EQ(WordStart(u" a  bc ", 0), 0);
  EXPECT_EQ(WordStart(u" a  bc ", -1), 0);
  EXPECT_EQ(WordLength(u" a  bc ", 2), 2);
  EXPECT_EQ(WordLength(u" a  bc", 2), 2);
  EXPECT_EQ(WordLength(u" a  bc", 3), 0);
  EXPECT_EQ(WordLength(u" a  bc", 0), 0);
}

// Builds and aligns report lines without a run; SetUp hands a fresh fake to StartPlatform before
// each test.
class ReportLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { StartPlatform(Fake); }

  std::array<std::u16string, 3> Report(std::int64_t Total, std::int64_t Free) {
    std::array<std::u16string, 3> Lines = BuildReportLines(Total, Free);
    AlignReportLines(Lines);
    return Lines;
  }

  FakePlatform Fake;
};

typedef std::array<std::u16string, 3> TLines;

// Before alignment a label is followed by one blank, and the other columns by two.
TEST_F(ReportLinesTest, BuiltBeforeAlignment) {
  EXPECT_EQ(BuildReportLines(1000202273280, 463202273280),
            (TLines{u"Insgesamt: 931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
                    u"Belegt: 500,12 GigaByte  (537.000.000.000 Bytes)  53,69%",
                    u"Mavo: 431,39 GigaByte  (463.202.273.280 Bytes)  46,31%"}));
}

// Used is Total - Free, so a free of -1 gives 1.000.202.273.281 used. Percentages have two
// decimals and exact ties round up: 97 of 800 is 12.125% and shows 12,13, and 703 of 800 is
// 87.875% and shows 87,88. A total of 0 gives 0,00% on all three lines.
TEST_F(ReportLinesTest, ColumnsLineUp) {
  struct {
    std::int64_t Total;
    std::int64_t Free;
    TLines Lines;
  } Cases[] = {
      {1000202273280, 463202273280,
       {u"Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
        u"Belegt:     500,12 GigaByte    (537.000.000.000 Bytes)   53,69%",
        u"Mavo:       431,39 GigaByte    (463.202.273.280 Bytes)   46,31%"}},
      {1000, 250,
       {u"Insgesamt:  1.000 Bytes     (1.000 Bytes)  100,00%",
        u"Belegt:       750 Bytes       (750 Bytes)   75,00%",
        u"Mavo:         250 Bytes       (250 Bytes)   25,00%"}},
      {1000202273280, 0,
       {u"Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
        u"Belegt:     931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
        u"Mavo:            0 Bytes                     (0 Bytes)    0,00%"}},
      {1000202273280, -1,
       {u"Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%",
        u"Belegt:     931,51 GigaByte  (1.000.202.273.281 Bytes)  100,00%",
        u"Mavo:           -1 Bytes                    (-1 Bytes)    0,00%"}},
      {2199023255552, 1048576,
       {u"Insgesamt:  2,00 TeraByte  (2.199.023.255.552 Bytes)  100,00%",
        u"Belegt:     1,99 TeraByte  (2.199.022.206.976 Bytes)  100,00%",
        u"Mavo:       1,00 MegaByte          (1.048.576 Bytes)    0,00%"}},
      // A used line longer than the total line keeps its length.
      {999, -1,
       {u"Insgesamt:  999 Bytes     (999 Bytes)  100,00%",
        u"Belegt:   1.000 Bytes     (1.000 Bytes)  100,10%",
        u"Mavo:        -1 Bytes      (-1 Bytes)    0,00%"}},
      // Exact ties round up.
      {800, 703,
       {u"Insgesamt:  800 Bytes     (800 Bytes)  100,00%",
        u"Belegt:      97 Bytes      (97 Bytes)   12,13%",
        u"Mavo:       703 Bytes     (703 Bytes)   87,88%"}},
      {0, 0,
       {u"Insgesamt:  0 Bytes     (0 Bytes)  0,00%",
        u"Belegt:     0 Bytes     (0 Bytes)  0,00%",
        u"Mavo:       0 Bytes     (0 Bytes)  0,00%"}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Report(Case.Total, Case.Free), Case.Lines)
        << Case.Total << " " << Case.Free;
}

// Only the percentages take the separator from FormatSettings; the sizes keep their comma and
// points.
TEST_F(ReportLinesTest, PercentagesFollowTheLocaleSeparator) {
  FormatSettings.DecimalSeparator = u'.';
  EXPECT_EQ(Report(1000202273280, 463202273280),
            (TLines{u"Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100.00%",
                    u"Belegt:     500,12 GigaByte    (537.000.000.000 Bytes)   53.69%",
                    u"Mavo:       431,39 GigaByte    (463.202.273.280 Bytes)   46.31%"}));
}

// With a blank separator each percentage is two words, and the expected lines pin the alignment
// that results.
TEST_F(ReportLinesTest, ABlankSeparatorMakesThePercentageTwoWords) {
  FormatSettings.DecimalSeparator = u' ';
  EXPECT_EQ(Report(1000202273280, 463202273280),
            (TLines{u"Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100 00%",
                    u"Belegt:     500,12 GigaByte  (537.000.000.000 Bytes)  53    69%",
                    u"Mavo:       431,39 GigaByte  (463.202.273.280 Bytes)  46    31%"}));
}

// Empty and blank-only lines are padded with blanks to the 5 units of the first line, and a line
// with more words than the first still ends with the result shown.
TEST_F(ReportLinesTest, AlignmentEndsOnLinesOfAnyShape) {
  TLines Lines = {u"a b c", u"", u"   "};
  AlignReportLines(Lines);
  EXPECT_EQ(Lines, (TLines{u"a b c", u"     ", u"     "}));
  Lines = {u"", u"a b c d e", u"x"};
  AlignReportLines(Lines);
  EXPECT_EQ(Lines, (TLines{u"", u"a  b c d e", u"x"}));
}

}  // namespace
