// Test helpers find mavo.exe in their own folder.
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

#endif  // MAVO_TESTS_BESIDE_WIN32_H_
