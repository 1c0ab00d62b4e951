#pragma once
// The byte routines of unit QHString, on Windows-1252 strings: positions
// count bytes, which are the script's characters.

#include <cstdint>
#include <string>

namespace vindral::qhlib {

// Every byte through the EBCDIC-to-OEM table, and through its inverse.
std::string EBCDIC2OEM(const std::string& S);
std::string OEM2EBCDIC(const std::string& S);
// The first (or, with All, every) occurrence of Old replaced by New, letter
// case ignored with IgnoreCase.
struct TReplaceOptions {
  bool All = false;
  bool IgnoreCase = false;
};
std::string StringReplaceBytes(const std::string& S, const std::string& Old, const std::string& New,
                               const TReplaceOptions& Options);
// The number in German words, written together ('einundzwanzig').
std::string Num2Text(int32_t Num);
// 1-based position of Sub in S at or after Offset; 0 when none or Offset is
// outside S.
int PosExBytes(const std::string& Sub, const std::string& S, int32_t Offset);
// 1-based position after the leading repetitions of Sub in S, a repetition
// being known by its first character alone; 0 when either is empty or S is
// nothing but repetitions.
int PosXBytes(const std::string& Sub, const std::string& S);
// S shortened to at most Len characters by "..." in place of middle parts
// between Delimiter texts; Dir 0 keeps parts from the end, 1 from the start.
std::string Crop(const std::string& S, int32_t Len, int32_t Dir, const std::string& Delimiter);

}  // namespace vindral::qhlib
