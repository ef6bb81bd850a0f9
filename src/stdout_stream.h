// The standard-output text stream, on the platform it is given.  It opens
// at the first write, encodes in the console's code page or the ANSI code
// page, and buffers; on a character device every write is passed on at
// once, and nothing of the text drives the terminal.  Failures are kept as system error codes: the runtime turns them
// into its exceptions (StdOutCheck).
#ifndef MAVO_STDOUT_STREAM_H_
#define MAVO_STDOUT_STREAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

class TStdOutStream {
 public:
  explicit TStdOutStream(Platform* P = nullptr) : FPlatform(P) {}

  // Text and LineEnd go out in one piece, from one conversion.  On a
  // character device the text that the device decodes in its code page
  // holds no control character (C0, DEL, C1) of Text: each becomes "?", so
  // that no text from outside drives the terminal, whatever the code page
  // makes of it; a device that is no console gets no byte 0x80 to 0x9F
  // either, which an 8-bit terminal reads as C1.  LineEnd is ASCII and
  // the program's own, and goes out unchanged.  Files and pipes get every
  // byte of the conversion.
  void Write(const std::u16string& Text, const std::u16string& LineEnd);
  // Passes buffered bytes on when the stream writes to a character device.
  void FlushStep();
  // The error code of a failure since the last call, or 0; clears it.
  std::uint32_t TakeError();
  // Writes the bytes still held and closes the stream; the error code of
  // bytes that could not be written, or 0.
  std::uint32_t Close();

 private:
  std::uint32_t WriteAll(const char* Data, std::size_t Size);
  bool Offends(const std::string& Bytes, const std::u16string& LineEnd,
               std::u16string* Body, std::uint32_t* Error);
  std::u16string Harmless(const std::u16string& Body);
  std::uint32_t DeviceBytes(const std::u16string& Text,
                            const std::u16string& LineEnd, std::string* Bytes);
  void WriteBuffered(std::size_t Size);
  void FlushAll();

  Platform* FPlatform;
  bool FOpened = false;
  TStdOutTarget FTarget;
  std::string FBuffer;
  std::uint32_t FError = 0;
};

#endif  // MAVO_STDOUT_STREAM_H_
