/*
 * Splits a zero-terminated UTF-8 text at single separator characters. Tokens are read on demand:
 * NextToken goes on from position_ and stores what it finds in cache_, and GetToken drives it as
 * far as an index needs. CountTokens walks the text on its own and leaves the reading position
 * alone. A new text or new separators call Reset, which drops all tokens, the count and the
 * position.
 */
#include "foundation/TokenList.h"

#include <cstring>

#include "foundation/Utf8Text.h"

namespace vindral {

TTokenList::TTokenList(const char* Source) : separators_(Utf8ToCodePoints(kDefaultSeparators)) { SetSource(Source); }

void TTokenList::SetSource(const char* Source) {
  ownedText_.clear();
  owned_ = false;
  // Only the pointer is kept, so the caller's buffer must outlive its use here.
  text_ = Source;
  Reset();
}

void TTokenList::SetText(const std::string& S) {
  // The text ends at its first zero, as a zero-terminated buffer does.
  ownedText_ = std::string(S.c_str());
  owned_ = true;
  // text_ points into ownedText_, so it has to be set again whenever that string changes.
  text_ = ownedText_.c_str();
  Reset();
}

void TTokenList::SetSeparators(const std::string& S) {
  std::u32string separators = Utf8ToCodePoints(std::string(S.c_str()));
  if (separators.size() > kMaxSeparators) separators.resize(kMaxSeparators);
  separators_ = separators;
  Reset();
}

void TTokenList::Reset() {
  position_ = 0;
  cache_.clear();
  token_.clear();
  count_ = 0;
  counted_ = false;
  // -1 stands for "before the first token"; the first NextToken makes it 0.
  index_ = -1;
  endReached_ = false;
}

bool TTokenList::IsSeparator(char32_t c) const { return separators_.find(c) != std::u32string::npos; }

char32_t TTokenList::CharAt(size_t pos, size_t& next) const {
  // At the end next stays at pos and the result is 0, which is how the callers' loops notice it.
  next = pos;
  if (!text_ || text_[pos] == 0) return 0;
  // One UTF-8 sequence (at most 4 bytes, never past the terminating zero).
  size_t end = pos + 1;
  while (end < pos + 4 && text_[end] != 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
  std::u32string decoded = Utf8ToCodePoints(std::string_view(text_ + pos, end - pos));
  std::string first = CodePointsToUtf8(decoded.substr(0, 1));
  // next moves on by the encoded size of the first character only: two bytes for "ä".
  next = pos + first.size();
  return decoded.front();
}

// Two separators in a row enclose an empty token, but one at the very end adds none: with "," as
// separator "a,,b" counts 3 and "a," counts 1. No text counts 0. The result is kept until Reset.
uint16_t TTokenList::CountTokens() {
  if (counted_) return count_;
  size_t pos = 0, next = 0;
  unsigned long count = 0;
  bool end = !text_ || text_[0] == 0;
  while (!end) {
    // One token: up to the next separator or the end, then one separator.
    for (char32_t c = CharAt(pos, next); c != 0 && !IsSeparator(c); c = CharAt(pos, next)) pos = next;
    ++count;
    char32_t c = CharAt(pos, next);
    if (c != 0) pos = next;
    end = CharAt(pos, next) == 0;
  }
  // The count is 16-bit; a longer text reports the largest count it can hold.
  count_ = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  counted_ = true;
  return count_;
}

std::string TTokenList::FirstToken() {
  Reset();
  return NextToken();
}

std::string TTokenList::NextToken() {
  if (size_t(index_ + 1) < cache_.size()) {
    token_ = cache_[size_t(++index_)];
    return token_;
  }
  if (!endReached_ && (!text_ || text_[position_] == 0)) endReached_ = true;
  // Past the end the result is empty, but token_ keeps the last token, which GetToken relies on.
  if (endReached_) return {};
  size_t next = 0;
  size_t start = position_;
  for (char32_t c = CharAt(position_, next); c != 0 && !IsSeparator(c); c = CharAt(position_, next))
    position_ = next;
  cache_.emplace_back(text_ + start, position_ - start);
  if (CharAt(position_, next) != 0) position_ = next;  // over one separator
  // Looks ahead right after the separator, so a text ending in one yields no empty last token, in
  // step with CountTokens.
  endReached_ = CharAt(position_, next) == 0;
  token_ = cache_.back();
  ++index_;
  return token_;
}

// Cached tokens are returned without moving the current one; otherwise reading goes forward and
// moves it. An index past the end gives the last token: "b" for index 5 of the two tokens "a" and
// "b".
std::string TTokenList::GetToken(int Index) {
  if (Index >= 0 && size_t(Index) < cache_.size()) return cache_[size_t(Index)];
  if (index_ < 0) FirstToken();
  while (index_ < Index && !endReached_) NextToken();
  return token_;
}

}  // namespace vindral
