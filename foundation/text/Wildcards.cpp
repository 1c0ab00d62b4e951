#include "foundation/text/Wildcards.h"

#include <optional>
#include <unordered_set>

#include "foundation/text/CodePages.h"
#include "foundation/text/TextCase.h"
#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

using Text = std::u32string;

// Ranges compare characters in the order of their ANSI bytes, so a range
// means the same characters as in the script language; characters beyond
// that code page come after all of them.
uint32_t RangeOrder(char32_t c) {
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
  SetResult result;
  size_t i = start + 1;
  bool negated = i < p.size() && p[i] == U'~';
  if (negated) ++i;
  bool found = false;
  while (i < p.size() && p[i] != U']') {
    if (p[i] == U'\\') {
      if (++i >= p.size()) return result;
    }
    char32_t low = p[i++];
    char32_t high = low;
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

// The walk over pattern and text. A try from a position depends on nothing
// but the two positions (pending stars start at none), so a try that failed
// once is remembered and never repeated; that keeps patterns with many stars
// from taking exponential time.
class Matcher {
 public:
  // With Whole the match must use the text up; otherwise it may end
  // anywhere in it.
  Matcher(const Text& pattern, const Text& text, bool Whole) : p(pattern), t(text), FWhole(Whole) {}

  // Matches the pattern from pi against the text from ti; the end of the
  // match in the text, or nothing.
  std::optional<size_t> From(size_t pi, size_t ti) {
    const uint64_t key = (uint64_t(pi) << 32) | uint64_t(ti);
    if (FFailed.count(key) != 0) return std::nullopt;
    auto end = Walk(pi, ti);
    if (!end) FFailed.insert(key);
    return end;
  }

 private:
  std::optional<size_t> Walk(size_t pi, size_t ti) {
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
          for (size_t k = ti; k < t.size(); ++k)
            if (auto end = From(pi, k)) return end;
          return std::nullopt;
        }
      } else {
        size_t literal = c == U'\\' ? pi + 1 : pi;
        if (literal >= p.size()) return std::nullopt;  // a lone "\" matches nothing
        if (stars == 0) {
          if (p[literal] != t[ti]) return std::nullopt;
          pi = literal + 1;
          ++ti;
        } else {
          for (size_t k = ti; k < t.size(); ++k)
            if (t[k] == p[literal])
              if (auto end = From(pi, k)) return end;
          return std::nullopt;
        }
      }
    }
    while (pi < p.size() && p[pi] == U'*') {
      ++pi;
      ++stars;
    }
    if (pi < p.size()) return std::nullopt;  // the text ran out first
    // Pending stars take the rest of the text.
    const size_t end = stars > 0 ? t.size() : ti;
    if (FWhole && end != t.size()) return std::nullopt;
    return end;
  }

  const Text& p;
  const Text& t;
  const bool FWhole;
  std::unordered_set<uint64_t> FFailed;
};

Text Prepare(const std::string& s, bool upper) {
  Text text = Utf8ToCodePoints(s);
  return upper ? UpperCaseCodePoints(text) : text;
}

}  // namespace

bool CmpWC(const std::string& S, const std::string& WC, bool Case) {
  const Text pattern = Prepare(WC, Case), text = Prepare(S, Case);
  return Matcher(pattern, text, true).From(0, 0).has_value();
}

std::string IncWC(const std::string& S, const std::string& WC, bool Case) {
  const Text original = Utf8ToCodePoints(S);
  const Text text = Case ? UpperCaseCodePoints(original) : original;
  const Text pattern = Prepare(WC, Case);
  Matcher matcher(pattern, text, false);
  for (size_t start = 0; start < text.size(); ++start) {
    if (auto end = matcher.From(0, start))
      return CodePointsToUtf8(std::u32string_view(original).substr(start, *end - start));
  }
  return {};
}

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
