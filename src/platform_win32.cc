#include "platform_win32.h"

#include <stdlib.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "win32.h"

// The numbers that platform.h copies for the portable code.
static_assert(StdInputHandle == static_cast<std::int32_t>(STD_INPUT_HANDLE),
              "STD_INPUT_HANDLE");
static_assert(StdOutputHandle == static_cast<std::int32_t>(STD_OUTPUT_HANDLE),
              "STD_OUTPUT_HANDLE");
static_assert(SemFailCriticalErrors == SEM_FAILCRITICALERRORS,
              "SEM_FAILCRITICALERRORS");
static_assert(MbOk == MB_OK, "MB_OK");
static_assert(EnableProcessedOutput == ENABLE_PROCESSED_OUTPUT,
              "ENABLE_PROCESSED_OUTPUT");
static_assert(EnableProcessedInput == ENABLE_PROCESSED_INPUT,
              "ENABLE_PROCESSED_INPUT");
static_assert(ErrorInvalidHandle == ERROR_INVALID_HANDLE,
              "ERROR_INVALID_HANDLE");
static_assert(ErrorWriteFault == ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT");

namespace {

// Text with a terminating NUL, in the wchar_t of the API.  A vector, not
// a std::wstring, whose out-of-line members would be linked in as well.
std::vector<wchar_t> ToWide(const std::u16string& Text) {
  std::vector<wchar_t> Wide(Text.begin(), Text.end());
  Wide.push_back(L'\0');
  return Wide;
}

int LengthOf(const std::vector<wchar_t>& Wide) {
  return static_cast<int>(Wide.size() - 1);
}

std::u16string FromWide(const wchar_t* Text, std::size_t Length) {
  return std::u16string(Text, Text + Length);
}

HANDLE ToHandle(THandle Handle) { return reinterpret_cast<HANDLE>(Handle); }

// Calls Query(Buffer, Size), which follows the convention of
// GetFullPathNameW and GetCurrentDirectoryW: the length on success, the
// size needed when the buffer is too small, 0 on failure.
template <typename TQuery>
std::u16string QueryText(TQuery Query) {
  std::vector<wchar_t> Buffer(MAX_PATH + 1);
  for (;;) {
    DWORD Length = Query(Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0) return std::u16string();
    if (Length < Buffer.size()) return FromWide(Buffer.data(), Length);
    Buffer.resize(Length);
  }
}

std::u16string LocaleText(LCTYPE Type) {
  wchar_t Buffer[128];
  int Length = GetLocaleInfoW(LOCALE_USER_DEFAULT, Type, Buffer, 128);
  // The length counts the terminating NUL.
  return Length > 0 ? FromWide(Buffer, static_cast<std::size_t>(Length) - 1)
                    : std::u16string();
}

typedef BOOL(WINAPI* TGetDiskFreeSpaceExW)(LPCWSTR, PULARGE_INTEGER,
                                           PULARGE_INTEGER, PULARGE_INTEGER);

// Bound by name on first use, as programs did while Windows 95 lacked it.
// Every supported Windows has it; without it the query would fail quietly,
// the drive not ready, instead of the program not loading at all.
TGetDiskFreeSpaceExW DiskFreeSpaceFunction() {
  static const TGetDiskFreeSpaceExW Function =
      reinterpret_cast<TGetDiskFreeSpaceExW>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                         "GetDiskFreeSpaceExW")));
  return Function;
}

}  // namespace

// Every exception of a run is caught on its way up; one that escapes a
// destructor or a noexcept function ends the process here, at once and
// without a word, with the exit code of lost output.  No report, no
// message box, and no abort() that could start the error reporting.
void TerminateAtOnce() {
  // Does not return for the calling process; ExitProcess says so to the
  // compiler.
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);
}

#if defined(__GLIBCXX__)
// GNU's default handler demangles the type of the exception for its
// report on standard error; the program's own keeps the demangler (45 KB)
// out of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { TerminateAtOnce(); }
}  // namespace __gnu_cxx
#endif

Win32Platform::Win32Platform() : FAnsiCodePage(GetACP()), FStdOut(0) {}

