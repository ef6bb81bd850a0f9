/*
 * Stands in for Platform in the tests: each service answers from public fields that a test sets
 * beforehand, and most append their name and arguments to Calls so that order can be checked.
 * Drives are kept by ASCII-upper-cased name, and FullPathName resolves paths against
 * CurrentDirectoryText and per-drive directories. EncodeText and DecodeText handle UTF-8, small
 * tables for 850 and 1252 and a shifted single-byte page, and return 87 for any other page.
 * WriteStdOut and MessageBeep both append to Screen, which thus holds output and beeps in order.
 * FailAtEncode, WriteLimit and WriteResults inject failures.
 */
#include "platform_fake.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "runtime.h"

namespace {

// The handle values that show in Calls, as in "GetConsoleMode(11)"; only these two can have a
// console mode.
const THandle FakeStdIn = 10;
const THandle FakeStdOut = 11;

// Upper-cases only a to z. It is used for drive keys, so "d:" and "\\server\share" find the drives
// added as "D:" and "\\SERVER\SHARE".
char16_t AsciiUpper(char16_t C) {
  return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C;
}

std::u16string AsciiUpper(std::u16string Text) {
  for (char16_t& C : Text) C = AsciiUpper(C);
  return Text;
}

// Latin-1 and Latin Extended-A, as far as the tests need them.
char16_t FakeUpper(char16_t C) {
  if (C >= u'a' && C <= u'z') return static_cast<char16_t>(C - 32);
  // Latin-1 lower case sits 32 above upper case; 0xF7 is skipped as it is not a letter.
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return static_cast<char16_t>(C - 32);
  if (C == 0xFF) return 0x178;
  // In these Latin Extended-A runs the lower letter of a pair is the odd code in the first two
  // runs and the even code in the last two, so 0x101 gives 0x100 and 0x13A gives 0x139.
  bool OddUpper = (C >= 0x100 && C <= 0x137) || (C >= 0x14A && C <= 0x177);
  bool EvenUpper = (C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E);
  if ((OddUpper && C % 2 == 1) || (EvenUpper && C % 2 == 0))
    return static_cast<char16_t>(C - 1);
  return C;
}

std::u16string Combine(const std::u16string& Directory,
                       const std::u16string& Name) {
  return IncludeTrailingPathDelimiter(Directory) + Name;
}

// Removes "." and ".." from an absolute path; ".." stops at the root.
std::u16string Resolve(const std::u16string& Path) {
  std::u16string Root = ExtractFileDrive(Path);
  std::u16string Rest = Path.substr(Root.size());
  // With nothing after the drive part, the root comes back without a backslash.
  if (Rest.empty()) return Root;
  std::vector<std::u16string> Segments;
  std::size_t Start = 0;
  // <= makes the segment after the last backslash count too, and empty segments from doubled or
  // trailing backslashes are dropped. For example, "D:\a\..\..\b" keeps "a", pops it, ignores the
  // second ".." and ends as "D:\b".
  while (Start <= Rest.size()) {
    std::size_t End = Rest.find(u'\\', Start);
    if (End == std::u16string::npos) End = Rest.size();
    std::u16string Segment = Rest.substr(Start, End - Start);
    if (Segment == u"..") {
      if (!Segments.empty()) Segments.pop_back();
    } else if (!Segment.empty() && Segment != u".") {
      Segments.push_back(Segment);
    }
    Start = End + 1;
  }
  std::u16string Result = Root;
  for (const std::u16string& Segment : Segments) Result += u'\\' + Segment;
  // A path that resolves to no segments ends in the root plus a backslash, so "d:\..\..\.." gives
  // "d:\"; a trailing backslash on the input is kept.
  if (Segments.empty() || Rest.back() == u'\\') Result += u'\\';
  return Result;
}

// The non-ASCII characters the tests need in 850, each with its byte; it is used for encoding and
// decoding alike.
const struct {
  char16_t Char;
  unsigned char Byte;
} CodePage850[] = {{0xC4, 0x8E}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xDF, 0xE1},
                   {0xE4, 0x84}, {0xE9, 0x82}, {0xF6, 0x94}, {0xFC, 0x81}};

