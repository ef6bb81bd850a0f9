// libFuzzer target: the parameter class on arbitrary UTF-16 command lines.
// Every argument it keeps is non-empty and trimmed, every switch begins
// with the switch character and no file argument holds one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform_fake.h"
#include "ykparameter.h"

namespace {

bool Trimmed(const std::u16string& Text) {
  return !Text.empty() && Text.front() > u' ' && Text.back() > u' ';
}

void Check(bool Condition) {
  if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data,
                                      std::size_t Size) {
  std::u16string CommandLine;
  for (std::size_t I = 0; I + 1 < Size; I += 2)
    CommandLine += static_cast<char16_t>(Data[I] | (Data[I + 1] << 8));
  FakePlatform Fake;
  Fake.CommandLineText = CommandLine;
  StartPlatform(Fake);
  TParamClass Params(TStringArray(), CharSetOf('/'), true);
  for (int I = 1; I <= Params.DateienCount(); ++I) {
    std::u16string File = Params.GetDateien(I);
    Check(Trimmed(File));
    Check(File.find(u'/') == std::u16string::npos);
    Check(File.find(u'|') == std::u16string::npos);
  }
  for (int I = 1; I <= Params.ParameterCount(); ++I) {
    std::u16string Switch = Params.GetParameter(I);
    Check(Trimmed(Switch));
    Check(Switch[0] == u'/');
    Check(Switch.find(u'/', 1) == std::u16string::npos);
  }
  Check(Params.GetDateien(0).empty() && Params.GetParameter(0).empty());
  Check(Params.GetDateien(Params.DateienCount() + 1).empty());
  Check(static_cast<std::size_t>(Params.DateienCount() +
                                 Params.ParameterCount()) <=
        CommandLine.size());
  return 0;
}
