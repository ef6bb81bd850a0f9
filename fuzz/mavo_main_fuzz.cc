// libFuzzer target: the whole program on the fake platform, from a fuzzed
// command line, current directory, drive, label, decimal separator and
// output.  The run must end with exit code 0 on exactly the road that the
// command line asks for, with the whole output that road has: the help,
// the help and the unknown-switch line, the not-ready line or the report,
// of the drive that the command line names, whose figures must read back;
// on a console, with no control character of text from outside in the
// text that the console decodes from the bytes, in an ASCII-compatible
// code page and in one that is not.
//
// Input: a flag byte (bit 0: the drive is ready, bit 1: its label can be
// read, bit 2: output to a file rather than a console, bits 3 and 4: code
// page 850, 1252, 65001 or the fake's EBCDIC), the decimal separator (2
// bytes), total
// and free bytes (8 bytes each, little-endian), then UTF-16LE text: the
// arguments, the current directory and the label, separated by U+0000.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mavo.h"
#include "oracle.h"
#include "platform_fake.h"
#include "runtime.h"
#include "test_texts.h"

namespace {

const std::uint32_t CodePages[4] = {850, 1252, 65001, FakeEbcdic};

const char16_t* const Banner = u"" MAVO_TEST_BANNER;
const char16_t* const Help = u"" MAVO_TEST_HELP;

struct TInput {
  bool Ready = false;
  bool LabelReadable = false;
  bool ToFile = false;
  std::uint32_t CodePage = 850;
  char16_t Separator = u',';
  std::int64_t Total = 0;
  std::int64_t Free = 0;
  std::u16string Arguments;
  std::u16string CurrentDirectory = u"C:\\";
  std::u16string Label;
};

TInput InputOf(const std::uint8_t* Data, std::size_t Size) {
  TInput In;
  std::uint8_t Flags = Size > 0 ? Data[0] : 0;
  In.Ready = (Flags & 1) != 0;
  In.LabelReadable = (Flags & 2) != 0;
  In.ToFile = (Flags & 4) != 0;
  In.CodePage = CodePages[(Flags >> 3) & 3];
  if (Size > 2) In.Separator = static_cast<char16_t>(Data[1] | (Data[2] << 8));
  In.Total = Int64At(Data, Size, 3);
  In.Free = Int64At(Data, Size, 11);
  std::u16string* Fields[3] = {&In.Arguments, &In.CurrentDirectory, &In.Label};
  int Field = 0;
  for (std::size_t I = 19; I + 1 < Size; I += 2) {
    char16_t C = static_cast<char16_t>(Data[I] | (Data[I + 1] << 8));
    if (C == 0 && Field < 2) {
      // A current directory given, however short.
      if (++Field == 1) In.CurrentDirectory.clear();
    } else {
      *Fields[Field] += C;
    }
  }
  return In;
}

// The text as the output carries it: through the code page and back.
std::u16string InCodePage(FakePlatform& Fake, std::uint32_t CodePage,
                          const std::u16string& Text) {
  std::string Bytes;
  Check(Fake.EncodeText(CodePage, Text, &Bytes) == 0);
  return DecodeText(CodePage, Bytes);
}

bool IsControl(char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F); }

// Text from outside as the output shows it: in a file or pipe as it is; on
// a console as the console decodes its bytes in its code page, with every
// control character (C0, DEL, C1) as "?", as given and where the code
// page writes a symbol as one.
std::u16string AsShown(FakePlatform& Fake, const TInput& In,
                       std::u16string Text) {
  if (In.ToFile) return Text;
  for (char16_t& C : Text)
    if (IsControl(C)) C = u'?';
  Text = InCodePage(Fake, In.CodePage, Text);
  for (char16_t& C : Text)
    if (IsControl(C)) C = u'?';
  return Text;
}

// On a console, the text decoded from the bytes holds no control
// character but the line ends.
void CheckNoControlBytes(std::u16string Output) {
  for (std::size_t At; (At = Output.find(u"\r\n")) != std::u16string::npos;)
    Output.erase(At, 2);
  for (char16_t C : Output) Check(!IsControl(C));
}

