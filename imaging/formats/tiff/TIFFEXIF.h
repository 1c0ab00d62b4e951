#pragma once
// EXIF metadata in TIFF structures: the EXIF tags of a page's own directory,
// the EXIF directory of tag 34665 and the GPS directory of tag 34853, read
// into and written from the parameter record.

#include <string>

#include "imaging/formats/tiff/TIFFReader.h"
#include "imaging/formats/tiff/TIFFWriter.h"

namespace vindral {

class TIOParamsVals;

// Assigns every EXIF and GPS parameter from the page (those of absent tags
// and directories to their defaults) and sets EXIF_HasEXIF when the page has
// an EXIF directory.
void ReadEXIFFromTIFFPage(const TTIFFPage& Page, TIOParamsVals& Params);

// Adds the main-directory EXIF tags to the page's list, writes the EXIF
// directory and, when EXIF_GPSVERSIONID is set, the GPS directory, and links
// both from the page (34665, 34853).
void WriteEXIFDirectory(TTIFFTagList& Tags, TIOParamsVals& Params);
void WriteGPSDirectory(TTIFFTagList& Tags, TIOParamsVals& Params);

// Copies the EXIF tags of Params (the main-directory EXIF tags and the EXIF
// and GPS directories) into page PageIndex of a TIFF-structured file, which
// is read from Source (or the file SourceFileName when Source is nullptr)
// and written whole to Output (or OutputFileName). Tags of the same number
// are replaced. Always True.
bool CopyEXIFTagsIntoTIFF(TStream* Source, TStream* Output, const std::string& SourceFileName,
                          const std::string& OutputFileName, int PageIndex, TIOParamsVals& Params);

}  // namespace vindral