// The symbols that Windows' 850, like 437, writes as the control bytes
// whose glyphs they are on an IBM PC, the reverse of MB_USEGLYPHCHARS.  On
// encoding only: the console reads the bytes back as control characters.
const struct {
  char16_t Char;
  unsigned char Byte;
} GlyphsOf850[] = {
    {0x263A, 0x01}, {0x263B, 0x02}, {0x2665, 0x03}, {0x2666, 0x04},
    {0x2663, 0x05}, {0x2660, 0x06}, {0x2022, 0x07}, {0x25D8, 0x08},
    {0x25CB, 0x09}, {0x25D9, 0x0A}, {0x2642, 0x0B}, {0x2640, 0x0C},
    {0x266A, 0x0D}, {0x266B, 0x0E}, {0x263C, 0x0F}, {0x25BA, 0x10},
    {0x25C4, 0x11}, {0x2195, 0x12}, {0x203C, 0x13}, {0x25AC, 0x16},
    {0x21A8, 0x17}, {0x2191, 0x18}, {0x2193, 0x19}, {0x2192, 0x1A},
    {0x2190, 0x1B}, {0x221F, 0x1C}, {0x2194, 0x1D}, {0x25B2, 0x1E},
    {0x25BC, 0x1F}, {0x2302, 0x7F}};

// ASCII is kept as is, then the letter table is tried and then the glyph table; false leaves *Byte
// alone so the caller keeps its fallback.
bool EncodeCodePage850(char16_t C, char* Byte) {
  if (C < 0x80) {
    *Byte = static_cast<char>(C);
    return true;
  }
  for (const auto& Entry : CodePage850) {
    if (Entry.Char == C) {
      *Byte = static_cast<char>(Entry.Byte);
      return true;
    }
  }
  for (const auto& Entry : GlyphsOf850) {
    if (Entry.Char == C) {
      *Byte = static_cast<char>(Entry.Byte);
      return true;
    }
  }
  return false;
}

// The identity on U+0000 to U+00FF, except that U+0080 to U+009F fail, which sends C1 characters
// to the fallback.
bool EncodeCodePage1252(char16_t C, char* Byte) {
  if (C > 0xFF || (C >= 0x80 && C <= 0x9F)) return false;
  *Byte = static_cast<char>(C);
  return true;
}

const unsigned char EbcdicShift = 0x20;

// Adds 0x20 to each Latin-1 code modulo 256, so even "?" (0x3F) becomes another byte (0x5F);
// EncodeText relies on that when it looks up the page's own question mark.
bool EncodeFakeEbcdic(char16_t C, char* Byte) {
  if (C > 0xFF) return false;
  *Byte = static_cast<char>((C + EbcdicShift) & 0xFF);
  return true;
}

// One to four bytes by range; for U+00E9 the bytes are 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(char32_t C, std::string* Bytes) {
  if (C < 0x80) {
    *Bytes += static_cast<char>(C);
  } else if (C < 0x800) {
    *Bytes += static_cast<char>(0xC0 | (C >> 6));
    *Bytes += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    *Bytes += static_cast<char>(0xE0 | (C >> 12));
    *Bytes += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Bytes += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    *Bytes += static_cast<char>(0xF0 | (C >> 18));
    *Bytes += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    *Bytes += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    *Bytes += static_cast<char>(0x80 | (C & 0x3F));
  }
}

void EncodeUtf8(const std::u16string& Text, std::string* Bytes) {
  for (std::size_t I = 0; I < Text.size(); ++I) {
    char32_t C = Text[I];
    bool High = C >= 0xD800 && C <= 0xDBFF;
    if (High && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[++I] - 0xDC00);
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    AppendUtf8(C, Bytes);
  }
}

