#include "mavo.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "runtime.h"
#include "product.h"
#include "ykconst.h"
#include "ykdisk.h"
#include "ykkonsole.h"
#include "ykparameter.h"
#include "ykreplace.h"
#include "ykutils.h"

std::uint32_t SavedErrorMode = 0;
std::u16string DriveName;
std::int64_t DriveTotal = 0;
std::int64_t DriveFree = 0;

const char16_t* const ProgramVersion = u"V" MAVO_VERSION_TEXT;
const char16_t* const YearRange = u"" MAVO_YEAR_RANGE;

namespace {

const unsigned char SwitchCharacter = '/';
const char16_t* const HelpSwitch = u"/?";
const char16_t* const HelpSwitchLetter = u"/H";

void Beep() { ThePlatform->MessageBeep(MbOk); }

void InsertBlanks(std::u16string& Line, int Count, int Position) {
  if (Count > 0) InsertText(std::u16string(Count, Blank), Line, Position);
}

int Length(const std::u16string& Line) { return static_cast<int>(Line.size()); }

// The 4th words of all lines move to one column past the rightmost of
// them, by blanks before the 2nd word; this also right-aligns the size
// numbers, since every unit is eight wide.
void AlignFourthWords(std::array<std::u16string, 3>& Lines) {
  int M = 0;
  for (const std::u16string& Line : Lines) M = std::max(M, WordStart(Line, 4));
  for (std::u16string& Line : Lines) {
    int Start = WordStart(Line, 4);
    // A line without a 4th word has nothing to align.
    if (Start != 0) InsertBlanks(Line, M + 1 - Start, WordStart(Line, 2));
  }
}

int ThirdFromLast(const std::u16string& Line) { return CountWords(Line) - 2; }

// The byte counts, the third-from-last words, right-aligned with line 1.
void AlignByteCounts(std::array<std::u16string, 3>& Lines) {
  int Reference = WordLength(Lines[0], ThirdFromLast(Lines[0]));
  for (std::size_t K = 1; K < Lines.size(); ++K) {
    std::u16string& Line = Lines[K];
    int N = ThirdFromLast(Line);
    InsertBlanks(Line, Reference - WordLength(Line, N), WordStart(Line, N));
  }
}

// The line ends, by blanks before the last word, right-aligned with line 1.
void AlignLineEnds(std::array<std::u16string, 3>& Lines) {
  for (std::size_t K = 1; K < Lines.size(); ++K) {
    std::u16string& Line = Lines[K];
    InsertBlanks(Line, Length(Lines[0]) - Length(Line),
                 WordStart(Line, CountWords(Line)));
  }
}

std::u16string ReportLine(const char16_t* Label, std::int64_t Value,
                          std::int64_t Total) {
  std::u16string Prefix = Label + FormatByteSize(Value) + u"  (";
  return FormatText(u"%s%s Bytes)  %1.2f%%",
                    {Prefix, GroupThousands(Value),
                     CalcPercent(100, Total, Value)});
}

// The first file argument names the drive when it has a drive part as
// given; the name itself comes from its full path.  Else the current
// directory's drive.
std::u16string SelectedDrive(const TParamClass& Params) {
  std::u16string First = Params.GetDateien(1);
  std::u16string Path = ExtractFileDrive(First).empty()
                            ? ThePlatform->CurrentDirectory()
                            : ThePlatform->FullPathName(First);
  return ThePlatform->UpperCase(ExtractFileDrive(Path));
}

void Dispatch(const TParamClass& Params) {
  if (Params.ParameterCount() > 0) {
    std::u16string Switch = Params.GetParameter(1);
    if (Switch == HelpSwitch || Switch == HelpSwitchLetter) {
      ShowHelp(false);
    } else {
      ShowHelp(true);
      ConsoleWriteLn(
          FormatText(u"Der Parameter \"%s\" existiert nicht!", {Switch}));
    }
    return;
  }
  DriveName = SelectedDrive(Params);
  if (!IsDriveReady(DriveName)) {
    Beep();
    ConsoleWriteLn(FormatText(u"Das Laufwerk %s ist nicht betriebsbereit!",
                              {DriveName}));
    return;
  }
  DriveTotal = GetDriveTotalBytes(DriveName);
  DriveFree = GetDriveFreeBytes(DriveName);
  ShowDriveReport();
}

void ReportException(const std::u16string& ClassName,
                     const std::u16string& Message) {
  Beep();
  ConsoleWriteLn(std::u16string());
  ConsoleWriteLn(ClassName + u": " + Message);
}

// Everything after the module start-ups.  Every failure ends up in the one
// handler here; only a failure of the handler itself escapes.
void Run() {
  try {
    SavedErrorMode = ThePlatform->SetErrorMode(SemFailCriticalErrors);
    AddExitProc(RestoreErrorMode);
    ShowProgramBanner();
    std::unique_ptr<TParamClass> Params(
        new TParamClass(TStringArray(), CharSetOf(SwitchCharacter), true));
    Dispatch(*Params);
  } catch (const Exception& E) {
    ReportException(E.ClassName(), E.Message());
  } catch (const std::bad_alloc&) {
    ReportException(OutOfMemoryClassName, OutOfMemoryMessage);
  } catch (const std::length_error&) {
    // A text that would outgrow the address space.
    ReportException(OutOfMemoryClassName, OutOfMemoryMessage);
  } catch (const std::exception& E) {
    std::u16string Message;
    for (const char* P = E.what(); *P != 0; ++P)
      Message += static_cast<unsigned char>(*P);
    ReportException(u"Exception", Message);
  }
}

void StartMavo() {
  SavedErrorMode = 0;
  DriveName.clear();
  DriveTotal = 0;
  DriveFree = 0;
}

void StopMavo() { DriveName = std::u16string(); }

}  // namespace

