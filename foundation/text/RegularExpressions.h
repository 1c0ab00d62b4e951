#pragma once
// Perl-compatible regular expressions over UTF-8 text: any newline sequence
// ends a line, and Case makes the match ignore letter case. Each call
// compiles the expression afresh.

#include <stdexcept>
#include <string>

namespace vindral {

// An expression that does not compile; the message gives the offset in the
// expression (in characters, from 0) and the library's error text.
class ERegularExpression : public std::runtime_error {
 public:
  ERegularExpression(int offset, const std::string& message);
  int Offset() const { return FOffset; }

 private:
  int FOffset;
};

// Whether RE matches somewhere in S. Raises ERegularExpression.
bool CmpRE(const std::string& S, const std::string& RE, bool Case);
// The whole first match of RE in S; empty when none. Raises ERegularExpression.
std::string IncRE(const std::string& S, const std::string& RE, bool Case);

}  // namespace vindral
