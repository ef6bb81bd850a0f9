#include "ykkonsole.h"

#include <cstdint>

#include "runtime.h"
#include "product.h"
#include "ykconst.h"
#include "ykreplace.h"

THandle StdInHandle = 0;
THandle StdOutHandle = 0;

namespace {

const char16_t* const BuildTag = u"Win64";
const char16_t* const HolderNoticeStart = u"    Copyright (C) ";
const char16_t* const HolderNoticeEnd = u"" MAVO_HOLDER " ";
const char16_t* const ContactEMail = u"" MAVO_EMAIL;
const char16_t* const ContactWeb = u"" MAVO_HOMEPAGE;

// Sets or clears Bit in the console mode of Handle; nothing happens when
// Handle is not a console.
void SetModeBit(THandle Handle, std::uint32_t Bit, bool On) {
  std::uint32_t Mode = 0;
  if (!ThePlatform->GetConsoleMode(Handle, &Mode)) return;
  Mode = On ? (Mode | Bit) : (Mode & ~Bit);
  ThePlatform->SetConsoleMode(Handle, Mode);
}

}  // namespace

void InitConsole() {
  StdInHandle = ThePlatform->GetStdHandle(StdInputHandle);
  StdOutHandle = ThePlatform->GetStdHandle(StdOutputHandle);
}

void SetRawOutput(bool Raw) {
  SetModeBit(StdOutHandle, EnableProcessedOutput, !Raw);
}

void SetCtrlCProcessing(bool Enabled) {
  SetModeBit(StdInHandle, EnableProcessedInput, Enabled);
}

namespace {

// Text and LineEnd in one write, on the console before the call returns.
void WriteOut(const std::u16string& Text, const std::u16string& LineEnd) {
  StdOutWrite(Text, LineEnd);
  StdOutFlushStep();
  StdOutCheck();
}

}  // namespace

void ConsoleWrite(const std::u16string& Text) { WriteOut(Text, u""); }

void ConsoleWriteLn(const std::u16string& Text) { WriteOut(Text, CrLf); }

std::u16string ExecutableName() {
  return ExtractFileName(ThePlatform->ExecutablePath());
}

void ShowBanner(const std::u16string& YearRange,
                const std::u16string& Version) {
  ConsoleWriteLn(
      FormatText(u"%s %s (%s)", {ExecutableName(), Version, BuildTag}));
  ConsoleWrite(HolderNoticeStart);
  ConsoleWriteLn(HolderNoticeEnd + YearRange);
  ConsoleWriteLn(FormatText(u"    E-Mail: %s, Internet: %s",
                            {ContactEMail, ContactWeb}));
}

void StartKonsole() {
  InitConsole();
  SetRawOutput(false);
  SetCtrlCProcessing(true);
}
