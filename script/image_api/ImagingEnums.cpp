/*
 * Looks type names up in the meta-object that Qt's moc builds for the imagingenums namespace and
 * hands each enumerator found to the class bridge. The bulk registration walks the name list, so
 * an enum added to the header also needs its name there to be included.
 */
#include "script/image_api/ImagingEnums.h"

#include <QMetaEnum>

#include "script/image_api/VCLWrapper.h"

namespace vindral {

const std::vector<std::string>& ImagingEnumTypeNames() {
  static const std::vector<std::string> T = {"TFlipDir",
                                             "TResampleFilter",
                                             "TPixelFormat",
                                             "TIOFileType",
                                             "TIOBMPCompression",
                                             "TIOBMPVersion",
                                             "TIOJPEGColorspace",
                                             "TIOJPEGDctMethod",
                                             "TIOJPEGScale",
                                             "TIOPCXCompression",
                                             "TIOPNGFilter",
                                             "TIOTIFFCompression",
                                             "TIOTIFFPhotometInterpret",
                                             "TPxJpegTransform"};
  return T;
}

bool RegisterImagingEnumType(const std::string& TypeName) {
  const QMetaObject& Meta = imagingenums::staticMetaObject;
  // The lookup finds only enums declared with Q_ENUM_NS and gives -1 for other names, which must
  // not reach enumerator().
  const int Index = Meta.indexOfEnumerator(TypeName.c_str());
  if (Index < 0) return false;
  vcl::RegisterEnumType(Meta.enumerator(Index));
  return true;
}

void RegisterImagingEnumTypes() {
  for (const std::string& T : ImagingEnumTypeNames()) RegisterImagingEnumType(T);
}

}  // namespace vindral
