/*
 * Runs Perl-style expressions through the PCRE2 library. Both public functions ask for the first
 * match as a byte range; one reports whether there is a range, the other cuts it out of the text.
 * Library objects are held by smart pointers with their own deleters, so they are freed on the
 * throwing paths too.
 */
#include "foundation/text/RegularExpressions.h"

// Must stand before the include, since pcre2.h maps its generic names to the 8-bit functions by
// it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>

#include "foundation/text/Utf8Text.h"

namespace vindral {

namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct ContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  // A negative length is the library's error result, not a size, so the bare number is reported
  // instead.
  if (length < 0) return "unknown error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), size_t(length));
}

std::unique_ptr<pcre2_code, CodeFree> Compile(const std::string& re, bool caseless) {
  std::unique_ptr<pcre2_compile_context, ContextFree> context(pcre2_compile_context_create(nullptr));
  if (!context) throw ERegularExpression(0, "out of memory");
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  // Text that is no valid UTF-8 still matches byte by byte where it is broken.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(re.data()), re.size(), options, &error, &offset, context.get());
  if (!code) {
    // The library counts the offset in bytes. Counting the characters before it makes an error
    // right after a leading two-byte letter report 1, not 2.
    int characters = int(Utf8Length(std::string_view(re).substr(0, std::min<size_t>(offset, re.size()))));
    throw ERegularExpression(characters, ErrorText(error));
  }
  return std::unique_ptr<pcre2_code, CodeFree>(code);
}

// The byte range of the first match, or nothing.
std::optional<std::pair<size_t, size_t>> FirstMatch(const std::string& s, const std::string& re, bool caseless) {
  auto code = Compile(re, caseless);
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return std::nullopt;
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, data.get(), nullptr);
  // Negative results cover "no match" as well as errors during matching, such as an exceeded match
  // limit; both end as nothing found.
  if (rc < 0) return std::nullopt;
  PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
  if (vector[1] < vector[0]) return std::make_pair(size_t(vector[0]), size_t(0));  // \K may end before the start
  return std::make_pair(size_t(vector[0]), size_t(vector[1] - vector[0]));
}

}  // namespace

ERegularExpression::ERegularExpression(int offset, const std::string& message)
    : std::runtime_error("Error in regular expression at offset " + std::to_string(offset) + ": " + message),
      FOffset(offset) {}

bool CmpRE(const std::string& S, const std::string& RE, bool Case) {
  return FirstMatch(S, RE, Case).has_value();
}

// An empty result does not prove that nothing matched: "x*" matches "abc" with no characters, so
// CmpRE gives True while this gives an empty string.
std::string IncRE(const std::string& S, const std::string& RE, bool Case) {
  auto match = FirstMatch(S, RE, Case);
  return match ? S.substr(match->first, match->second) : std::string();
}

}  // namespace vindral
