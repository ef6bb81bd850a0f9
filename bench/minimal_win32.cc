// The least a drive report needs: the two volume queries of drive D: and
// four fixed lines on standard output.  The yardstick of bench/against-minimal.
#include "win32.h"

int wmain() {
  ULARGE_INTEGER FreeToCaller, Total;
  GetDiskFreeSpaceExW(L"D:\\", &FreeToCaller, &Total, nullptr);
  wchar_t Label[MAX_PATH + 1];
  DWORD MaximumComponentLength, FileSystemFlags;
  GetVolumeInformationW(L"D:\\", Label, MAX_PATH + 1, nullptr,
                        &MaximumComponentLength, &FileSystemFlags, nullptr, 0);
  static const char Lines[] =
      "Speicherinformationen von Laufwerk D: [BENCH]:\r\n"
      "Insgesamt:  1,00 GigaByte  (1.073.741.824 Bytes)  100,00%\r\n"
      "Belegt:       4 KiloByte          (4.096 Bytes)    0,00%\r\n"
      "Mavo:       0,99 GigaByte  (1.073.737.728 Bytes)  100,00%\r\n";
  DWORD Written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Lines, sizeof(Lines) - 1,
            &Written, nullptr);
  return 0;
}
