#include "stdout_stream.h"

namespace {

// A file or pipe gets its bytes in blocks of this size, or at the end.
const std::size_t StdOutBufferSize = 4096;
// The most one WriteFile is asked to write.
const std::uint32_t MaxWriteChunk = 1 << 20;
// A file or pipe that took nothing is asked again after a wait that
// doubles from the first, until the waits make this much in all.
const std::uint32_t FirstIdleWait = 1;     // milliseconds
const std::uint32_t IdleWaitLimit = 1000;  // milliseconds

const char16_t Replacement = u'?';

bool IsControl(char16_t C) {
  return C < 0x20 || (C >= 0x7F && C <= 0x9F);
}

bool IsEightBitControl(unsigned char Byte) {
  return Byte >= 0x80 && Byte <= 0x9F;
}

std::u16string WithoutControls(std::u16string Text) {
  for (char16_t& C : Text)
    if (IsControl(C)) C = Replacement;
  return Text;
}

bool HoldsControl(const std::u16string& Text) {
  for (char16_t C : Text)
    if (IsControl(C)) return true;
  return false;
}

bool HoldsEightBitControl(const std::string& Bytes) {
  for (char Byte : Bytes)
    if (IsEightBitControl(static_cast<unsigned char>(Byte))) return true;
  return false;
}

// The characters of Text one by one, a surrogate pair as one.
std::vector<std::u16string> Characters(const std::u16string& Text) {
  std::vector<std::u16string> Result;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    bool Pair = Text[I] >= 0xD800 && Text[I] <= 0xDBFF &&
                I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
                Text[I + 1] <= 0xDFFF;
    Result.push_back(Text.substr(I, Pair ? 2 : 1));
    if (Pair) ++I;
  }
  return Result;
}

}  // namespace

// Writes all Size bytes, one WriteFile per chunk, as many as it takes.  A
// successful write is taken at its word only up to its chunk: conhost has
// reported more bytes than it was given, and none after a write it made,
// which a second try would print twice.  So on a character device a count
// beyond the chunk, or of nothing, stands for the whole chunk.  A file or
// a pipe that takes nothing (a non-blocking pipe whose buffer is full) is
// asked again after a wait, which doubles each time, so that a reader that
// is late by a moment gets everything; after about a second of waits in
// all the bytes count as lost: a failure, not a silent gap in the output.
std::uint32_t TStdOutStream::WriteAll(const char* Data, std::size_t Size) {
  std::uint32_t Waited = 0;
  std::uint32_t Wait = FirstIdleWait;
  while (Size > 0) {
    std::uint32_t Chunk = Size < MaxWriteChunk
                              ? static_cast<std::uint32_t>(Size)
                              : MaxWriteChunk;
    std::uint32_t Written = 0;
    std::uint32_t Error = FPlatform->WriteStdOut(Data, Chunk, &Written);
    if (Error != 0) return Error;
    if (Written > Chunk || (Written == 0 && FTarget.CharDevice))
      Written = Chunk;
    if (Written == 0) {
      if (Waited >= IdleWaitLimit) return ErrorWriteFault;
      FPlatform->Wait(Wait);
      Waited += Wait;
      Wait *= 2;
      continue;
    }
    Waited = 0;
    Wait = FirstIdleWait;
    Data += Written;
    Size -= Written;
  }
  return 0;
}

// The text that a character device will show of Bytes: what the console
// decodes in its code page, with the line end of the program's own apart.
// Offending: it holds a control character (C0, DEL, C1), or, on a device
// without a console, a byte that an 8-bit terminal reads as a C1 control.
bool TStdOutStream::Offends(const std::string& Bytes,
                            const std::u16string& LineEnd,
                            std::u16string* Body, std::uint32_t* Error) {
  std::u16string Shown;
  *Error = FPlatform->DecodeText(FTarget.CodePage, Bytes, &Shown);
  if (*Error != 0) return true;
  bool Ends = Shown.size() >= LineEnd.size() &&
              Shown.compare(Shown.size() - LineEnd.size(), LineEnd.size(),
                            LineEnd) == 0;
  *Body = Ends ? Shown.substr(0, Shown.size() - LineEnd.size()) : Shown;
  return !Ends || HoldsControl(*Body) ||
         (!FTarget.Console && HoldsEightBitControl(Bytes));
}

