/*
 * Prepares the text side of a printed page: column formats, header and footer codes, placeholders,
 * tabs and date texts. A column format is a row of pieces, each an optional alignment sign and a
 * width whose minus sign means no grid. ParseColumnFormat reads one piece, NormalizeColumnFormat
 * rewrites a whole row, and ParseFriendlyText produces such a row together with its cell texts.
 * The page number and title remain placeholders in those texts until ReplacePlaceholderText fills
 * them in. Numbers are written with the system's decimal separator, but read with either a comma
 * or a point.
 */
#include "app/print/PageText.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vindral {

char FormatDecimalSeparator() {
  const QString Point = QLocale::system().decimalPoint();
  // A separator that is not a single ASCII character would not fit into a char, so the point is
  // used instead.
  return Point.size() == 1 && Point[0].unicode() < 128 ? static_cast<char>(Point[0].unicode()) : '.';
}

namespace {

// Reads a number written with either separator; false for anything else.
bool ReadNumber(std::string Text, double& Value) {
  for (char& C : Text)
    if (C == ',') C = '.';
  size_t Start = Text.find_first_not_of(' ');
  size_t End = Text.find_last_not_of(' ');
  if (Start == std::string::npos) return false;
  Text = Text.substr(Start, End - Start + 1);
  char* Stop = nullptr;
  Value = std::strtod(Text.c_str(), &Stop);
  // strtod also accepts "inf" and "nan" and returns infinity on overflow; the finite check keeps
  // these out of the widths.
  return Stop && *Stop == 0 && std::isfinite(Value);
}

QDateTime Local(std::time_t Moment) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(Moment));
}

}  // namespace

// ">-25,5" gives right alignment, no grid and the width 25.5. A missing or unreadable width
// becomes the default, and a negative default switches the grid off just the same.
TColumnFormat ParseColumnFormat(const std::string& Text, double DefaultColWidth) {
  TColumnFormat Column;
  std::string Rest = Text;
  if (!Rest.empty() && (Rest[0] == '<' || Rest[0] == '>' || Rest[0] == '^')) {
    Column.Alignment = Rest[0];
    Rest.erase(0, 1);
  }
  double Width = DefaultColWidth;
  // The default is assigned again because ReadNumber may have left a partial number in Width.
  if (!Rest.empty() && !ReadNumber(Rest, Width)) Width = DefaultColWidth;
  Column.Grid = Width >= 0;
  Column.Width = std::fabs(Width);
  return Column;
}

std::string FormatColumnWidth(double Width) {
  // Fixed notation never uses an exponent, so the largest double runs to 309 digits; the buffer
  // has room for that. The digits are the fewest that read back as the same value: 25.5 becomes
  // "25.5" and 30 just "30".
  char Buffer[400];
  const auto End = std::to_chars(Buffer, Buffer + sizeof Buffer, Width, std::chars_format::fixed).ptr;
  std::string Text(Buffer, End);
  const char Separator = FormatDecimalSeparator();
  for (char& C : Text)
    if (C == '.') C = Separator;
  return Text;
}

// Spells out every piece in full and scales its width. With the separator '|', a default of 50 and
// a factor of 2, ">-20|" becomes ">-40", the separator, and the default alignment followed by 100.
// An entirely empty format stays empty instead of turning into one default column.
std::string NormalizeColumnFormat(const std::string& Format, char Separator, double DefaultColWidth, double Factor) {
  if (Format.empty()) return Format;
  std::string Result;
  bool First = true;
  for (const std::string& Piece : SplitTokens(Format, Separator)) {
    const TColumnFormat Column = ParseColumnFormat(Piece, DefaultColWidth);
    if (!First) Result += Separator;
    First = false;
    Result += Column.Alignment;
    // Column.Width holds no sign, so the minus for "no grid" has to be put back here.
    Result += FormatColumnWidth((Column.Grid ? 1 : -1) * Column.Width * Factor);
  }
  return Result;
}

// Empty pieces are kept, so the result has one piece more than there are separators: "a||b" split
// at '|' gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string> SplitTokens(const std::string& Text, char Separator) {
  std::vector<std::string> Pieces;
  size_t Start = 0;
  for (;;) {
    const size_t At = Text.find(Separator, Start);
    if (At == std::string::npos) {
      Pieces.push_back(Text.substr(Start));
      return Pieces;
    }
    Pieces.push_back(Text.substr(Start, At - Start));
    Start = At + 1;
  }
}

// Takes the text as a single line starting at column 0. With a tab size of 4, the tab in "ab" +
// tab + "c" becomes two spaces and c lands in column 4.
std::string ExpandTabs(const std::string& Text, unsigned TabSize) {
  // Zero would divide by zero in the remainder below.
  if (TabSize == 0) TabSize = 1;
  std::string Result;
  size_t Column = 0;
  for (size_t I = 0; I < Text.size(); ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C == '\t') {
      // The test comes after the first space, so a tab already on a stop still moves on by a full
      // tab size.
      do {
        Result += ' ';
        ++Column;
      } while (Column % TabSize != 0);
      continue;
    }
    Result += Text[I];
    // Columns count characters, not the bytes of their UTF-8 form.
    if ((C & 0xC0) != 0x80) ++Column;
  }
  return Result;
}

