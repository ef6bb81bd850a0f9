// The Windows entry point hands the process to the portable one.
#include <exception>

#include "mavo.h"
#include "platform_win32.h"

int wmain() {
  std::set_terminate(TerminateAtOnce);
  Win32Platform P;
  return MavoMain(P);
}