void Win32Platform::DeclareConsoleProgram() {
  // The runtime's own fatal-error reports go to the console, not to a
  // message box.
  _set_error_mode(_OUT_TO_STDERR);
}

std::u16string Win32Platform::CommandLine() {
  const wchar_t* Text = GetCommandLineW();
  return FromWide(Text, wcslen(Text));
}

std::u16string Win32Platform::ExecutablePath() {
  std::vector<wchar_t> Buffer(MAX_PATH + 1);
  for (;;) {
    DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(),
                                      static_cast<DWORD>(Buffer.size()));
    if (Length == 0) return std::u16string();
    if (Length < Buffer.size()) return FromWide(Buffer.data(), Length);
    Buffer.resize(Buffer.size() * 2);
  }
}

std::u16string Win32Platform::CurrentDirectory() {
  return QueryText([](wchar_t* Buffer, DWORD Size) {
    return GetCurrentDirectoryW(Size, Buffer);
  });
}

std::u16string Win32Platform::FullPathName(const std::u16string& Path) {
  std::vector<wchar_t> Wide = ToWide(Path);
  return QueryText([&Wide](wchar_t* Buffer, DWORD Size) {
    return GetFullPathNameW(Wide.data(), Size, Buffer, nullptr);
  });
}

// The mapping of CharUpperBuffW, taken from kernel32: importing user32
// would load a window station's worth of libraries into every run, which
// costs more than the rest of the run under Wine.
std::u16string Win32Platform::UpperCase(const std::u16string& Text) {
  if (Text.empty()) return Text;
  std::vector<wchar_t> Wide = ToWide(Text);
  std::vector<wchar_t> Upper(Wide.size());
  int Length = LengthOf(Wide);
  if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, Wide.data(), Length,
                   Upper.data(), Length) != Length)
    return Text;
  return FromWide(Upper.data(), Text.size());
}

TFormatSettings Win32Platform::UserFormatSettings() {
  TFormatSettings Settings;
  std::u16string Decimal = LocaleText(LOCALE_SDECIMAL);
  if (!Decimal.empty()) Settings.DecimalSeparator = Decimal[0];
  for (int Day = 0; Day < 7; ++Day)  // Windows counts from Monday
    Settings.ShortDayNames[Day] =
        LocaleText(LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>((Day + 6) % 7));
  for (int Month = 0; Month < 12; ++Month) {
    Settings.ShortMonthNames[Month] =
        LocaleText(LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(Month));
    Settings.LongMonthNames[Month] =
        LocaleText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(Month));
  }
  return Settings;
}

std::uint32_t Win32Platform::SetErrorMode(std::uint32_t Mode) {
  return ::SetErrorMode(Mode);
}

// user32 is loaded for the first beep only: the help and report roads do
// without it.  Only from the system folder, so that a user32.dll beside
// mavo.exe or in the current directory is never loaded.
void Win32Platform::MessageBeep(std::uint32_t Type) {
  typedef BOOL(WINAPI * TMessageBeep)(UINT);
  static const TMessageBeep Beep = [] {
    HMODULE User32 =
        LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return User32 == nullptr
               ? nullptr
               : reinterpret_cast<TMessageBeep>(reinterpret_cast<void (*)()>(
                     GetProcAddress(User32, "MessageBeep")));
  }();
  if (Beep != nullptr) Beep(Type);
}

void Win32Platform::Wait(std::uint32_t Milliseconds) { Sleep(Milliseconds); }

bool Win32Platform::QueryDiskSpace(const std::u16string& RootPath,
                                   std::uint64_t* FreeBytesAvailableToCaller,
                                   std::uint64_t* TotalNumberOfBytes) {
  TGetDiskFreeSpaceExW Function = DiskFreeSpaceFunction();
  if (Function == nullptr) return false;
  ULARGE_INTEGER FreeToCaller, Total;
  if (!Function(ToWide(RootPath).data(), &FreeToCaller, &Total, nullptr))
    return false;
  *FreeBytesAvailableToCaller = FreeToCaller.QuadPart;
  *TotalNumberOfBytes = Total.QuadPart;
  return true;
}