std::string ReplaceAll(const std::string& Old, const std::string& New, const std::string& Text) {
  // An empty search text is found everywhere without moving Start on, and the loop would never
  // end.
  if (Old.empty()) return Text;
  std::string Result;
  size_t Start = 0;
  for (;;) {
    const size_t At = Text.find(Old, Start);
    if (At == std::string::npos) break;
    Result.append(Text, Start, At - Start);
    Result += New;
    // The search resumes behind the match in the source, so New may contain Old: replacing "a" by
    // "aa" in "aba" gives "aabaa".
    Start = At + Old.size();
  }
  Result.append(Text, Start, std::string::npos);
  return Result;
}

// Goes through the text once and does not look at inserted values again, so a title containing
// "{$PAGE}" is printed as written. Names must match exactly, including case; an unknown one is
// copied unchanged.
std::string ReplacePlaceholderText(const std::string& Text, const TPlaceholderValues& Values) {
  const std::pair<const char*, std::string> Table[] = {{"{$LINE}", std::to_string(Values.Line)},
                                                       {"{$PAGE}", std::to_string(Values.Page)},
                                                       {"{$DATE}", Values.Date},
                                                       {"{$TIME}", Values.Time},
                                                       {"{$TITLE}", Values.Title}};
  std::string Result;
  size_t I = 0;
  while (I < Text.size()) {
    bool Replaced = false;
    if (Text.compare(I, 2, "{$") == 0) {
      for (const auto& [Name, Value] : Table) {
        const size_t Length = std::char_traits<char>::length(Name);
        if (Text.compare(I, Length, Name) == 0) {
          Result += Value;
          I += Length;
          Replaced = true;
          break;
        }
      }
    }
    if (!Replaced) Result += Text[I++];
  }
  return Result;
}

std::string ShortDateText(std::time_t Moment) {
  return Local(Moment).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
}

std::string LongDateText(std::time_t Moment) {
  // The German locale is named explicitly because this pattern spells out the weekday and month;
  // the other date and time texts consist of digits only.
  return QLocale(QLocale::German, QLocale::Germany)
      .toString(Local(Moment).date(), QStringLiteral("dddd, d. MMMM yyyy"))
      .toStdString();
}

std::string LongTimeText(std::time_t Moment) {
  return Local(Moment).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string ShortTimeText(std::time_t Moment) {
  return Local(Moment).toString(QStringLiteral("HH:mm")).toStdString();
}

// Splits the text into cells at "&l", "&c" and "&r" and gives the columns equal shares of the
// width. "&lA&rB" with a content width of 180 and the separator '|' gives the text "A|B" and, with
// a decimal comma, the format "<90,00|>90,00".
TFriendlyResult ParseFriendlyText(const std::string& Text, const TFriendlyInput& Input) {
  TFriendlyResult Result;
  std::vector<char> Alignments;
  std::string Cell;
  // An empty value becomes a space, so that its cell still counts as filled at the next alignment
  // code and gets its separator.
  auto Value = [&](const std::string& V) { Cell += V.empty() ? std::string(" ") : V; };
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '&') {
      Cell += Text[I];
      continue;
    }
    // A single "&" at the very end has no code after it and is dropped.
    if (++I >= Text.size()) break;
    const char Code = Text[I];
    switch (Code) {
      case '&':
        Cell += '&';
        break;
      case 'D':
        Value(LongDateText(Input.Now));
        break;
      case 'd':
        Value(ShortDateText(Input.Now));
        break;
      case 'T':
        Value(LongTimeText(Input.Now));
        break;
      case 't':
        Value(ShortTimeText(Input.Now));
        break;
      case 'F':
        Value(Input.FileName);
        break;
      case 'f': {
        const size_t Slash = Input.FileName.find_last_of("/\\");
        Value(Slash == std::string::npos ? Input.FileName : Input.FileName.substr(Slash + 1));
        break;
      }
      case 'i':
        // Title and page number are left as placeholders, to be filled in by
        // ReplacePlaceholderText.
        Cell += "{$TITLE}";
        break;
      case 'p':
        Cell += "{$PAGE}";
        break;
      case 'l':
      case 'c':
      case 'r':
        if (!Cell.empty()) {
          Result.Text += Cell;
          Result.Text += Input.Separator;
          // Text standing before the first alignment code forms a left-aligned column of its own.
          if (Alignments.empty()) Alignments.push_back('<');
          Cell.clear();
        }
        Alignments.push_back(Code == 'l' ? '<' : Code == 'c' ? '^' : '>');
        break;
      default:
        Cell += ' ';
        break;
    }
  }
  Result.Text += Cell;
  // A text without any alignment code is one left-aligned column; this also keeps the division
  // below from dividing by zero.
  if (Alignments.empty()) Alignments.push_back('<');
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.2f", Input.ContentWidth / static_cast<double>(Alignments.size()));
  std::string Width = Buffer;
  const char Separator = FormatDecimalSeparator();
  for (char& C : Width)
    if (C == '.') C = Separator;
  for (size_t I = 0; I < Alignments.size(); ++I) {
    if (I > 0) Result.Format += Input.Separator;
    Result.Format += Alignments[I];
    Result.Format += Width;
  }
  return Result;
}

}  // namespace vindral
