// The operating-system services the program needs, behind one small
// interface: a Win32 implementation for the real program and a recording
// fake for the tests.  Besides the interface, this header declares the
// portable services built on top of it: the exception classes, the
// process-wide format settings, exit procedures, the command-line split and
// the standard-output text stream.
#ifndef MAVO_PLATFORM_H_
#define MAVO_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::u16string> TStringArray;

// An opaque system handle.
typedef std::uintptr_t THandle;

const std::int32_t StdInputHandle = -10;   // STD_INPUT_HANDLE
const std::int32_t StdOutputHandle = -11;  // STD_OUTPUT_HANDLE
const std::uint32_t SemFailCriticalErrors = 1;  // SEM_FAILCRITICALERRORS
const std::uint32_t MbOk = 0;                   // MB_OK

// Locale data for the program's text formatting.  Day names start with
// Sunday.
struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  std::u16string ShortDayNames[7];
  std::u16string ShortMonthNames[12];
  std::u16string LongMonthNames[12];
};

// Where the standard-output stream writes, as found when it opens.
struct TStdOutTarget {
  bool Valid = false;        // false: there is no usable handle
  bool CharDevice = false;   // a console (or another character device)
  std::uint32_t CodePage = 0;
};

class Platform {
 public:
  virtual ~Platform() {}

  // Process.
  virtual void DeclareConsoleProgram() = 0;
  virtual std::u16string CommandLine() = 0;
  virtual std::u16string ExecutablePath() = 0;
  virtual std::u16string CurrentDirectory() = 0;
  // The full path of Path, or the empty text when it cannot be expanded.
  virtual std::u16string FullPathName(const std::u16string& Path) = 0;
  // Locale-aware upper-casing, one code unit for one.
  virtual std::u16string UpperCase(const std::u16string& Text) = 0;
  virtual TFormatSettings UserFormatSettings() = 0;
  virtual std::uint32_t SetErrorMode(std::uint32_t Mode) = 0;
  virtual void MessageBeep(std::uint32_t Type) = 0;

  // Volumes.  Both return false when the system call fails.
  virtual bool QueryDiskSpace(const std::u16string& RootPath,
                                  std::uint64_t* FreeBytesAvailableToCaller,
                                  std::uint64_t* TotalNumberOfBytes) = 0;
  virtual bool QueryVolumeLabel(const std::u16string& RootPath,
                                    char16_t* VolumeNameBuffer,
                                    std::uint32_t VolumeNameSize) = 0;

  // Console.
  virtual THandle GetStdHandle(std::int32_t Which) = 0;
  virtual bool GetConsoleMode(THandle Handle, std::uint32_t* Mode) = 0;
  virtual bool SetConsoleMode(THandle Handle, std::uint32_t Mode) = 0;

  // Raw standard output, for the text stream below.  EncodeText and
  // WriteStdOut return 0 on success, else a system error code; WriteStdOut
  // succeeds only when every byte was written.
  virtual TStdOutTarget OpenStdOut() = 0;
  virtual std::uint32_t EncodeText(std::uint32_t CodePage,
                                   const std::u16string& Text,
                                   std::string* Bytes) = 0;
  virtual std::uint32_t WriteStdOut(const char* Data, std::size_t Size) = 0;
};

// The platform the program runs on; set by the entry point.
extern Platform* ThePlatform;

// The base of every exception the program reports.  Out-of-memory
// conditions arrive as std::bad_alloc and are reported as EOutOfMemory.
class Exception {
 public:
  Exception(const char16_t* AClassName, std::u16string AMessage)
      : FClassName(AClassName), FMessage(std::move(AMessage)) {}
  virtual ~Exception() {}
  const char16_t* ClassName() const { return FClassName; }
  const std::u16string& Message() const { return FMessage; }

 private:
  const char16_t* FClassName;
  std::u16string FMessage;
};

class EInOutError : public Exception {
 public:
  explicit EInOutError(std::uint32_t ErrorCode);
  std::uint32_t GetErrorCode() const { return FErrorCode; }

 private:
  std::uint32_t FErrorCode;
};

extern const char16_t* const OutOfMemoryClassName;
extern const char16_t* const OutOfMemoryMessage;

// The process-wide format settings, filled by StartPlatform.
extern TFormatSettings FormatSettings;

// Platform start-up: format settings from the user's locale, a fresh
// standard-output stream and an empty list of exit procedures.
void StartPlatform(Platform& P);

// The decimal text of Value.
std::u16string IntToStr(std::int64_t Value);

// Path services.  The drive part of a path: "d:" when the second character
// is a colon; for a path that begins with two backslashes, the server and
// share up to the next backslash; else the empty text.
std::u16string ExtractFileDrive(const std::u16string& Path);
// The part after the last backslash or colon.
std::u16string ExtractFileName(const std::u16string& Path);
// Path with a backslash at the end.
std::u16string IncludeTrailingPathDelimiter(const std::u16string& Path);

// Exit procedures run once, last registered first, by RunExitProcs.
void AddExitProc(void (*Proc)());
void RunExitProcs();

// Splits a raw command line into its arguments, the program name first.
// Blanks and control characters outside double quotes separate arguments,
// a pair of double quotes where an argument would begin is skipped, a
// double quote inside an argument opens a quoted span up to the next one,
// and the backslash is an ordinary character.
TStringArray SplitCommandLine(const std::u16string& CommandLine);

// The process arguments after the program name.
TStringArray GetProcessArguments();

// The standard-output text stream.  It opens at the first write, encodes in
// the console's code page or the ANSI code page, and buffers; on a
// character device every write is passed on at once.
void StdOutWrite(const std::u16string& Text);
// Passes buffered bytes on when the stream writes to a character device.
void StdOutFlushStep();
// Raises EInOutError for a failure recorded since the last check.
void StdOutCheck();
// Writes the bytes still held and closes the stream; false when they could
// not be written.
bool StdOutClose();

#endif  // MAVO_PLATFORM_H_