// Reads only the letter table, so bytes written from the glyph table come back as the control
// characters they are.
char16_t DecodeCodePage850(unsigned char Byte) {
  for (const auto& Entry : CodePage850)
    if (Entry.Byte == Byte) return Entry.Char;
  return Byte;
}

void AppendUtf16(char32_t C, std::u16string* Text) {
  if (C < 0x10000) {
    *Text += static_cast<char16_t>(C);
    return;
  }
  *Text += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
  *Text += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
}

// UTF-8 as EncodeUtf8 writes it: well formed.
std::u16string DecodeUtf8(const std::string& Bytes) {
  std::u16string Text;
  for (std::size_t I = 0; I < Bytes.size();) {
    unsigned char Lead = static_cast<unsigned char>(Bytes[I++]);
    // The lead byte gives the count of trail bytes, and the mask 0x3F >> Trail keeps 5, 4 or 3
    // payload bits; a byte below 0xC0 is taken whole. A sequence cut at the end stops with what it
    // has.
    int Trail = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : Lead >= 0xC0 ? 1 : 0;
    char32_t C = Trail == 0 ? Lead : Lead & (0x3F >> Trail);
    for (; Trail > 0 && I < Bytes.size(); --Trail)
      C = (C << 6) | (static_cast<unsigned char>(Bytes[I++]) & 0x3F);
    AppendUtf16(C, &Text);
  }
  return Text;
}

}  // namespace

// The decoding shared by the tests and FakePlatform::DecodeText: UTF-8, the 850 letters, the shift
// undone for the fake page, and every other page mapping each byte to the code unit of the same
// value.
std::u16string DecodeText(std::uint32_t CodePage, const std::string& Bytes) {
  if (CodePage == 65001) return DecodeUtf8(Bytes);
  std::u16string Text;
  for (char Byte : Bytes) {
    unsigned char Value = static_cast<unsigned char>(Byte);
    Text += CodePage == 850 ? DecodeCodePage850(Value)
            : CodePage == FakeEbcdic
                ? static_cast<char16_t>((Value - EbcdicShift) & 0xFF)
                : static_cast<char16_t>(Value);
  }
  return Text;
}

void FakePlatform::Fail() {
  // RuntimeError, and any value the switch does not name, ends in the runtime_error whose what()
  // text the tests expect to see.
  switch (Failure) {
    case TFakeFailure::BadAlloc:
      throw std::bad_alloc();
    case TFakeFailure::LengthError:
      throw std::length_error("basic_string::_M_create");
    case TFakeFailure::RuntimeError:
      break;
  }
  throw std::runtime_error("service failed");
}

// UTF-8 for the Calls entries and for test messages.
std::string Utf8(const std::u16string& Text) {
  std::string Bytes;
  EncodeUtf8(Text, &Bytes);
  return Bytes;
}

