#include "runtime.h"

Platform* ThePlatform = nullptr;
TFormatSettings FormatSettings;

const char16_t* const OutOfMemoryClassName = u"EOutOfMemory";
const char16_t* const OutOfMemoryMessage = u"Zu wenig Arbeitsspeicher";

namespace {

const std::uint32_t ErrorInvalidHandle = 6;  // ERROR_INVALID_HANDLE

// A file or pipe gets its bytes in blocks of this size, or at the end.
const std::size_t StdOutBufferSize = 4096;
// The most one WriteFile is asked to write.
const std::uint32_t MaxWriteChunk = 1 << 20;
// How often a file or pipe that took nothing is asked again.
const int IdleWriteRetries = 16;
const std::uint32_t ErrorWriteFault = 29;  // ERROR_WRITE_FAULT

struct TStdOutStream {
  bool Opened = false;
  TStdOutTarget Target;
  std::string Buffer;
  std::uint32_t Error = 0;
};

TStdOutStream StdOut;
std::vector<void (*)()> ExitProcs;

bool IsSeparator(char16_t C) { return C >= 0x0001 && C <= 0x0020; }

// Writes all Size bytes, one WriteFile per chunk, as many as it takes.  A
// successful write is taken at its word only up to its chunk: conhost has
// reported more bytes than it was given, and none after a write it made,
// which a second try would print twice.  So on a character device a count
// beyond the chunk, or of nothing, stands for the whole chunk.  A file or
// a pipe that takes nothing (a non-blocking pipe whose buffer is full) is
// asked again a few times, and then the bytes count as lost: a failure, not
// a silent gap in the output.
std::uint32_t WriteAll(const char* Data, std::size_t Size, bool CharDevice) {
  int Idle = 0;
  while (Size > 0) {
    std::uint32_t Chunk = Size < MaxWriteChunk
                              ? static_cast<std::uint32_t>(Size)
                              : MaxWriteChunk;
    std::uint32_t Written = 0;
    std::uint32_t Error = ThePlatform->WriteStdOut(Data, Chunk, &Written);
    if (Error != 0) return Error;
    if (Written > Chunk || (Written == 0 && CharDevice)) Written = Chunk;
    if (Written == 0) {
      if (++Idle > IdleWriteRetries) return ErrorWriteFault;
      continue;
    }
    Idle = 0;
    Data += Written;
    Size -= Written;
  }
  return 0;
}

// The bytes of text from outside, such as a volume label, as a terminal
// may be given them: decoded in the console's code page, they must hold no
// control character, or the text could move the cursor, change colours or
// the title, or write the clipboard.  The rule holds for the bytes, not
// the text: the OEM code pages write symbols as control bytes (the bullet
// as BEL, the arrow to the left as ESC, the note as CR).  Every byte below
// 0x20 and every DEL becomes "?", which is safe in every code page a
// console takes: no trail byte of a double-byte code page lies below 0x40,
// and in UTF-8 a byte below 0x80 is always a character of its own.  C1
// characters, which UTF-8 writes as two bytes that this rule does not see,
// go before the text is encoded.
bool IsC1(char16_t C) { return C >= 0x80 && C <= 0x9F; }

std::u16string WithoutC1(std::u16string Text) {
  for (char16_t& C : Text)
    if (IsC1(C)) C = u'?';
  return Text;
}

void ReplaceControlBytes(std::string* Bytes, std::size_t End) {
  for (std::size_t I = 0; I < End; ++I) {
    unsigned char Byte = static_cast<unsigned char>((*Bytes)[I]);
    if (Byte < 0x20 || Byte == 0x7F) (*Bytes)[I] = '?';
  }
}

// Writes Size bytes from the front of the buffer.  On failure the buffered
// bytes are dropped: the failure is what gets reported.
void WriteBuffered(std::size_t Size) {
  std::uint32_t Error =
      WriteAll(StdOut.Buffer.data(), Size, StdOut.Target.CharDevice);
  if (Error != 0) {
    StdOut.Error = Error;
    StdOut.Buffer.clear();
    return;
  }
  StdOut.Buffer.erase(0, Size);
}

void FlushAll() {
  if (!StdOut.Buffer.empty()) WriteBuffered(StdOut.Buffer.size());
}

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
  StdOut = TStdOutStream();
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
  if (!StdOut.Opened) {
    StdOut.Target = ThePlatform->OpenStdOut();
    StdOut.Opened = true;
  }
  if (!StdOut.Target.Valid) {
    StdOut.Error = ErrorInvalidHandle;
    return;
  }
  // Files and pipes get the text as it is, for the scripts that read it.
  const bool Console = StdOut.Target.CharDevice;
  std::string Bytes;
  std::uint32_t Error = ThePlatform->EncodeText(
      StdOut.Target.CodePage, (Console ? WithoutC1(Text) : Text) + LineEnd,
      &Bytes);
  if (Error != 0) {
    StdOut.Error = Error;
    return;
  }
  // LineEnd is ASCII, a byte for each code unit, and the program's own.
  if (Console)
    ReplaceControlBytes(&Bytes, Bytes.size() > LineEnd.size()
                                    ? Bytes.size() - LineEnd.size()
                                    : 0);
  StdOut.Buffer += Bytes;
  // A character device gets the whole text in the flush step that follows,
  // so that no multi-byte character is cut in two.
  if (StdOut.Target.CharDevice) return;
  while (StdOut.Error == 0 && StdOut.Buffer.size() >= StdOutBufferSize)
    WriteBuffered(StdOutBufferSize);
}

void StdOutFlushStep() {
  if (StdOut.Opened && StdOut.Target.CharDevice && StdOut.Error == 0)
    FlushAll();
}

void StdOutCheck() {
  std::uint32_t Error = StdOut.Error;
  if (Error == 0) return;
  StdOut.Error = 0;
  throw EInOutError(Error);
}

bool StdOutClose() {
  if (StdOut.Opened && StdOut.Error == 0) FlushAll();
  bool Ok = StdOut.Error == 0;
  StdOut = TStdOutStream();
  return Ok;
}
