#pragma once
// File, URL, clipboard and string helpers of the codecs and the image I/O,
// and an index-based quicksort over a list only its callbacks know.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vindral {

// Items 0 .. Count - 1; Compare (I, J) < 0 when item I comes first.
void SortByCallbacks(int Count, const std::function<int(int I, int J)>& Compare,
                     const std::function<void(int I, int J)>& Swap);
// Dest gets Source's count and items in order (a TList is a vector of pointers here).
inline void CopyTList(const std::vector<void*>& Source, std::vector<void*>& Dest) {
  Dest = Source;
}
// Byte-wise equality of two 16-byte values.
bool EqualGUID(const void* A, const void* B);

// True when the name exists and is not a directory.
bool PxFileExistsW(const std::string& FileName);
// The clipboard can be used (an application with a display is running).
// Tries 10 times, 20 ms apart, as the system's clipboard lock needed.
bool OpenClipboardRetry();
bool PrimaryMouseButtonDown();
// 1 http://, 2 https://, 3 ftp:// (any case), else 0.
int GetURLType(const std::string& S);
inline int GetURLTypeW(const std::string& S) {
  return GetURLType(S);
}
// The lower-cased extension, with its dot when IncludeDot.
std::string ExtractFileExtLower(const std::string& FileName, bool IncludeDot);
inline std::string ExtractFileExtLowerW(const std::string& FileName, bool IncludeDot) {
  return ExtractFileExtLower(FileName, IncludeDot);
}
// A new heap copy (free with delete[]); nullptr for nullptr.
char* PxStrNew(const char* S);

// String wrappers with the run-time library's behaviour. Numbers use "." as
// the decimal separator: their callers write PostScript and PDF.
std::string PxTrim(const std::string& S);
std::string PxUpperCase(const std::string& S);
std::string PxLowerCase(const std::string& S);
std::string PxIntToStr(int64_t Value);
int PxStrToIntDef(const std::string& S, int Default);
// Count characters from Index (1-based), as Copy does.
std::string PxCopy(const std::string& S, int Index, int Count);
enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string PxFloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
std::string PxIntToHex(int64_t Value, int Digits);
// 1-based position of SubStr in S, 0 when absent.
int PxPos(const std::string& SubStr, const std::string& S);

}  // namespace vindral
