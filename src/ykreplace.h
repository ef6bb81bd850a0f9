// Text services: trimming, insertion and the program's format function.
#ifndef MAVO_YKREPLACE_H_
#define MAVO_YKREPLACE_H_

#include <initializer_list>
#include <string>

// Text without its leading and trailing code units U+0000 to U+0020.
std::u16string Trim(const std::u16string& Text);

// Inserts Source into Dest so that it begins at the 1-based Position; a
// position below 1 inserts at the beginning, one beyond the end appends.
void InsertText(const std::u16string& Source, std::u16string& Dest,
                long long Position);

// One argument of FormatText: a text or a number.
class TFormatArg {
 public:
  TFormatArg(const char16_t* Text) : FIsNumber(false), FText(Text) {}
  TFormatArg(const std::u16string& Text) : FIsNumber(false), FText(Text) {}
  TFormatArg(double Number) : FIsNumber(true), FNumber(Number) {}
  bool IsNumber() const { return FIsNumber; }
  const std::u16string& Text() const { return FText; }
  double Number() const { return FNumber; }

 private:
  bool FIsNumber;
  std::u16string FText;
  double FNumber = 0;
};

// Fills Format with Args: "%s" takes a text, "%1.2f" a number (written by
// FormatFixed2 with the decimal separator of the format settings), "%%"
// gives "%".  Arguments are data: nothing in them is interpreted.  Any
// other directive, a missing argument or one of the wrong kind raises
// EConvertError.
std::u16string FormatText(const std::u16string& Format,
                          std::initializer_list<TFormatArg> Args);

// Value with exactly two decimals: written with 18 significant digits,
// rounded to nearest, then cut to two decimals, a third decimal of 5 or
// more rounding away from zero.
std::u16string FormatFixed2(double Value, char16_t DecimalSeparator);

#endif  // MAVO_YKREPLACE_H_
