#include "stdout_stream.h"

namespace {

// A file or pipe gets its bytes in blocks of this size, or at the end.
const std::size_t StdOutBufferSize = 4096;
// The most one WriteFile is asked to write.
const std::uint32_t MaxWriteChunk = 1 << 20;
// How often a file or pipe that took nothing is asked again.
const int IdleWriteRetries = 16;

// The bytes of text from outside, such as a volume label, as a terminal
// may be given them: decoded in the console's code page, they must hold no
// control character, or the text could move the cursor, change colours or
// the title, or write the clipboard.  The rule holds for the bytes, not
// the text: the OEM code pages write symbols as control bytes (the bullet
// as BEL, the arrow to the left as ESC, the note as CR).  Every byte below
// 0x20 and every DEL becomes "?", which is safe in every code page a
// console takes: no trail byte of a double-byte code page lies below 0x40,
// and in UTF-8 a byte below 0x80 is always a character of its own.  C1
// characters, which UTF-8 writes as two bytes that this rule does not see,
// go before the text is encoded.
bool IsC1(char16_t C) { return C >= 0x80 && C <= 0x9F; }

std::u16string WithoutC1(std::u16string Text) {
  for (char16_t& C : Text)
    if (IsC1(C)) C = u'?';
  return Text;
}

void ReplaceControlBytes(std::string* Bytes, std::size_t End) {
  for (std::size_t I = 0; I < End; ++I) {
    unsigned char Byte = static_cast<unsigned char>((*Bytes)[I]);
    if (Byte < 0x20 || Byte == 0x7F) (*Bytes)[I] = '?';
  }
}

}  // namespace

// Writes all Size bytes, one WriteFile per chunk, as many as it takes.  A
// successful write is taken at its word only up to its chunk: conhost has
// reported more bytes than it was given, and none after a write it made,
// which a second try would print twice.  So on a character device a count
// beyond the chunk, or of nothing, stands for the whole chunk.  A file or
// a pipe that takes nothing (a non-blocking pipe whose buffer is full) is
// asked again a few times, and then the bytes count as lost: a failure, not
// a silent gap in the output.
std::uint32_t TStdOutStream::WriteAll(const char* Data, std::size_t Size) {
  int Idle = 0;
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
      if (++Idle > IdleWriteRetries) return ErrorWriteFault;
      continue;
    }
    Idle = 0;
    Data += Written;
    Size -= Written;
  }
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
  const bool Console = FTarget.CharDevice;
  std::string Bytes;
  std::uint32_t Error = FPlatform->EncodeText(
      FTarget.CodePage, (Console ? WithoutC1(Text) : Text) + LineEnd, &Bytes);
  if (Error != 0) {
    FError = Error;
    return;
  }
  // LineEnd is ASCII, a byte for each code unit, and the program's own.
  if (Console)
    ReplaceControlBytes(&Bytes, Bytes.size() > LineEnd.size()
                                    ? Bytes.size() - LineEnd.size()
                                    : 0);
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
