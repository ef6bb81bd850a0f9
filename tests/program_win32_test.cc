// mavo.exe as a child process, on a standard output that a test makes: a
// non-blocking pipe with a small buffer, whose reader is late or never
// reads.  A pipe that takes nothing gets about a second to drain before
// the output counts as lost.
#include <string>

#include "beside_win32.h"
#include "gtest/gtest.h"
#include "test_texts.h"
#include "win32.h"

namespace {

// A pipe whose writing end is in non-blocking mode: a full buffer takes
// nothing, and says so by a write of 0 bytes that succeeds.  Its reading
// end blocks, as a program that reads it would.
struct TNonBlockingPipe {
  HANDLE Reader = INVALID_HANDLE_VALUE;
  HANDLE Writer = INVALID_HANDLE_VALUE;

  explicit TNonBlockingPipe(DWORD Size) {
    static int Count = 0;
    std::wstring Name = L"\\\\.\\pipe\\mavo-test-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++Count);
    Reader = CreateNamedPipeW(
        Name.c_str(), PIPE_ACCESS_INBOUND,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, Size, Size, 0,
        nullptr);
    SECURITY_ATTRIBUTES Inherited = {sizeof(Inherited), nullptr, TRUE};
    Writer = CreateFileW(Name.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                         0, &Inherited, OPEN_EXISTING, 0, nullptr);
    DWORD Mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(Writer, &Mode, nullptr, nullptr);
  }
  ~TNonBlockingPipe() {
    CloseHandle(Reader);
    if (Writer != INVALID_HANDLE_VALUE) CloseHandle(Writer);
  }

  // Everything until the writer has gone (ERROR_BROKEN_PIPE), read from a
  // moment after the start.
  std::string ReadAll(DWORD Delay) {
    Sleep(Delay);
    std::string Bytes;
    char Buffer[256];
    DWORD Got = 0;
    while (ReadFile(Reader, Buffer, sizeof(Buffer), &Got, nullptr))
      Bytes.append(Buffer, Got);
    return Bytes;
  }
};

// Runs mavo.exe with Arguments, its standard output Output; its exit code.
DWORD RunMavo(const std::wstring& Arguments, TNonBlockingPipe& Output,
              HANDLE* Process) {
  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Output.Writer;
  PROCESS_INFORMATION Started = {};
  std::wstring Program = BesideThisProgram(L"mavo.exe");
  std::wstring CommandLine = L"mavo.exe " + Arguments;
  if (!CreateProcessW(Program.c_str(), &CommandLine[0], nullptr, nullptr,
                      TRUE, 0, nullptr, nullptr, &Startup, &Started))
    return 101;
  CloseHandle(Started.hThread);
  // Only the child writes now: its end goes when it does.
  CloseHandle(Output.Writer);
  Output.Writer = INVALID_HANDLE_VALUE;
  *Process = Started.hProcess;
  return 0;
}

DWORD ExitCodeOf(HANDLE Process) {
  WaitForSingleObject(Process, INFINITE);
  DWORD Code = 102;
  GetExitCodeProcess(Process, &Code);
  CloseHandle(Process);
  return Code;
}

// The help road's whole output, as a pipe gets it: in the ANSI code page.
std::string HelpInAnsi() {
  const std::string Utf8 = MAVO_TEST_BANNER MAVO_TEST_HELP;
  int Length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(),
                                   static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()),
                      &Wide[0], Length);
  int Size = WideCharToMultiByte(CP_ACP, 0, Wide.data(), Length, nullptr, 0,
                                 nullptr, nullptr);
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  WideCharToMultiByte(CP_ACP, 0, Wide.data(), Length, &Bytes[0], Size,
                      nullptr, nullptr);
  return Bytes;
}

TEST(NonBlockingPipe, AReaderThatStartsLateGetsEverything) {
  TNonBlockingPipe Pipe(64);
  ASSERT_NE(Pipe.Reader, INVALID_HANDLE_VALUE);
  HANDLE Process = nullptr;
  ASSERT_EQ(RunMavo(L"/?", Pipe, &Process), 0u);
  std::string Got = Pipe.ReadAll(50);
  EXPECT_EQ(ExitCodeOf(Process), 0u);
  EXPECT_EQ(Got, HelpInAnsi());
}

TEST(NonBlockingPipe, AReaderThatNeverReadsMakesTheRunFail) {
  TNonBlockingPipe Pipe(64);
  ASSERT_NE(Pipe.Reader, INVALID_HANDLE_VALUE);
  HANDLE Process = nullptr;
  ASSERT_EQ(RunMavo(L"/?", Pipe, &Process), 0u);
  // The lost output is the exit code of lost output, once the waits are
  // over: no hang, no success.
  EXPECT_EQ(ExitCodeOf(Process), 1u);
}

}  // namespace
