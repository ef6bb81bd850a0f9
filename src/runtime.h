// The portable runtime of the program, built on the operating-system
// interface of platform.h: the exception classes, the process-wide format
// settings, exit procedures, path services, the command-line split and
// the standard-output text stream.
#ifndef MAVO_RUNTIME_H_
#define MAVO_RUNTIME_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

typedef std::vector<std::u16string> TStringArray;

// The platform that the services below use; set by StartPlatform.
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

// The standard-output text stream of the process (stdout_stream.h), made
// anew on its platform by StartPlatform.  Text and LineEnd go out in one
// piece, in one conversion; on a character device no control character of
// Text reaches the terminal.
void StdOutWrite(const std::u16string& Text,
                 const std::u16string& LineEnd = std::u16string());
// Passes buffered bytes on when the stream writes to a character device.
void StdOutFlushStep();
// Raises EInOutError for a failure recorded since the last check.
void StdOutCheck();
// Writes the bytes still held and closes the stream; false when they could
// not be written.
bool StdOutClose();

#endif  // MAVO_RUNTIME_H_