// The drive that the first file argument names when it has a drive part,
// else that of the current directory, upper-cased.
std::u16string AskedDrive(FakePlatform& Fake, const TKeptArguments& Kept) {
  if (Kept.Dateien.empty() || ExtractFileDrive(Kept.Dateien[0]).empty())
    return Fake.UpperCase(ExtractFileDrive(Fake.CurrentDirectoryText));
  return Fake.UpperCase(ExtractFileDrive(Fake.FullPathName(Kept.Dateien[0])));
}

// What the road that the arguments ask for writes after the banner block,
// but the three lines of a report, which are checked by reading them
// back; and whether it starts with a beep.
struct TRoad {
  std::u16string Text;
  bool Beep = false;
  bool Report = false;
};

TRoad ExpectedRoad(FakePlatform& Fake, const TInput& In) {
  TKeptArguments Kept = KeptArguments(GetProcessArguments(), Fake);
  TRoad Road;
  if (!Kept.Parameter.empty()) {
    const std::u16string& First = Kept.Parameter[0];
    Road.Text = Help;
    if (First != u"/?" && First != u"/H") {
      Road.Beep = true;
      Road.Text += u"Der Parameter \"" + AsShown(Fake, In, First) +
                   u"\" existiert nicht!\r\n";
    }
    return Road;
  }
  std::u16string Drive = AsShown(Fake, In, AskedDrive(Fake, Kept));
  if (!In.Ready || In.Total < 0) {
    Road.Beep = true;
    Road.Text = u"Das Laufwerk " + Drive + u" ist nicht betriebsbereit!\r\n";
    return Road;
  }
  Road.Report = true;
  std::u16string Label =
      In.LabelReadable ? LabelAsShown(In.Label) : std::u16string();
  Road.Text = u"Speicherinformationen von Laufwerk " + Drive + u" [" +
              AsShown(Fake, In, Label) + u"]:\r\n";
  return Road;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data,
                                      std::size_t Size) {
  TInput In = InputOf(Data, Size);
  FakePlatform Fake;
  Fake.SetArguments(In.Arguments);
  Fake.CurrentDirectoryText = In.CurrentDirectory;
  Fake.Settings.DecimalSeparator = In.Separator;
  Fake.Output = In.ToFile ? TFakeOutput::File : TFakeOutput::Console;
  Fake.ConsoleCodePage = Fake.AnsiCodePage = In.CodePage;
  TFakeDrive Drive;
  Drive.Total = static_cast<std::uint64_t>(In.Total);
  Drive.FreeForCaller = static_cast<std::uint64_t>(In.Free);
  Drive.Label = In.Label;
  Drive.Ready = In.Ready;
  Drive.LabelReadable = In.LabelReadable;
  Fake.EveryOtherDrive = Drive;

  Check(MavoMain(Fake) == 0);
  std::string Bytes;
  for (const std::string& Write : Fake.Writes) Bytes += Write;
  std::u16string Output = DecodeText(In.CodePage, Bytes);
  if (!In.ToFile) CheckNoControlBytes(Output);

  TRoad Road = ExpectedRoad(Fake, In);
  Check(Fake.Beeps == (Road.Beep ? 1 : 0));
  // On a console, where every write is on the screen at once, the beep
  // comes right after the banner block.
  std::string Banner8 = Utf8(Banner);
  if (!In.ToFile)
    Check(Fake.Screen == Bytes.substr(0, Banner8.size()) +
                             (Road.Beep ? "\a" : "") +
                             Bytes.substr(Banner8.size()));
  std::u16string Start = InCodePage(Fake, In.CodePage, Banner + Road.Text);
  if (!Road.Report) {
    Check(Output == Start);
    return 0;
  }
  Check(Output.compare(0, Start.size(), Start) == 0);
  // Each line ends in "%" and CR LF, which no line holds before its end:
  // two digits always follow the separator.
  std::u16string Lines[3];
  std::size_t At = Start.size();
  for (std::u16string& Line : Lines) {
    std::size_t End = Output.find(u"%\r\n", At);
    Check(End != std::u16string::npos);
    Line = Output.substr(At, End + 1 - At);
    At = End + 3;
  }
  Check(At == Output.size());
  char16_t Separator = InCodePage(
      Fake, In.CodePage, AsShown(Fake, In, std::u16string(1, In.Separator)))[0];
  CheckReportLines(Lines, In.Total, In.Free, Separator);
  return 0;
}
