#pragma once
// The text form description ("object Form1: TForm1 ... end"), read into the
// form tree and written from it, in the layout the windowing library's
// binary-to-text conversion gives.

#include <string>
#include <string_view>

#include "script/image_api/VCLFormData.h"

namespace vindral::vcl {

// Reads one text form description starting at APos; APos ends right after
// its final "end", so that what follows (an events block) can be read.
// EFormError with line and column for a text that is none.
TFormObject ReadTextForm(std::string_view AText, size_t& APos, const TFormLimits& ALimits = {});
// The text of AObject, lines ended by LF.
std::string WriteTextForm(const TFormObject& AObject);

// The conversions of the windowing library's Classes unit.
std::string ObjectTextToBinary(std::string_view AText);
std::string ObjectBinaryToText(std::string_view AData);
std::string ObjectResourceToText(std::string_view AData);

}  // namespace vindral::vcl
