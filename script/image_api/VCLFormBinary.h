#pragma once
// The binary form stream ("TPF0" and the object tree) and the Win32 resource
// header the windowing library puts before it in form resources.

#include <string>
#include <string_view>

#include "script/image_api/VCLFormData.h"

namespace vindral::vcl {

// Reads one form stream starting at APos (the signature "TPF0" first); APos
// ends right after the root object. EFormError for anything else.
TFormObject ReadBinaryForm(std::string_view AData, size_t& APos, const TFormLimits& ALimits = {});
// The form stream of AObject, signature first. EFormError for a class,
// object or property name or a set member longer than 255 bytes.
std::string WriteBinaryForm(const TFormObject& AObject);

// Skips the resource header of a form resource at APos (type RCDATA, any
// name). EFormError ("Ungültiges Stream-Format") when there is none.
void ReadResourceHeader(std::string_view AData, size_t& APos);
// The header of a form resource of AName (upper-cased) whose data are
// ADataSize bytes long.
std::string ResourceHeader(const std::string& AName, uint32_t ADataSize);

}  // namespace vindral::vcl
