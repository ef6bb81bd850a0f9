#include "runtime.h"

#include "stdout_stream.h"

Platform* ThePlatform = nullptr;
TFormatSettings FormatSettings;

const char16_t* const OutOfMemoryClassName = u"EOutOfMemory";
const char16_t* const OutOfMemoryMessage = u"Zu wenig Arbeitsspeicher";

namespace {

TStdOutStream StdOut;
std::vector<void (*)()> ExitProcs;

bool IsSeparator(char16_t C) { return C >= 0x0001 && C <= 0x0020; }

}  // namespace

EInOutError::EInOutError(std::uint32_t ErrorCode)
    : Exception(u"EInOutError",
                u"Die Ausgabe konnte nicht geschrieben werden (Fehler " +
                    IntToStr(ErrorCode) + u")"),
      FErrorCode(ErrorCode) {}

std::u16string IntToStr(std::int64_t Value) {
  // Work on the negative magnitude so that the smallest value needs no
  // special case.
  char16_t Digits[24];
  char16_t* End = Digits + sizeof(Digits) / sizeof(Digits[0]);
  char16_t* P = End;
  std::int64_t Rest = Value < 0 ? Value : -Value;
  do {
    *--P = static_cast<char16_t>(u'0' - Rest % 10);
    Rest /= 10;
  } while (Rest != 0);
  if (Value < 0) *--P = u'-';
  return std::u16string(P, End);
}

std::u16string ExtractFileDrive(const std::u16string& Path) {
  if (Path.size() >= 2 && Path[1] == u':') return Path.substr(0, 2);
  if (Path.size() >= 2 && Path[0] == u'\\' && Path[1] == u'\\') {
    std::size_t Share = Path.find(u'\\', 2);
    std::size_t End = Share == std::u16string::npos
                          ? std::u16string::npos
                          : Path.find(u'\\', Share + 1);
    if (End != std::u16string::npos) return Path.substr(0, End);
    if (Path.size() > 2 && Path.back() == u'\\')
      return Path.substr(0, Path.size() - 1);
    return Path;
  }
  return std::u16string();
}

std::u16string ExtractFileName(const std::u16string& Path) {
  std::size_t Delimiter = Path.find_last_of(u"\\:");
  return Delimiter == std::u16string::npos ? Path : Path.substr(Delimiter + 1);
}

std::u16string IncludeTrailingPathDelimiter(const std::u16string& Path) {
  if (!Path.empty() && Path.back() == u'\\') return Path;
  return Path + u'\\';
}

void StartPlatform(Platform& P) {
  ThePlatform = &P;
  StdOut = TStdOutStream(&P);
  ExitProcs.clear();
  // The few procedures of a run never make the list allocate.
  ExitProcs.reserve(8);
  FormatSettings = P.UserFormatSettings();
}

void AddExitProc(void (*Proc)()) { ExitProcs.push_back(Proc); }

void RunExitProcs() {
  while (!ExitProcs.empty()) {
    void (*Proc)() = ExitProcs.back();
    ExitProcs.pop_back();
    Proc();
  }
}

TStringArray SplitCommandLine(const std::u16string& CommandLine) {
  TStringArray Result;
  std::size_t I = 0;
  const std::size_t N = CommandLine.size();
  for (;;) {
    for (;;) {
      while (I < N && IsSeparator(CommandLine[I])) ++I;
      if (I + 1 < N && CommandLine[I] == u'"' && CommandLine[I + 1] == u'"')
        I += 2;
      else
        break;
    }
    if (I >= N || CommandLine[I] == 0) break;
    std::u16string Arg;
    while (I < N && CommandLine[I] > u' ') {
      if (CommandLine[I] == u'"') {
        ++I;
        while (I < N && CommandLine[I] != u'"' && CommandLine[I] != 0)
          Arg += CommandLine[I++];
        if (I < N && CommandLine[I] == u'"') ++I;
      } else {
        Arg += CommandLine[I++];
      }
    }
    // Only a lone double quote at the very end yields nothing.
    if (!Arg.empty()) Result.push_back(Arg);
  }
  return Result;
}

TStringArray GetProcessArguments() {
  TStringArray Args = SplitCommandLine(ThePlatform->CommandLine());
  if (!Args.empty()) Args.erase(Args.begin());
  return Args;
}

void StdOutWrite(const std::u16string& Text, const std::u16string& LineEnd) {
  StdOut.Write(Text, LineEnd);
}

void StdOutFlushStep() { StdOut.FlushStep(); }

void StdOutCheck() {
  std::uint32_t Error = StdOut.TakeError();
  if (Error != 0) throw EInOutError(Error);
}

bool StdOutClose() { return StdOut.Close() == 0; }
