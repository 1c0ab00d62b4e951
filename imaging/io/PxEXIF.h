#pragma once
// The EXIF fields of the image parameters as a whole.

namespace vindral {

class TIOParamsVals;

// Copies every EXIF and GPS field of Source into Dest, through the setters
// that keep the list of present tags and the resolution in step; the tag
// list is copied whole, the maker note assigned, and Dest's EXIF image
// description is Source's TIFF image description (where the TIFF reader
// keeps tag 270).
void CopyEXIF(const TIOParamsVals& Source, TIOParamsVals& Dest);

}  // namespace vindral
