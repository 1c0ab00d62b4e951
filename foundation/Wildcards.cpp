/*
 * Matches text against patterns in which "*" stands for any run, "+" for at least one character,
 * "[...]" for a set, negated by "~", and a backslash takes the next character literally. CmpWC
 * asks whether the whole text fits, IncWC returns the first stretch that does, and TestWC only
 * checks how a pattern is written. Both matchers walk from left to right and count open stars; at
 * the next literal or set after a star they call themselves for each place in the text where it
 * could go on.
 */
#include "foundation/Wildcards.h"

#include <optional>

#include "foundation/CodePages.h"
#include "foundation/TextCase.h"
#include "foundation/Utf8Text.h"

namespace vindral {

namespace {

using Text = std::u32string;

// Ranges compare characters in the order of their ANSI bytes, so a range
// means the same characters as in the script language; characters beyond
// that code page come after all of them.
uint32_t RangeOrder(char32_t c) {
  // € has the byte 0x80 and so sorts before ä at 0xE4, though its code point is larger. Adding
  // 0x100 puts all other characters after the last byte.
  int byte = Windows1252Byte(c);
  return byte >= 0 ? uint32_t(byte) : 0x100u + uint32_t(c);
}

struct SetResult {
  bool Closed = false;
  bool Contains = false;
  size_t End = 0;  // pattern position after the closing "]"
};

// Reads the set that starts at pattern[start] == '[' and tests c against it.
SetResult MatchSet(const Text& p, size_t start, char32_t c) {
  // Closed starts as false, so each early return for a pattern that runs out reports an unclosed
  // set, which the matchers treat as no match.
  SetResult result;
  size_t i = start + 1;
  bool negated = i < p.size() && p[i] == U'~';
  if (negated) ++i;
  bool found = false;
  while (i < p.size() && p[i] != U']') {
    // The escaped character is taken as it is, so a set can hold "]" or a backslash.
    if (p[i] == U'\\') {
      if (++i >= p.size()) return result;
    }
    char32_t low = p[i++];
    char32_t high = low;
    // A "-" right before the "]" is a plain member of the set. The upper end of a range may be
    // escaped as well.
    if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
      ++i;
      if (p[i] == U'\\') {
        if (++i >= p.size()) return result;
      }
      high = p[i++];
    }
    uint32_t order = RangeOrder(c);
    if (order >= RangeOrder(low) && order <= RangeOrder(high)) found = true;
  }
  if (i >= p.size()) return result;
  result.Closed = true;
  result.Contains = found != negated;
  result.End = i + 1;
  return result;
}

// Whether the text from ti matches the pattern from pi, both wholly.
bool MatchWhole(const Text& p, size_t pi, const Text& t, size_t ti) {
  // Above 0 while a "*" or "+" may still take more text; the next set or literal may then lie
  // further on.
  int stars = 0;
  while (pi < p.size() && ti < t.size()) {
    const char32_t c = p[pi];
    if (c == U'*') {
      ++pi;
      ++stars;
    } else if (c == U'+') {
      ++ti;
      ++pi;
      ++stars;
    } else if (c == U'?') {
      ++ti;
      ++pi;
      if (stars > 0) --stars;
    } else if (c == U'[') {
      if (stars == 0) {
        SetResult set = MatchSet(p, pi, t[ti]);
        if (!set.Closed || !set.Contains) return false;
        ++ti;
        pi = set.End;
      } else {
        // The call starts again at the same pattern position with no open star, so the set must
        // fit at k itself: "*[0-9]" on "ab7" fails at 0 and 1 and matches at 2. When no k works,
        // no longer run can help.
        for (size_t k = ti; k < t.size(); ++k)
          if (MatchWhole(p, pi, t, k)) return true;
        return false;
      }
    } else {
      // Only the comparison looks behind the backslash; pi still points at it, so the recursive
      // call below reads the escape again.
      size_t literal = c == U'\\' ? pi + 1 : pi;
      if (literal >= p.size()) return false;  // a lone "\" matches nothing
      if (stars == 0) {
        if (p[literal] != t[ti]) return false;
        pi = literal + 1;
        ++ti;
      } else {
        for (size_t k = ti; k < t.size(); ++k)
          if (t[k] == p[literal] && MatchWhole(p, pi, t, k)) return true;
        return false;
      }
    }
  }
  // A star still open at the end of the pattern takes the rest of the text.
  if (stars > 0) ti = t.size();
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Stars left in the pattern may stand for nothing, but a "+" may not: an empty text fits "*" and
  // not "+".
  return pi == p.size() && ti == t.size();
}

// Matches the pattern from pi against the text from ti without needing to use
// the text up; the end of the match, or nothing.
std::optional<size_t> MatchPrefix(const Text& p, size_t pi, const Text& t, size_t ti) {
  // Same walk as MatchWhole, but text may be left over when the pattern ends.
  int stars = 0;
  while (pi < p.size() && ti < t.size()) {
    const char32_t c = p[pi];
    if (c == U'*') {
      ++pi;
      ++stars;
    } else if (c == U'+') {
      ++ti;
      ++pi;
      ++stars;
    } else if (c == U'?') {
      ++ti;
      ++pi;
      if (stars > 0) --stars;
    } else if (c == U'[') {
      if (stars == 0) {
        SetResult set = MatchSet(p, pi, t[ti]);
        if (!set.Closed || !set.Contains) return std::nullopt;
        ++ti;
        pi = set.End;
      } else {
        // The nearest place that works wins, so a star in the middle takes as little text as it
        // can.
        for (size_t k = ti; k < t.size(); ++k)
          if (auto end = MatchPrefix(p, pi, t, k)) return end;
        return std::nullopt;
      }
    } else {
      size_t literal = c == U'\\' ? pi + 1 : pi;
      if (literal >= p.size()) return std::nullopt;
      if (stars == 0) {
        if (p[literal] != t[ti]) return std::nullopt;
        pi = literal + 1;
        ++ti;
      } else {
        for (size_t k = ti; k < t.size(); ++k)
          if (t[k] == p[literal])
            if (auto end = MatchPrefix(p, pi, t, k)) return end;
        return std::nullopt;
      }
    }
  }
  while (pi < p.size() && p[pi] == U'*') {
    ++pi;
    ++stars;
  }
  if (pi < p.size()) return std::nullopt;  // the text ran out first
  // A star at the end of the pattern reaches to the end of the text; otherwise the match ends
  // where the walk stopped.
  return stars > 0 ? t.size() : ti;
}

Text Prepare(const std::string& s, bool upper) {
  Text text = Utf8ToCodePoints(s);
  return upper ? UpperCaseCodePoints(text) : text;
}

}  // namespace

