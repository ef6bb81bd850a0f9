// Test helpers find mavo.exe in their own folder and run it.
#ifndef MAVO_TESTS_BESIDE_WIN32_H_
#define MAVO_TESTS_BESIDE_WIN32_H_

#include <string>
#include <vector>

#include "win32.h"

// The path of Name in the folder of the running program.
inline std::wstring BesideThisProgram(const wchar_t* Name) {
  std::vector<wchar_t> Path(32768);
  DWORD Length = GetModuleFileNameW(nullptr, Path.data(),
                                    static_cast<DWORD>(Path.size()));
  std::wstring Self(Path.data(), Length);
  return Self.substr(0, Self.find_last_of(L"\\/") + 1) + Name;
}

// Runs the mavo.exe beside this program with CommandLine and the handles
// that Startup gives it, until it ends. False when it does not start;
// otherwise *ExitCode is its exit code, unchanged where none can be read.
inline bool RunMavoBeside(std::wstring CommandLine, STARTUPINFOW& Startup,
                          DWORD* ExitCode) {
  std::wstring Program = BesideThisProgram(L"mavo.exe");
  CommandLine.push_back(L'\0');
  PROCESS_INFORMATION Process = {};
  if (!CreateProcessW(Program.c_str(), &CommandLine[0], nullptr, nullptr, TRUE,
                      0, nullptr, nullptr, &Startup, &Process))
    return false;
  WaitForSingleObject(Process.hProcess, INFINITE);
  GetExitCodeProcess(Process.hProcess, ExitCode);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return true;
}

#endif  // MAVO_TESTS_BESIDE_WIN32_H_
