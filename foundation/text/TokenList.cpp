/*
 * Cuts a zero-terminated UTF-8 text into tokens one at a time, on demand. A byte offset walks
 * forward through the text, and each token it passes goes into a cache that later index lookups
 * answer from. Counting runs its own scan from the start, so it leaves the reading position alone.
 * Changing the text or the separators drops cache, count and position together, since they hold
 * for one text and one separator set.
 */
#include "foundation/text/TokenList.h"

#include <cstring>

#include "foundation/text/Utf8Text.h"

namespace vindral {

TTokenList::TTokenList(const char* Source) : FSeparators(Utf8ToCodePoints(kDefaultSeparators)) {
  SetSource(Source);
}

void TTokenList::SetSource(const char* Source) {
  FOwnedText.clear();
  FOwned = false;
  FText = Source;
  Reset();
}

void TTokenList::SetText(const std::string& S) {
  // The text ends at its first zero, as a zero-terminated buffer does.
  FOwnedText = std::string(S.c_str());
  FOwned = true;
  // Points into the list's own copy, so FOwnedText must not change while FText refers to it.
  FText = FOwnedText.c_str();
  Reset();
}

void TTokenList::SetSeparators(const std::string& S) {
  std::u32string separators = Utf8ToCodePoints(std::string(S.c_str()));
  if (separators.size() > kMaxSeparators) separators.resize(kMaxSeparators);
  FSeparators = separators;
  Reset();
}

void TTokenList::Reset() {
  FPosition = 0;
  FCache.clear();
  FToken.clear();
  FCount = 0;
  FCounted = false;
  FIndex = -1;
  FEndReached = false;
}

bool TTokenList::IsSeparator(char32_t c) const {
  return FSeparators.find(c) != std::u32string::npos;
}

char32_t TTokenList::CharAt(size_t pos, size_t& next) const {
  next = pos;
  if (!FText || FText[pos] == 0) return 0;
  // One UTF-8 sequence (at most 4 bytes, never past the terminating zero).
  size_t end = pos + 1;
  while (end < pos + 4 && FText[end] != 0 && (static_cast<unsigned char>(FText[end]) & 0xC0) == 0x80) ++end;
  std::u32string decoded = Utf8ToCodePoints(std::string_view(FText + pos, end - pos));
  // Writing the first character back gives its length in bytes: "é" moves next on by 2, while an
  // invalid byte, decoded to one escaped code point, moves it by 1.
  std::string first = CodePointsToUtf8(decoded.substr(0, 1));
  next = pos + first.size();
  return decoded.front();
}

uint16_t TTokenList::CountTokens() {
  if (FCounted) return FCount;
  size_t pos = 0, next = 0;
  unsigned long count = 0;
  bool end = !FText || FText[0] == 0;
  while (!end) {
    // One token: up to the next separator or the end, then one separator.
    for (char32_t c = CharAt(pos, next); c != 0 && !IsSeparator(c); c = CharAt(pos, next)) pos = next;
    ++count;
    char32_t c = CharAt(pos, next);
    if (c != 0) pos = next;
    // Testing for the end after the separator is skipped gives "a|" one token with "|", not two.
    end = CharAt(pos, next) == 0;
  }
  // The count is 16-bit; a longer text reports the largest count it can hold.
  FCount = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  FCounted = true;
  return FCount;
}

std::string TTokenList::FirstToken() {
  Reset();
  return NextToken();
}

std::string TTokenList::NextToken() {
  if (size_t(FIndex + 1) < FCache.size()) {
    FToken = FCache[size_t(++FIndex)];
    return FToken;
  }
  if (!FEndReached && (!FText || FText[FPosition] == 0)) FEndReached = true;
  // FToken still holds the last token here, which is what GetToken returns for an index past the
  // end.
  if (FEndReached) return {};
  size_t next = 0;
  size_t start = FPosition;
  for (char32_t c = CharAt(FPosition, next); c != 0 && !IsSeparator(c); c = CharAt(FPosition, next)) FPosition = next;
  FCache.emplace_back(FText + start, FPosition - start);
  if (CharAt(FPosition, next) != 0) FPosition = next;  // over one separator
  FEndReached = CharAt(FPosition, next) == 0;
  FToken = FCache.back();
  ++FIndex;
  return FToken;
}

std::string TTokenList::GetToken(int Index) {
  // A cached token is handed out without moving FIndex.
  if (Index >= 0 && size_t(Index) < FCache.size()) return FCache[size_t(Index)];
  if (FIndex < 0) FirstToken();
  while (FIndex < Index && !FEndReached) NextToken();
  return FToken;
}

}  // namespace vindral
