// The platform of the real program: the Win32 API.
#ifndef MAVO_PLATFORM_WIN32_H_
#define MAVO_PLATFORM_WIN32_H_

#include "platform.h"

// Ends the process at once, with exit code 1: the terminate handler of the
// program, for an exception that no handler can take.
[[noreturn]] void TerminateAtOnce();

// Implements the platform services on the Win32 API; OpenStdOut must run before WriteStdOut,
// because it stores the handle that WriteStdOut writes to.
class Win32Platform : public Platform {
 public:
  // The ANSI code page is read once, here; FStdOut stays 0 until OpenStdOut finds a usable handle.
  Win32Platform();

  void DeclareConsoleProgram() override;
  std::u16string CommandLine() override;
  std::u16string ExecutablePath() override;
  std::u16string CurrentDirectory() override;
  std::u16string FullPathName(const std::u16string& Path) override;
  std::u16string UpperCase(const std::u16string& Text) override;
  TFormatSettings UserFormatSettings() override;
  std::uint32_t SetErrorMode(std::uint32_t Mode) override;
  // Does nothing when user32 or its MessageBeep cannot be loaded.
  void MessageBeep(std::uint32_t Type) override;
  void Wait(std::uint32_t Milliseconds) override;

  // Returns false, leaving both outputs untouched, when GetDiskFreeSpaceExW cannot be bound or the
  // query fails.
  bool QueryDiskSpace(const std::u16string& RootPath,
                      std::uint64_t* FreeBytesAvailableToCaller,
                      std::uint64_t* TotalNumberOfBytes) override;
  // On success all VolumeNameSize characters are copied, so the caller's buffer must hold that
  // many.
  bool QueryVolumeLabel(const std::u16string& RootPath,
                        char16_t* VolumeNameBuffer,
                        std::uint32_t VolumeNameSize) override;

  THandle GetStdHandle(std::int32_t Which) override;
  bool GetConsoleMode(THandle Handle, std::uint32_t* Mode) override;
  bool SetConsoleMode(THandle Handle, std::uint32_t Mode) override;

  // A character device takes the console output code page, but falls back to the ANSI code page
  // when that is 0.
  TStdOutTarget OpenStdOut() override;
  std::uint32_t EncodeText(std::uint32_t CodePage, const std::u16string& Text,
                           std::string* Bytes) override;
  std::uint32_t DecodeText(std::uint32_t CodePage, const std::string& Bytes,
                           std::u16string* Text) override;
  // A failed write with no last error comes back as ERROR_WRITE_FAULT.
  std::uint32_t WriteStdOut(const char* Data, std::uint32_t Size,
                            std::uint32_t* Written) override;

 private:
  std::uint32_t FAnsiCodePage;
  THandle FStdOut;
};

#endif  // MAVO_PLATFORM_WIN32_H_