void RestoreErrorMode() { ThePlatform->SetErrorMode(SavedErrorMode); }

void ShowProgramBanner() {
  ConsoleWriteLn(std::u16string());
  ShowBanner(YearRange, ProgramVersion);
  ConsoleWriteLn(std::u16string());
}

void ShowHelp(bool WithBeep) {
  if (WithBeep) Beep();
  std::u16string Name = ExecutableName();
  ConsoleWriteLn(
      u"Dieses Programm zeigt Speicherinformationen eines Laufwerks an.");
  ConsoleWriteLn(std::u16string());
  ConsoleWriteLn(FormatText(u"Syntax: %s [Laufwerk] [%s|%s]",
                            {Name, HelpSwitch, HelpSwitchLetter}));
  ConsoleWriteLn(std::u16string());
  ConsoleWriteLn(FormatText(u"%s    =  Zu überprüfendes Laufwerk.",
                            {u"Laufwerk"}));
  ConsoleWriteLn(FormatText(u"%s oder %s  =  Zeigt diese Hilfe.",
                            {HelpSwitch, HelpSwitchLetter}));
  ConsoleWriteLn(std::u16string());
  ConsoleWriteLn(FormatText(u"Beispiel: %s %s", {Name, u"d:"}));
  ConsoleWriteLn(std::u16string());
}

int CountWords(const std::u16string& Line) {
  int Count = 0;
  bool Between = true;
  for (char16_t C : Line) {
    if (C == Blank) {
      Between = true;
    } else if (Between) {
      Between = false;
      ++Count;
    }
  }
  return Count;
}

int WordStart(const std::u16string& Line, int N) {
  if (N < 1) return 0;
  int Count = 0;
  bool Between = true;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    if (Line[I] == Blank) {
      Between = true;
    } else if (Between) {
      Between = false;
      if (++Count == N) return static_cast<int>(I) + 1;
    }
  }
  return 0;
}

int WordLength(const std::u16string& Line, int N) {
  int Start = WordStart(Line, N);
  if (Start == 0) return 0;
  std::size_t End = Line.find(Blank, static_cast<std::size_t>(Start) - 1);
  if (End == std::u16string::npos) End = Line.size();
  return static_cast<int>(End) - (Start - 1);
}

std::array<std::u16string, 3> BuildReportLines(std::int64_t Total,
                                               std::int64_t Free) {
  // Wraps instead of overflowing for figures no drive reports.
  std::int64_t Used = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(Total) - static_cast<std::uint64_t>(Free));
  return {ReportLine(u"Insgesamt: ", Total, Total),
          ReportLine(u"Belegt: ", Used, Total),
          ReportLine(u"Mavo: ", Free, Total)};
}

void AlignReportLines(std::array<std::u16string, 3>& Lines) {
  AlignFourthWords(Lines);
  AlignByteCounts(Lines);
  AlignLineEnds(Lines);
}

void ShowDriveReport() {
  ConsoleWriteLn(FormatText(u"Speicherinformationen von Laufwerk %s [%s]:",
                            {DriveName, GetVolumeLabel(DriveName)}));
  std::array<std::u16string, 3> Lines = BuildReportLines(DriveTotal, DriveFree);
  AlignReportLines(Lines);
  for (const std::u16string& Line : Lines) ConsoleWriteLn(Line);
}

int MavoMain(Platform& P) {
  int ExitCode = 0;
  P.DeclareConsoleProgram();
  try {
    StartPlatform(P);
    StartUtils();
    StartKonsole();
    StartMavo();
    Run();
  } catch (...) {
    // The last resort: not even the report of a failure could be written.
    ExitCode = 1;
  }
  RunExitProcs();
  StopMavo();
  if (!StdOutClose()) ExitCode = 1;
  return ExitCode;
}
