/*
 * Copies the fields flagged fExif by including the shared field list with PX_FIELD and PX_ARRAY
 * defined as copy statements. The Setter word of each entry picks one of the PX_COPY_ macros,
 * which either assigns the field or calls a setter of Dest. The tag list, maker note and
 * description follow by hand after the list has been expanded.
 */
#include "imaging/io/PxEXIF.h"

#include <algorithm>

#include "imaging/io/IOParamsVals.h"

namespace vindral {

void CopyEXIF(const TIOParamsVals& Source, TIOParamsVals& Dest) {
  using namespace IOParamsFieldFlags;
#define PX_COPY_STORE(Name) Dest.Name = Source.Name;
#define PX_COPY_EXIFTAG(Name) Dest.Set##Name(Source.Name);
#define PX_COPY_EXIFORIENT(Name) Dest.SetEXIF_Orientation(Source.Name);
#define PX_COPY_EXIFXRES(Name) Dest.SetEXIF_XResolution(Source.Name);
#define PX_COPY_EXIFYRES(Name) Dest.SetEXIF_YResolution(Source.Name);
#define PX_COPY_DPIX(Name) Dest.Name = Source.Name;
#define PX_COPY_DPIY(Name) Dest.Name = Source.Name;
#define PX_COPY_INDEX(Name) Dest.Name = Source.Name;
#define PX_COPY_COUNT(Name) Dest.Name = Source.Name;
#define PX_COPY_ENABLEADJ(Name) Dest.Name = Source.Name;
#define PX_COPY_TIFFORIENT(Name) Dest.Name = Source.Name;
#define PX_COPY_GETTHUMB(Name) Dest.Name = Source.Name;
#define PX_COPY_JPEGTHUMB(Name) Dest.Name = Source.Name;
#define PX_COPY_RAWTHUMB(Name) Dest.Name = Source.Name;
// The Setter word is pasted into a macro name for each entry, flagged or not, so a new word in the
// field list needs a PX_COPY_ macro here or the code won't compile.
#define PX_FIELD(CType, Kind, Name, Default, Key, ParseDefault, Flags, Setter, Tag) \
  if ((Flags)&fExif) {                                                              \
    PX_COPY_##Setter(Name)                                                          \
  }
#define PX_ARRAY(CType, Kind, Name, Count, Default, KeyPrefix, ParseDefault, Flags) \
  if ((Flags)&fExif) std::copy(std::begin(Source.Name), std::end(Source.Name), std::begin(Dest.Name));
#include "imaging/io/IOParamsFields.inc"
#undef PX_FIELD
#undef PX_ARRAY
  // Must come after the fields: the setters update Dest's tag list as they run, and this replaces
  // the outcome with exactly Source's list.
  Dest.EXIF_Tags = Source.EXIF_Tags;
  Dest.EXIF_MakerNote.Assign(&Source.EXIF_MakerNote);
  Dest.EXIF_ImageDescription = Source.TIFF_ImageDescription;
}

}  // namespace vindral
