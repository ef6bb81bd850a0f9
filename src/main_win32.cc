// The Windows entry point hands the process to the portable one.
#include "mavo.h"
#include "platform_win32.h"

int wmain() {
  Win32Platform P;
  return MavoMain(P);
}