// A bare program name as command line, and German settings: decimal comma, day names from Sunday,
// month names.
FakePlatform::FakePlatform()
    : CommandLineText(u"mavo.exe"),
      ExecutablePathText(u"C:\\Tools\\mavo.exe"),
      CurrentDirectoryText(u"C:\\Users\\Test") {
  Settings.DecimalSeparator = u',';
  const char16_t* Days[7] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  const char16_t* ShortMonths[12] = {u"Jan", u"Feb", u"Mrz", u"Apr",
                                     u"Mai", u"Jun", u"Jul", u"Aug",
                                     u"Sep", u"Okt", u"Nov", u"Dez"};
  const char16_t* LongMonths[12] = {
      u"Januar", u"Februar", u"März",      u"April",   u"Mai",      u"Juni",
      u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  for (int I = 0; I < 7; ++I) Settings.ShortDayNames[I] = Days[I];
  for (int I = 0; I < 12; ++I) {
    Settings.ShortMonthNames[I] = ShortMonths[I];
    Settings.LongMonthNames[I] = LongMonths[I];
  }
}

// An existing drive keeps its other fields, such as Ready and CurrentDirectory, and only total,
// free and label are replaced. The returned reference lets a test set more, as with
// .CurrentDirectory.
TFakeDrive& FakePlatform::AddDrive(const std::u16string& Name,
                                   std::uint64_t Total,
                                   std::uint64_t FreeForCaller,
                                   const std::u16string& Label) {
  TFakeDrive& Drive = Drives[AsciiUpper(Name)];
  Drive.Total = Total;
  Drive.FreeForCaller = FreeForCaller;
  Drive.Label = Label;
  return Drive;
}

// The program name and a blank are prefixed even to empty arguments, so "" gives "mavo.exe ".
void FakePlatform::SetArguments(const std::u16string& Arguments) {
  CommandLineText = u"mavo.exe " + Arguments;
}

void FakePlatform::DeclareConsoleProgram() {
  Calls.push_back("DeclareConsoleProgram");
}

std::u16string FakePlatform::CommandLine() {
  Calls.push_back("CommandLine");
  return CommandLineText;
}

// Neither this nor CurrentDirectory is recorded in Calls.
std::u16string FakePlatform::ExecutablePath() { return ExecutablePathText; }

std::u16string FakePlatform::CurrentDirectory() { return CurrentDirectoryText; }

// The directory a bare "X:" stands for: the current directory if it is on that drive, else the
// drive's own CurrentDirectory, else its root. With E: set to "E:\Tief\drin", "e:x" expands under
// it.
std::u16string FakePlatform::DriveDirectory(const std::u16string& Drive) {
  std::u16string Key = AsciiUpper(Drive);
  if (AsciiUpper(ExtractFileDrive(CurrentDirectoryText)) == Key)
    return CurrentDirectoryText;
  auto Found = Drives.find(Key);
  if (Found != Drives.end() && !Found->second.CurrentDirectory.empty())
    return Found->second.CurrentDirectory;
  return Drive + u'\\';
}

std::u16string FakePlatform::FullPathName(const std::u16string& Path) {
  Calls.push_back("FullPathName(" + Utf8(Path) + ")");
  // Returns empty when FullPathNameFails is set; the empty check also guards the P[0] read below.
  if (FullPathNameFails || Path.empty()) return std::u16string();
  std::u16string P = Path;
  for (char16_t& C : P)
    if (C == u'/') C = u'\\';
  // A UNC path or "X:\..." is resolved as it is, "X:name" under DriveDirectory, "\name" under the
  // current drive's root and anything else under CurrentDirectoryText. For example, "x" in
  // "C:\Users\Test" gives "C:\Users\Test\x".
  if (P.size() >= 2 && P[0] == u'\\' && P[1] == u'\\') return Resolve(P);
  if (P.size() >= 2 && P[1] == u':') {
    if (P.size() >= 3 && P[2] == u'\\') return Resolve(P);
    return Resolve(Combine(DriveDirectory(P.substr(0, 2)), P.substr(2)));
  }
  if (P[0] == u'\\') return Resolve(ExtractFileDrive(CurrentDirectoryText) + P);
  return Resolve(Combine(CurrentDirectoryText, P));
}

// Upper-cases each unit alone, so the length never changes.
std::u16string FakePlatform::UpperCase(const std::u16string& Text) {
  Calls.push_back("UpperCase(" + Utf8(Text) + ")");
  std::u16string Result = Text;
  for (char16_t& C : Result) C = FakeUpper(C);
  return Result;
}

// Returns a copy, so later changes to the program's settings never touch Settings.
TFormatSettings FakePlatform::UserFormatSettings() {
  Calls.push_back("UserFormatSettings");
  return Settings;
}

// Logs to both Calls and ErrorModeCalls, and returns the previous mode, which lets the program
// restore the 0x8000 of SetUp.
std::uint32_t FakePlatform::SetErrorMode(std::uint32_t Mode) {
  Calls.push_back("SetErrorMode(" + std::to_string(Mode) + ")");
  ErrorModeCalls.push_back(Mode);
  std::uint32_t Previous = ErrorMode;
  ErrorMode = Mode;
  return Previous;
}

// Records the delay and returns at once.
void FakePlatform::Wait(std::uint32_t Milliseconds) {
  Calls.push_back("Wait(" + std::to_string(Milliseconds) + ")");
  Waits.push_back(Milliseconds);
}

// A beep lands in Screen as "\a", between the bytes written before and after it.
void FakePlatform::MessageBeep(std::uint32_t Type) {
  Calls.push_back("MessageBeep(" + std::to_string(Type) + ")");
  ++Beeps;
  Screen += '\a';
}

// Every query records its root and the error mode in force at that moment. A drive that is unknown
// (with no EveryOtherDrive) or not Ready gives nullptr, so both fail the same way.
const TFakeDrive* FakePlatform::DriveOf(const std::u16string& RootPath) {
  QueriedRoots.push_back(RootPath);
  ErrorModesAtQuery.push_back(ErrorMode);
  std::u16string Key = AsciiUpper(ExtractFileDrive(RootPath));
  // "\" alone is the root of the current drive.
  if (Key.empty() && RootPath == u"\\")
    Key = AsciiUpper(ExtractFileDrive(CurrentDirectoryText));
  auto Found = Drives.find(Key);
  const TFakeDrive* Drive = Found != Drives.end() ? &Found->second
                            : EveryOtherDrive   ? &*EveryOtherDrive
                                                : nullptr;
  return Drive != nullptr && Drive->Ready ? Drive : nullptr;
}

bool FakePlatform::QueryDiskSpace(const std::u16string& RootPath,
                                  std::uint64_t* FreeBytesAvailableToCaller,
                                  std::uint64_t* TotalNumberOfBytes) {
  Calls.push_back("QueryDiskSpace(" + Utf8(RootPath) + ")");
  const TFakeDrive* Drive = DriveOf(RootPath);
  // On failure the outputs are left untouched.
  if (Drive == nullptr) return false;
  *FreeBytesAvailableToCaller = Drive->FreeForCaller;
  *TotalNumberOfBytes = Drive->Total;
  return true;
}

bool FakePlatform::QueryVolumeLabel(const std::u16string& RootPath,
                                    char16_t* VolumeNameBuffer,
                                    std::uint32_t VolumeNameSize) {
  Calls.push_back("QueryVolumeLabel(" + Utf8(RootPath) + ")");
  const TFakeDrive* Drive = DriveOf(RootPath);
  // Also fails when LabelReadable is false, even for a ready drive.
  if (Drive == nullptr || !Drive->LabelReadable) return false;
  std::size_t Length = Drive->Label.size();
  // Copies the label and zero-fills the rest of the VolumeNameSize units.
  for (std::size_t I = 0; I < VolumeNameSize; ++I)
    VolumeNameBuffer[I] = I < Length ? Drive->Label[I] : 0;
  return true;
}

THandle FakePlatform::GetStdHandle(std::int32_t Which) {
  Calls.push_back("GetStdHandle(" + std::to_string(Which) + ")");
  if (Which == StdInputHandle) return FakeStdIn;
  if (Which == StdOutputHandle) return FakeStdOut;
  // Any other value gets 0.
  return 0;
}

bool FakePlatform::GetConsoleMode(THandle Handle, std::uint32_t* Mode) {
  Calls.push_back("GetConsoleMode(" + std::to_string(Handle) + ")");
  // Standard output has a mode only when Output is Console, and standard input only when
  // InputIsConsole; SetConsoleMode follows the same rule.
  if (Handle == FakeStdOut && Output == TFakeOutput::Console) {
    *Mode = OutputMode;
    return true;
  }
  if (Handle == FakeStdIn && InputIsConsole) {
    *Mode = InputMode;
    return true;
  }
  return false;
}

bool FakePlatform::SetConsoleMode(THandle Handle, std::uint32_t Mode) {
  Calls.push_back("SetConsoleMode(" + std::to_string(Handle) + "," +
                  std::to_string(Mode) + ")");
  if (Handle == FakeStdOut && Output == TFakeOutput::Console) {
    OutputMode = Mode;
    return true;
  }
  if (Handle == FakeStdIn && InputIsConsole) {
    InputMode = Mode;
    return true;
  }
  return false;
}

TStdOutTarget FakePlatform::OpenStdOut() {
  Calls.push_back("OpenStdOut");
  TStdOutTarget Target;
  // Valid unless Output is None. Console and CharDevice count as character devices and get the
  // console code page, anything else the ANSI one.
  Target.Valid = Output != TFakeOutput::None;
  Target.CharDevice =
      Output == TFakeOutput::Console || Output == TFakeOutput::CharDevice;
  Target.Console = Output == TFakeOutput::Console;
  Target.CodePage = Target.CharDevice ? ConsoleCodePage : AnsiCodePage;
  return Target;
}

std::uint32_t FakePlatform::EncodeText(std::uint32_t CodePage,
                                       const std::u16string& Text,
                                       std::string* Bytes) {
  // Every call is counted before any work, and the FailAtEncode-th throws through Fail.
  if (++EncodeCalls == FailAtEncode) Fail();
  // Cleared first, so a rejected page leaves Bytes empty alongside 87.
  Bytes->clear();
  if (CodePage == 65001) {
    EncodeUtf8(Text, Bytes);
    return 0;
  }
  bool (*Encode)(char16_t, char*) = nullptr;
  if (CodePage == 850) Encode = EncodeCodePage850;
  if (CodePage == 1252) Encode = EncodeCodePage1252;
  if (CodePage == FakeEbcdic) Encode = EncodeFakeEbcdic;
  if (Encode == nullptr) return 87;  // ERROR_INVALID_PARAMETER
  // What the code page lacks becomes its own "?".
  char Unknown = '?';
  // Passing "?" through the page gives its own byte for it, 0x5F on the shifted page.
  Encode(u'?', &Unknown);
  for (char16_t C : Text) {
    char Byte = Unknown;
    // A failing Encode leaves Byte as the fallback.
    Encode(C, &Byte);
    *Bytes += Byte;
  }
  return 0;
}

std::uint32_t FakePlatform::DecodeText(std::uint32_t CodePage,
                                       const std::string& Bytes,
                                       std::u16string* Text) {
  // Same pages as EncodeText; any other returns 87 with Text untouched.
  if (CodePage != 850 && CodePage != 1252 && CodePage != 65001 &&
      CodePage != FakeEbcdic)
    return 87;  // ERROR_INVALID_PARAMETER
  *Text = ::DecodeText(CodePage, Bytes);
  return 0;
}

std::uint32_t FakePlatform::WriteStdOut(const char* Data, std::uint32_t Size,
                                        std::uint32_t* Written) {
  // Every call is logged whole in Writes, even bytes that never land.
  Writes.push_back(std::string(Data, Size));
  // Room left under WriteLimit: with a limit of 100 and 90 already written, a 30-byte write
  // appends 10 and fails.
  std::size_t Room = WriteLimit > BytesWritten ? WriteLimit - BytesWritten : 0;
  std::size_t Taken = Size <= Room ? Size : Room;
  if (Taken < Size) {
    Screen.append(Data, Taken);
    BytesWritten += Taken;
    // FailOnce lifts the limit after the first short write, so later writes go through; *Written
    // is not set on this path.
    if (FailOnce) WriteLimit = std::numeric_limits<std::size_t>::max();
    return WriteError;
  }
  std::uint32_t Reported = Size;
  // A scripted result sets what is taken and what is reported, which may differ: {0, 0} takes
  // nothing, and {1000, 0} takes up to 1000 bytes but reports 0. Without a script all Size bytes
  // are taken and reported.
  if (!WriteResults.empty()) {
    Taken = std::min<std::size_t>(WriteResults.front().Taken, Size);
    Reported = WriteResults.front().Reported;
    WriteResults.erase(WriteResults.begin());
  }
  Screen.append(Data, Taken);
  BytesWritten += Taken;
  *Written = Reported;
  return 0;
}
