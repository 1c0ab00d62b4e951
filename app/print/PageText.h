#pragma once
// The text rules of the page printer that need no page: column formats,
// cell splitting, tabs, the placeholder replacement and the friendly
// header and footer codes.

#include <ctime>
#include <string>
#include <vector>

namespace vindral {

struct TColumnFormat {
  char Alignment = '<';  // '<' left, '>' right, '^' centred
  double Width = 0;      // in the measure unit, never negative
  bool Grid = true;      // False for a column written with a negative width
};

// The locale's decimal separator, with which widths are written and read.
char FormatDecimalSeparator();

// One column of a format: "<12.5", ">-3", "^", "" ...
TColumnFormat ParseColumnFormat(const std::string& Text, double DefaultColWidth);
// The shortest decimal text of a width ("97.5", "20").
std::string FormatColumnWidth(double Width);
// A format with every column rewritten as alignment and shortest width,
// widths multiplied by Factor; an empty format stays empty.
std::string NormalizeColumnFormat(const std::string& Format, char Separator, double DefaultColWidth,
                                  double Factor = 1.0);

// Pieces between separators; empty pieces are kept, the text after the last
// separator is always a piece.
std::vector<std::string> SplitTokens(const std::string& Text, char Separator);

// Each tab becomes blanks up to the next multiple of TabSize characters.
std::string ExpandTabs(const std::string& Text, unsigned TabSize);
// Every occurrence of Old replaced, left to right, inserted text not rescanned.
std::string ReplaceAll(const std::string& Old, const std::string& New, const std::string& Text);

struct TPlaceholderValues {
  int Line = 0;
  int Page = 0;
  std::string Date;
  std::string Time;
  std::string Title;
};
// "{$LINE}", "{$PAGE}", "{$DATE}", "{$TIME}", "{$TITLE}" in one pass: what a
// placeholder inserts is never read as a placeholder again.
std::string ReplacePlaceholderText(const std::string& Text, const TPlaceholderValues& Values);

// German date and time texts of the formats the codes use.
std::string ShortDateText(std::time_t Moment);  // "ddddd"  17.12.2026
std::string LongDateText(std::time_t Moment);   // "dddddd" Donnerstag, 17. Dezember 2026
std::string LongTimeText(std::time_t Moment);   // "tt"     21:05:09
std::string ShortTimeText(std::time_t Moment);  // "t"      21:05

struct TFriendlyInput {
  std::string FileName;
  double ContentWidth = 0;
  char Separator = '|';
  std::time_t Now = 0;
};
struct TFriendlyResult {
  std::string Text;    // becomes Header or Footer
  std::string Format;  // becomes HeaderFormat or FooterFormat
};
// Reads the "&" codes; values inserted for codes ("&f" and its kind) are
// taken as they are, never read as codes themselves.
TFriendlyResult ParseFriendlyText(const std::string& Text, const TFriendlyInput& Input);

}  // namespace vindral
