#pragma once
// The two 8-bit code pages of the program: ANSI (Windows-1252), the code page
// of script strings and of the files the program defines as ANSI text, and
// OEM (code page 850), the code page of DESCRIPT.ION files.

#include <string>
#include <string_view>

namespace vindral {

// One ANSI byte per character; a character the code page cannot hold becomes "?".
std::string Utf8ToWindows1252(std::string_view text);
// The five bytes that Windows-1252 leaves undefined become U+0081, U+008D,
// U+008F, U+0090 and U+009D, as the system's conversion gives them.
std::string Windows1252ToUtf8(std::string_view bytes);
char32_t Windows1252Char(unsigned char byte);
// The ANSI byte of a character, or -1 when the code page cannot hold it.
int Windows1252Byte(char32_t c);

// Text to OEM bytes and back. A character without an OEM form takes the
// system's best-fit ASCII stand-in where one exists, else "?".
std::string Utf8ToOem(std::string_view text);
std::string OemToUtf8(std::string_view bytes);

// The string routines: S converted from the ANSI to the OEM code page, byte
// for byte, and back. Text comes and goes as UTF-8 whose characters are the
// ANSI characters of the converted bytes, exactly as a script sees them.
std::string ANSI2OEM(const std::string& S);
std::string OEM2ANSI(const std::string& S);

}  // namespace vindral
