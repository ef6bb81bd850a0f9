// The entry module: the program globals, the start-up and the four roads
// of a run (help, invalid switch, drive not ready, drive report).
#ifndef MAVO_MAVO_H_
#define MAVO_MAVO_H_

#include <array>
#include <cstdint>
#include <string>

#include "platform.h"

extern std::uint32_t SavedErrorMode;
// The selected drive, "D:" or "\\SERVER\SHARE"; empty until set.
extern std::u16string DriveName;
// Its total bytes and the bytes free for the caller; -1 for a failed query.
extern std::int64_t DriveTotal;
extern std::int64_t DriveFree;

extern const char16_t* const ProgramVersion;
extern const char16_t* const YearRange;

// Registered as exit procedure: puts back the error mode in force at start.
void RestoreErrorMode();
void ShowProgramBanner();
void ShowHelp(bool Beep);

// The headline and the three aligned lines of the selected drive.
void ShowDriveReport();

// The three lines of the report as built, before they are aligned.
std::array<std::u16string, 3> BuildReportLines(std::int64_t Total,
                                               std::int64_t Free);
// Inserts blanks so that the columns of the three lines line up.
void AlignReportLines(std::array<std::u16string, 3>& Lines);

// Word primitives of the alignment: blanks (U+0020 only) separate words,
// positions count from 1.  WordStart and WordLength give 0 when there is no
// N-th word.
int CountWords(const std::u16string& Line);
int WordStart(const std::u16string& Line, int N);
int WordLength(const std::u16string& Line, int N);

// The whole process: module start-ups, the run, exit procedures, module
// shutdowns and the closing of standard output.  Returns the exit code.
int MavoMain(Platform& P);

#endif  // MAVO_MAVO_H_