// Body without what makes it offend: its control characters, and on a
// device without a console each character whose bytes an 8-bit terminal
// reads as a C1 control, one conversion each.
std::u16string TStdOutStream::Harmless(const std::u16string& Body) {
  std::u16string Result;
  for (const std::u16string& C : Characters(WithoutControls(Body))) {
    std::string Bytes;
    bool Offending =
        !FTarget.Console &&
        (FPlatform->EncodeText(FTarget.CodePage, C, &Bytes) != 0 ||
         HoldsEightBitControl(Bytes));
    Result += Offending ? std::u16string(1, Replacement) : C;
  }
  return Result;
}

// The bytes of Text and LineEnd for a character device, from one
// conversion, such that the device shows no control character of Text:
// not as given, nor where the code page writes a character as one (the
// OEM code pages write the bullet as BEL and the arrow to the left as
// ESC; EBCDIC and UTF-7 write ESC as printable bytes), nor, on a device
// that is no console, as a byte that an 8-bit terminal reads as C1 (the
// CSI 0x9B of "›" in 1252).  The rule is judged on the text the device
// decodes: where it offends, the decoded text with each offending
// character as "?" is converted anew, which writes the code page's own
// "?" (its default character where it has none) and keeps every other
// character's bytes, and that form is judged again; a code page in which
// it offends still gets nothing.  LineEnd is the program's own and goes
// out as it is.
std::uint32_t TStdOutStream::DeviceBytes(const std::u16string& Text,
                                         const std::u16string& LineEnd,
                                         std::string* Bytes) {
  std::uint32_t Error = FPlatform->EncodeText(
      FTarget.CodePage, WithoutControls(Text) + LineEnd, Bytes);
  std::u16string Shown;
  if (Error != 0 || !Offends(*Bytes, LineEnd, &Shown, &Error)) return Error;
  if (Error != 0) return Error;
  Error = FPlatform->EncodeText(FTarget.CodePage, Harmless(Shown) + LineEnd,
                                Bytes);
  if (Error != 0) return Error;
  if (Offends(*Bytes, LineEnd, &Shown, &Error))
    return Error != 0 ? Error : ErrorNoUnicodeTranslation;
  return 0;
}

// Writes Size bytes from the front of the buffer.  On failure the buffered
// bytes are dropped: the failure is what gets reported.
void TStdOutStream::WriteBuffered(std::size_t Size) {
  std::uint32_t Error = WriteAll(FBuffer.data(), Size);
  if (Error != 0) {
    FError = Error;
    FBuffer.clear();
    return;
  }
  FBuffer.erase(0, Size);
}

void TStdOutStream::FlushAll() {
  if (!FBuffer.empty()) WriteBuffered(FBuffer.size());
}

void TStdOutStream::Write(const std::u16string& Text,
                          const std::u16string& LineEnd) {
  if (!FOpened) {
    FTarget = FPlatform->OpenStdOut();
    FOpened = true;
  }
  if (!FTarget.Valid) {
    FError = ErrorInvalidHandle;
    return;
  }
  // Files and pipes get the text as it is, for the scripts that read it.
  std::string Bytes;
  std::uint32_t Error =
      FTarget.CharDevice
          ? DeviceBytes(Text, LineEnd, &Bytes)
          : FPlatform->EncodeText(FTarget.CodePage, Text + LineEnd, &Bytes);
  if (Error != 0) {
    FError = Error;
    return;
  }
  FBuffer += Bytes;
  // A character device gets the whole text in the flush step that follows,
  // so that no multi-byte character is cut in two.
  if (FTarget.CharDevice) return;
  while (FError == 0 && FBuffer.size() >= StdOutBufferSize)
    WriteBuffered(StdOutBufferSize);
}

void TStdOutStream::FlushStep() {
  if (FOpened && FTarget.CharDevice && FError == 0) FlushAll();
}

std::uint32_t TStdOutStream::TakeError() {
  std::uint32_t Error = FError;
  FError = 0;
  return Error;
}

std::uint32_t TStdOutStream::Close() {
  if (FOpened && FError == 0) FlushAll();
  std::uint32_t Error = FError;
  *this = TStdOutStream(FPlatform);
  return Error;
}
