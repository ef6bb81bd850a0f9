// The operating-system services the program needs, behind one small
// interface: a Win32 implementation for the real program
// (platform_win32.cc) and a recording fake for the tests
// (platform_fake.cc).  The portable services built on top of it live in
// runtime.h and stdout_stream.h.
#ifndef MAVO_PLATFORM_H_
#define MAVO_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

// An opaque system handle.
typedef std::uintptr_t THandle;

// The Win32 numbers that the portable code passes or compares, copied
// here; platform_win32.cc checks each against <windows.h>.
const std::int32_t StdInputHandle = -10;         // STD_INPUT_HANDLE
const std::int32_t StdOutputHandle = -11;        // STD_OUTPUT_HANDLE
const std::uint32_t SemFailCriticalErrors = 1;   // SEM_FAILCRITICALERRORS
const std::uint32_t MbOk = 0;                    // MB_OK
const std::uint32_t EnableProcessedOutput = 1;   // ENABLE_PROCESSED_OUTPUT
const std::uint32_t EnableProcessedInput = 1;    // ENABLE_PROCESSED_INPUT
const std::uint32_t ErrorInvalidHandle = 6;      // ERROR_INVALID_HANDLE
const std::uint32_t ErrorWriteFault = 29;        // ERROR_WRITE_FAULT
// ERROR_NO_UNICODE_TRANSLATION: for a text that no form of it makes safe
// for the character device.
const std::uint32_t ErrorNoUnicodeTranslation = 1113;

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
  bool CharDevice = false;   // a console, or another character device
  bool Console = false;      // a console: a character device with a mode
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
  // Returns after Milliseconds.
  virtual void Wait(std::uint32_t Milliseconds) = 0;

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

  // Raw standard output, for the text stream of stdout_stream.h.
  // EncodeText (WideCharToMultiByte), DecodeText (MultiByteToWideChar)
  // and WriteStdOut return 0 on success, else a system error code.
  // WriteStdOut is one WriteFile: on success *Written is the count the
  // system reports, which the stream does not take on trust.
  virtual TStdOutTarget OpenStdOut() = 0;
  virtual std::uint32_t EncodeText(std::uint32_t CodePage,
                                   const std::u16string& Text,
                                   std::string* Bytes) = 0;
  virtual std::uint32_t DecodeText(std::uint32_t CodePage,
                                   const std::string& Bytes,
                                   std::u16string* Text) = 0;
  virtual std::uint32_t WriteStdOut(const char* Data, std::uint32_t Size,
                                    std::uint32_t* Written) = 0;
};

#endif  // MAVO_PLATFORM_H_
