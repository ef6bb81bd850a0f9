// The only road to standard output, the console's start-up state and the
// program banner.
#ifndef MAVO_YKKONSOLE_H_
#define MAVO_YKKONSOLE_H_

#include <string>

#include "platform.h"

extern THandle StdInHandle;
extern THandle StdOutHandle;

void InitConsole();
// Raw: processed output off; else on.  Other mode bits stay as they are.
void SetRawOutput(bool Raw);
// Enabled: processed input on, so that the system handles Ctrl+C.
void SetCtrlCProcessing(bool Enabled);

// Writes Text to standard output; on a console it is there when the call
// returns.  A failed write raises EInOutError.
void ConsoleWrite(const std::u16string& Text);
// Text and CR LF, in one write.
void ConsoleWriteLn(const std::u16string& Text);

// The three banner lines: program name and version, the holder notice
// ending in YearRange, the contact addresses.
void ShowBanner(const std::u16string& YearRange, const std::u16string& Version);

// The executable's file name, extension included.
std::u16string ExecutableName();

// Module start-up: the handles, then processed output and processed input
// on.
void StartKonsole();

#endif  // MAVO_YKKONSOLE_H_
