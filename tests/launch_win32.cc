// Test helper: starts mavo.exe, found beside this program, with exactly
// the command line stored in a file (UTF-16LE, any code units), so that the
// tests can pass command lines that no shell would build.  Exits with
// mavo's exit code, or 100 and more when it cannot start it.
//
//   mavo_launch.exe COMMANDLINE-FILE [OUTMODE INMODE MODES-FILE]
//   mavo_launch.exe COMMANDLINE-FILE CODEPAGE
//   mavo_launch.exe COMMANDLINE-FILE \\.\DEVICE
//
// With the modes, it first sets the console's output and input modes to
// OUTMODE and INMODE (hexadecimal) and afterwards writes the modes that
// mavo left to MODES-FILE, as two hexadecimal numbers.  With a code page
// (decimal), it first sets the console's output code page, as chcp does.
// With a device, such as a serial port, mavo's standard output is that
// device, as "mavo > COM5" makes it.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "beside_win32.h"
#include "win32.h"

namespace {

std::wstring ReadCommandLine(const wchar_t* Path) {
  std::wstring Text;
  FILE* File = _wfopen(Path, L"rb");
  if (File == nullptr) return Text;
  unsigned char Pair[2];
  while (fread(Pair, 1, 2, File) == 2)
    Text += static_cast<wchar_t>(Pair[0] | (Pair[1] << 8));
  fclose(File);
  return Text;
}

HANDLE ConsoleOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }
HANDLE ConsoleInput() { return GetStdHandle(STD_INPUT_HANDLE); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3 && argc != 5) return 100;
  HANDLE Device = INVALID_HANDLE_VALUE;
  if (argc == 3 && wcsncmp(argv[2], L"\\\\", 2) == 0) {
    SECURITY_ATTRIBUTES Inherited = {sizeof(Inherited), nullptr, TRUE};
    Device = CreateFileW(argv[2], GENERIC_WRITE, 0, &Inherited, OPEN_EXISTING,
                         0, nullptr);
    if (Device == INVALID_HANDLE_VALUE) return 105;
  } else if (argc == 3 &&
             !SetConsoleOutputCP(wcstoul(argv[2], nullptr, 10))) {
    return 104;
  }
  if (argc == 5) {
    SetConsoleMode(ConsoleOutput(), wcstoul(argv[2], nullptr, 16));
    SetConsoleMode(ConsoleInput(), wcstoul(argv[3], nullptr, 16));
  }
  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  if (Device != INVALID_HANDLE_VALUE) {
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdOutput = Device;
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  DWORD ExitCode = 102;
  if (!RunMavoBeside(ReadCommandLine(argv[1]), Startup, &ExitCode)) return 101;
  if (argc == 5) {
    DWORD Output = 0, Input = 0;
    GetConsoleMode(ConsoleOutput(), &Output);
    GetConsoleMode(ConsoleInput(), &Input);
    FILE* File = _wfopen(argv[4], L"w");
    if (File == nullptr) return 103;
    fprintf(File, "%lx %lx\n", Output, Input);
    fclose(File);
  }
  return static_cast<int>(ExitCode);
}
