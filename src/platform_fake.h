// A scriptable platform for the tests.  It models drives, directories, the
// command line and standard output, records what the program asks of it,
// and has switches that make its services fail.
#ifndef MAVO_PLATFORM_FAKE_H_
#define MAVO_PLATFORM_FAKE_H_

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

struct TFakeDrive {
  std::uint64_t Total = 0;
  std::uint64_t FreeForCaller = 0;
  std::u16string Label;
  bool Ready = true;
  bool LabelReadable = true;
  // The drive's own current directory, used to expand "d:"; empty: the
  // root.
  std::u16string CurrentDirectory;
};

// What a failing platform service throws.
enum class TFakeFailure {
  BadAlloc,      // std::bad_alloc: memory is exhausted
  LengthError,   // std::length_error: a text would outgrow its limit
  RuntimeError,  // std::runtime_error with the message "service failed"
};

// What one write to standard output does: the bytes it takes, and the
// count it reports, which need not be the same.
struct TFakeWriteResult {
  std::size_t Taken;
  std::uint32_t Reported;
};

// A code page of the fake's own that is not ASCII-compatible, in the
// manner of EBCDIC: each of U+0000 to U+00FF is the byte 0x20 above its
// value, so that ESC, BEL, CR and LF are printable bytes of ASCII (0x3B,
// 0x27, 0x2D, 0x2A) and the byte 0x3F, ASCII's "?", is the control
// character U+001F; its own "?" is 0x5F, which stands for every other
// character.  Real EBCDIC code pages (37, 500, 875, 1026) are as far from
// ASCII, with other bytes.
const std::uint32_t FakeEbcdic = 37;

enum class TFakeOutput {
  Console,     // a console: character device with console modes
  CharDevice,  // a character device without a console, such as NUL
  File,        // a file or a pipe
  None,        // no usable handle
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // Adds a drive: "D:" or "\\SERVER\SHARE".
  TFakeDrive& AddDrive(const std::u16string& Name, std::uint64_t Total,
                       std::uint64_t FreeForCaller,
                       const std::u16string& Label = std::u16string());
  // The command line: the program name followed by Arguments.
  void SetArguments(const std::u16string& Arguments);

  // Scripted state.
  std::u16string CommandLineText;
  std::u16string ExecutablePathText;
  std::u16string CurrentDirectoryText;
  bool FullPathNameFails = false;
  std::map<std::u16string, TFakeDrive> Drives;  // by upper-cased name
  // Stands for every drive that Drives does not name, when set.
  std::optional<TFakeDrive> EveryOtherDrive;
  TFormatSettings Settings;
  std::uint32_t ErrorMode = 0;
  TFakeOutput Output = TFakeOutput::Console;
  std::uint32_t ConsoleCodePage = 850;
  std::uint32_t AnsiCodePage = 1252;
  bool InputIsConsole = true;
  std::uint32_t OutputMode = 0;
  std::uint32_t InputMode = 0;

  // Error switches.  A write that would take the output past WriteLimit
  // bytes writes up to the limit and fails with WriteError; with
  // FailOnce the limit is lifted after that failure.
  std::size_t WriteLimit = std::numeric_limits<std::size_t>::max();
  bool FailOnce = false;
  std::uint32_t WriteError = 112;  // ERROR_DISK_FULL
  // The results of the next writes, first first, where they are not the
  // plain ones (every byte taken, and that count reported).
  std::vector<TFakeWriteResult> WriteResults;
  // The EncodeText call with this number (from 1) throws Failure.
  int FailAtEncode = 0;
  TFakeFailure Failure = TFakeFailure::BadAlloc;

  // Records.
  std::string Screen;                 // bytes written, "\a" for each beep
  std::vector<std::string> Writes;    // the bytes of each WriteStdOut call
  std::vector<std::string> Calls;     // every service call, in order
  std::vector<std::u16string> QueriedRoots;
  std::vector<std::uint32_t> ErrorModesAtQuery;
  std::vector<std::uint32_t> ErrorModeCalls;
  std::vector<std::uint32_t> Waits;  // milliseconds, each call
  std::size_t BytesWritten = 0;
  int Beeps = 0;
  int EncodeCalls = 0;

  void DeclareConsoleProgram() override;
  std::u16string CommandLine() override;
  std::u16string ExecutablePath() override;
  std::u16string CurrentDirectory() override;
  std::u16string FullPathName(const std::u16string& Path) override;
  std::u16string UpperCase(const std::u16string& Text) override;
  TFormatSettings UserFormatSettings() override;
  std::uint32_t SetErrorMode(std::uint32_t Mode) override;
  void MessageBeep(std::uint32_t Type) override;
  void Wait(std::uint32_t Milliseconds) override;
  bool QueryDiskSpace(const std::u16string& RootPath,
                      std::uint64_t* FreeBytesAvailableToCaller,
                      std::uint64_t* TotalNumberOfBytes) override;
  bool QueryVolumeLabel(const std::u16string& RootPath,
                        char16_t* VolumeNameBuffer,
                        std::uint32_t VolumeNameSize) override;
  THandle GetStdHandle(std::int32_t Which) override;
  bool GetConsoleMode(THandle Handle, std::uint32_t* Mode) override;
  bool SetConsoleMode(THandle Handle, std::uint32_t Mode) override;
  TStdOutTarget OpenStdOut() override;
  std::uint32_t EncodeText(std::uint32_t CodePage, const std::u16string& Text,
                           std::string* Bytes) override;
  std::uint32_t DecodeText(std::uint32_t CodePage, const std::string& Bytes,
                           std::u16string* Text) override;
  std::uint32_t WriteStdOut(const char* Data, std::uint32_t Size,
                            std::uint32_t* Written) override;

 private:
  [[noreturn]] void Fail();
  const TFakeDrive* DriveOf(const std::u16string& RootPath);
  std::u16string DriveDirectory(const std::u16string& Drive);
};

// UTF-8 for test messages.
std::string Utf8(const std::u16string& Text);

// The text of Bytes that EncodeText wrote in CodePage: 850 and 1252 as
// far as the fake encodes them, UTF-8 (65001) and FakeEbcdic.  In 850 and
// 1252 bytes below 0x20 and DEL are the control characters, as a console
// reads them, also where 850 wrote a symbol as one.
std::u16string DecodeText(std::uint32_t CodePage, const std::string& Bytes);

#endif  // MAVO_PLATFORM_FAKE_H_
