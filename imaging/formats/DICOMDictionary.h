#pragma once
// The value representations of the DICOM data elements, sorted by group and
// element, for implicit-VR data sets. "xs" stands for US or SS (and for
// elements whose representation only the file can tell), "!!" for the item
// and delimitation tags. Generated from dcmtk's dictionary by
// scripts/make-dicom-dictionary.py.

#include <cstdint>

namespace vindral {

struct TDICOMDictEntry {
  uint16_t Group, Element;
  char VR[3];
};

extern const TDICOMDictEntry DICOMDictionary[];
extern const int DICOMDictionarySize;

// The representation of (Group, Element); "xs" when the table has none.
const char* DICOMLookupVR(uint16_t Group, uint16_t Element);

}  // namespace vindral
