#pragma once
// A small tokenizer over a zero-terminated text: every separator character
// ends a token, so adjacent separators and a leading separator give empty
// tokens and a trailing separator gives none ("a||b" has three tokens with
// "|", "|a" two). Tokens read once are kept and handed out again.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

class TTokenList {
 public:
  static constexpr const char* kDefaultSeparators = " +-*=,;:/()[]{}#&%";
  static constexpr size_t kMaxSeparators = 63;

  // Source is the caller's text and must outlive the list (or be replaced).
  explicit TTokenList(const char* Source = nullptr);
  TTokenList(const TTokenList&) = delete;
  TTokenList& operator=(const TTokenList&) = delete;

  void SetSource(const char* Source);
  void SetText(const std::string& S);  // the list keeps its own copy
  void SetSeparators(const std::string& S);
  void Reset();

  uint16_t CountTokens();
  std::string FirstToken();
  std::string NextToken();
  // Token Index from the cache, else read on until it is read or the text
  // ends; at the end the last token read.
  std::string GetToken(int Index);
  int TokenIndex() const { return FIndex; }

 private:
  bool IsSeparator(char32_t c) const;
  // The character at byte offset pos and the offset after it; 0 at the end.
  char32_t CharAt(size_t pos, size_t& next) const;

  std::vector<std::string> FCache;
  const char* FText = nullptr;
  size_t FPosition = 0;
  bool FEndReached = false;
  std::u32string FSeparators;
  std::string FOwnedText;
  bool FOwned = false;
  uint16_t FCount = 0;
  bool FCounted = false;
  std::string FToken;
  int FIndex = -1;
};

}  // namespace vindral
