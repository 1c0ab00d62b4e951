/*
 * Splits strings at delimiter characters, with quoted sections shielding the delimiters inside
 * them. One splitter makes a single pass over the code points, tracking quote depth and whether a
 * delimiter came just before; the list, index, count and replace functions call it with different
 * settings and work on the tokens it returns. Replacing a value then joins the tokens again. A
 * separate routine consumes its input from the front, one token per call, under quote rules of its
 * own.
 */
#include "foundation/text/Tokens.h"

#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

bool Contains(const std::u32string& set, char32_t c) {
  return set.find(c) != std::u32string::npos;
}

}  // namespace

std::vector<std::string> GetTokenListEx(const std::string& S, const std::string& Delimiter,
                                        const std::string& StartQuotas, const std::string& EndQuotas, bool Repeater,
                                        bool IgnoreFirst, bool IgnoreLast, bool IncludeQuotas) {
  const std::u32string text = Utf8ToCodePoints(S);
  const std::u32string delimiters = Utf8ToCodePoints(Delimiter);
  const std::u32string starts = Utf8ToCodePoints(StartQuotas);
  const std::u32string ends = Utf8ToCodePoints(EndQuotas);

  std::vector<std::string> tokens;
  std::u32string token;
  size_t depth = 0;
  size_t kind = 0;              // position in StartQuotas of the open kind
  bool afterDelimiter = false;  // the previous character was a delimiter
  const auto emitToken = [&] {
    tokens.push_back(CodePointsToUtf8(token));
    token.clear();
  };

  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    bool opened = false, closed = false;
    // The closing test comes first, so a character that both opens and closes a section, as in
    // GetToken, ends it instead of nesting. With "(" and ")", "(a(b)c)" goes through depths 1, 2,
    // 1, 0; only the outermost pair sets opened and closed, and the inner pair stays in the token
    // as text.
    if (depth > 0 && kind < ends.size() && c == ends[kind]) {
      --depth;
      closed = depth == 0;
    } else {
      size_t q = starts.find(c);
      if (q != std::u32string::npos && (depth == 0 || q == kind)) {
        opened = depth == 0;
        ++depth;
        kind = q;
      }
    }

    if (!Contains(delimiters, c)) {
      if (IncludeQuotas || !(opened || closed)) token.push_back(c);
      // Quote characters clear the flag even when they are dropped, so with Repeater a,"",b still
      // gives an empty token between a and b.
      afterDelimiter = false;
    } else if (depth > 0 && !opened) {
      token.push_back(c);
      afterDelimiter = false;
    } else if (i == 0 && IgnoreFirst) {
      // Setting the flag without emitting lets Repeater swallow the rest of a leading run: ",,a"
      // gives only "a".
      afterDelimiter = true;
    } else if (!Repeater || !afterDelimiter) {
      if (closed && IncludeQuotas) token.push_back(c);
      emitToken();
      if (opened && IncludeQuotas) token.push_back(c);
      afterDelimiter = true;
    } else if (opened && IncludeQuotas) {
      token.push_back(c);
    }
  }
  // An empty S gives one empty token, or none with IgnoreLast.
  if (!(token.empty() && IgnoreLast)) emitToken();
  return tokens;
}

std::vector<std::string> GetTokenList(const std::string& S, const std::string& Delimiter, bool Repeater,
                                      bool IgnoreFirst, bool IgnoreLast) {
  return GetTokenListEx(S, Delimiter, "", "", Repeater, IgnoreFirst, IgnoreLast, /*IncludeQuotas=*/false);
}

std::string GetToken(const std::string& S, int Index, const std::string& Delimiter, const std::string& Quotas) {
  auto tokens = GetTokenListEx(S, Delimiter, Quotas, Quotas, /*Repeater=*/true, /*IgnoreFirst=*/true,
                               /*IgnoreLast=*/true, /*IncludeQuotas=*/false);
  if (Index < 0 || size_t(Index) >= tokens.size()) return {};
  return tokens[size_t(Index)];
}

int TokenCount(const std::string& S, const std::string& Delimiter, const std::string& Quotas) {
  return int(GetTokenListEx(S, Delimiter, Quotas, Quotas, /*Repeater=*/true, /*IgnoreFirst=*/true, /*IgnoreLast=*/true,
                            /*IncludeQuotas=*/false)
                 .size());
}

std::string ChangeTokenValue(const std::string& S, const std::string& Name, const std::string& Value,
                             const std::string& Delimiter) {
  auto tokens = GetTokenListEx(S, Delimiter, "", "", /*Repeater=*/false, /*IgnoreFirst=*/false, /*IgnoreLast=*/false,
                               /*IncludeQuotas=*/false);
  for (auto& token : tokens) {
    // A token without "=" has an empty name part.
    size_t equals = token.find('=');
    std::string namePart = equals == std::string::npos ? std::string() : token.substr(0, equals);
    if (namePart == Name) {
      token = Name + "=" + Value;
      const std::u32string delimiters = Utf8ToCodePoints(Delimiter);
      // Only the first character of Delimiter is used for joining: with ";,", Name b and Value 3,
      // "a=1,b=2" becomes "a=1;b=3".
      return GetStringFromList(tokens, delimiters.empty() ? U'\0' : delimiters.front());
    }
  }
  return S;
}

std::string GetStringFromList(const std::vector<std::string>& Strings, char32_t Delimiter) {
  std::string result;
  for (const auto& entry : Strings) {
    if (!result.empty() && Delimiter != 0) AppendUtf8(result, Delimiter);
    result += entry;
  }
  return result;
}

// Delimiters before the token are skipped, and the one that ends an unquoted token is removed with
// it. With a space as delimiter and " as quote, ab"c d" e gives ab, then c d, then e, and leaves S
// empty. An empty result can also be an empty quoted token, so look at S to see whether text is
// left.
std::string ExtractToken(std::string& S, const std::string& Delimiters, const std::string& Quotes) {
  const std::u32string text = Utf8ToCodePoints(S);
  const std::u32string delimiters = Utf8ToCodePoints(Delimiters);
  const std::u32string quotes = Utf8ToCodePoints(Quotes);
  std::u32string token;
  char32_t openQuote = 0;
  bool inQuote = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (!inQuote && Contains(quotes, c)) {
      if (!token.empty()) break;  // the quote starts the next token
      inQuote = true;
      openQuote = c;
    } else if (inQuote && c == openQuote) {
      ++i;
      break;
    } else if (inQuote || !Contains(delimiters, c)) {
      token.push_back(c);
    } else if (!token.empty()) {
      ++i;
      break;
    }
  }
  S = CodePointsToUtf8(std::u32string_view(text).substr(i));
  return CodePointsToUtf8(token);
}

}  // namespace vindral