bool Win32Platform::QueryVolumeLabel(const std::u16string& RootPath,
                                     char16_t* VolumeNameBuffer,
                                     std::uint32_t VolumeNameSize) {
  std::vector<wchar_t> Buffer(VolumeNameSize);
  DWORD MaximumComponentLength = 0;
  DWORD FileSystemFlags = 0;
  if (!GetVolumeInformationW(ToWide(RootPath).data(), Buffer.data(),
                             VolumeNameSize, nullptr, &MaximumComponentLength,
                             &FileSystemFlags, nullptr, 0))
    return false;
  std::copy(Buffer.begin(), Buffer.end(), VolumeNameBuffer);
  return true;
}

THandle Win32Platform::GetStdHandle(std::int32_t Which) {
  return reinterpret_cast<THandle>(::GetStdHandle(static_cast<DWORD>(Which)));
}

bool Win32Platform::GetConsoleMode(THandle Handle, std::uint32_t* Mode) {
  DWORD Value = 0;
  if (!::GetConsoleMode(ToHandle(Handle), &Value)) return false;
  *Mode = Value;
  return true;
}

bool Win32Platform::SetConsoleMode(THandle Handle, std::uint32_t Mode) {
  return ::SetConsoleMode(ToHandle(Handle), Mode) != 0;
}

TStdOutTarget Win32Platform::OpenStdOut() {
  TStdOutTarget Target;
  HANDLE Handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE) return Target;
  FStdOut = reinterpret_cast<THandle>(Handle);
  Target.Valid = true;
  Target.CharDevice = GetFileType(Handle) == FILE_TYPE_CHAR;
  DWORD Mode = 0;
  Target.Console = Target.CharDevice && ::GetConsoleMode(Handle, &Mode);
  // A process without a console (a service, a task writing to NUL) has no
  // console code page: GetConsoleOutputCP gives 0.  Then the ANSI code
  // page, as for a file, chosen here rather than left to the meaning of
  // 0 in WideCharToMultiByte.
  UINT Console = Target.CharDevice ? GetConsoleOutputCP() : 0;
  Target.CodePage = Console != 0 ? Console : FAnsiCodePage;
  return Target;
}

std::uint32_t Win32Platform::EncodeText(std::uint32_t CodePage,
                                        const std::u16string& Text,
                                        std::string* Bytes) {
  Bytes->clear();
  if (Text.empty()) return 0;
  std::vector<wchar_t> Wide = ToWide(Text);
  int WideLength = LengthOf(Wide);
  int Length = WideCharToMultiByte(CodePage, 0, Wide.data(), WideLength,
                                   nullptr, 0, nullptr, nullptr);
  if (Length == 0) return GetLastError();
  Bytes->resize(static_cast<std::size_t>(Length));
  if (WideCharToMultiByte(CodePage, 0, Wide.data(), WideLength, &(*Bytes)[0],
                          Length, nullptr, nullptr) == 0)
    return GetLastError();
  return 0;
}

std::uint32_t Win32Platform::DecodeText(std::uint32_t CodePage,
                                        const std::string& Bytes,
                                        std::u16string* Text) {
  Text->clear();
  if (Bytes.empty()) return 0;
  int Size = static_cast<int>(Bytes.size());
  int Length = MultiByteToWideChar(CodePage, 0, Bytes.data(), Size, nullptr, 0);
  if (Length == 0) return GetLastError();
  std::vector<wchar_t> Wide(static_cast<std::size_t>(Length));
  if (MultiByteToWideChar(CodePage, 0, Bytes.data(), Size, Wide.data(),
                          Length) == 0)
    return GetLastError();
  *Text = FromWide(Wide.data(), Wide.size());
  return 0;
}

std::uint32_t Win32Platform::WriteStdOut(const char* Data, std::uint32_t Size,
                                         std::uint32_t* Written) {
  DWORD Count = 0;
  if (!WriteFile(ToHandle(FStdOut), Data, Size, &Count, nullptr)) {
    DWORD Error = GetLastError();
    return Error != 0 ? Error : ERROR_WRITE_FAULT;
  }
  *Written = Count;
  return 0;
}
