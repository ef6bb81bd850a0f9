// Test helper: runs mavo.exe, found beside this program, on a console
// screen buffer of its own and prints what that screen shows, so that a
// test can see the console road on a real Windows (and under Wine in a
// terminal), where a pipe would see the file road.
//
//   mavo_screen.exe COMMANDLINE
//
// Writes to standard output, in UTF-8, the console's output code page on
// the first line, then each line of the screen up to the cursor, without
// its trailing blanks.  Exits with mavo's exit code, or 100 and more when
// it cannot run it.  A process without a console gets one of its own.
#include <string>
#include <vector>

#include "beside_win32.h"
#include "win32.h"

namespace {

const SHORT ScreenWidth = 200;
const SHORT ScreenHeight = 100;

void WriteUtf8(HANDLE Out, const std::wstring& Text) {
  int Size = WideCharToMultiByte(CP_UTF8, 0, Text.data(),
                                 static_cast<int>(Text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                      &Bytes[0], Size, nullptr, nullptr);
  DWORD Written = 0;
  WriteFile(Out, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written,
            nullptr);
}

// The lines of the screen buffer up to the cursor's, without trailing
// blanks; the cursor's line only when it holds something.
std::vector<std::wstring> ScreenLines(HANDLE Screen) {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  std::vector<std::wstring> Lines;
  if (!GetConsoleScreenBufferInfo(Screen, &Info)) return Lines;
  for (SHORT Y = 0; Y <= Info.dwCursorPosition.Y; ++Y) {
    std::wstring Line(static_cast<std::size_t>(Info.dwSize.X), L' ');
    DWORD Read = 0;
    COORD At = {0, Y};
    ReadConsoleOutputCharacterW(Screen, &Line[0], Info.dwSize.X, At, &Read);
    Line.resize(Read);
    Line.erase(Line.find_last_not_of(L' ') + 1);
    if (Y < Info.dwCursorPosition.Y || !Line.empty()) Lines.push_back(Line);
  }
  return Lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 100;
  HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetConsoleOutputCP() == 0 && !AllocConsole()) return 101;
  SECURITY_ATTRIBUTES Inherited = {sizeof(Inherited), nullptr, TRUE};
  HANDLE Screen = CreateConsoleScreenBuffer(
      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &Inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
  HANDLE Input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherited,
                             OPEN_EXISTING, 0, nullptr);
  if (Screen == INVALID_HANDLE_VALUE || Input == INVALID_HANDLE_VALUE)
    return 102;
  COORD Size = {ScreenWidth, ScreenHeight};
  SetConsoleScreenBufferSize(Screen, Size);

  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Input;
  Startup.hStdOutput = Screen;
  Startup.hStdError = Screen;
  DWORD ExitCode = 104;
  if (!RunMavoBeside(argv[1], Startup, &ExitCode)) return 103;

  WriteUtf8(Out, L"code page " + std::to_wstring(GetConsoleOutputCP()) + L"\n");
  for (const std::wstring& Line : ScreenLines(Screen)) WriteUtf8(Out, Line + L"\n");
  return static_cast<int>(ExitCode);
}