// Case set to true means that case is ignored: both sides are upper-cased first.
bool CmpWC(const std::string& S, const std::string& WC, bool Case) {
  return MatchWhole(Prepare(WC, Case), 0, Prepare(S, Case), 0);
}

std::string IncWC(const std::string& S, const std::string& WC, bool Case) {
  // The result is cut from the untouched text, so it keeps its own case. This needs upper-casing
  // that changes no positions: "B*" on "abc" with Case matches from 1 to 3 and returns "bc".
  const Text original = Utf8ToCodePoints(S);
  const Text text = Case ? UpperCaseCodePoints(original) : original;
  const Text pattern = Prepare(WC, Case);
  // The leftmost start wins. An empty result can mean no match or a match of no length, as with an
  // empty pattern.
  for (size_t start = 0; start < text.size(); ++start) {
    if (auto end = MatchPrefix(pattern, 0, text, start))
      return CodePointsToUtf8(std::u32string_view(original).substr(start, *end - start));
  }
  return {};
}

// Returns 0 for a well-formed pattern, 1 for a backslash at the very end, 2 for a range without an
// upper end such as "[a-]", and 3 for a set that is not closed.
int TestWC(const std::string& S) {
  const Text p = Utf8ToCodePoints(S);
  size_t i = 0;
  while (i < p.size()) {
    if (p[i] == U'\\') {
      if (i + 1 >= p.size()) return 1;
      i += 2;
    } else if (p[i] == U'[') {
      ++i;
      if (i < p.size() && p[i] == U'~') ++i;
      while (i < p.size() && p[i] != U']') {
        // Steps over the backslash, so that an escaped "]" does not end the set.
        if (p[i] == U'\\' && ++i >= p.size()) return 3;
        ++i;
        if (i < p.size() && p[i] == U'-') {
          ++i;
          if (i >= p.size() || p[i] == U']') return 2;
          if (p[i] == U'\\' && ++i >= p.size()) return 3;
          ++i;
        }
      }
      if (i >= p.size()) return 3;
      ++i;
    } else {
      ++i;
    }
  }
  return 0;
}

}  // namespace vindral
