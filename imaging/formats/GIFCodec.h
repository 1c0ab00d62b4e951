#pragma once
// The GIF reader, the one-image writer and the file walker that removes or
// counts images. They parse and write the block structure themselves
// (header, logical screen, colour tables, extensions, image descriptors,
// trailer) and hand the image data to the LZW hooks of the parameters.

#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads image GIF_ImageIndex of the file at the stream's position into
// Bitmap (px1g for black and white two-colour tables, px8p with
// IsNativePixelFormat, else px24RGB) and counts every image of the file into
// ImageCount. With GIF_Transparent and without NoMask the transparent pixels
// come back as 0 in AlphaMask (nullptr when no pixel is transparent). Bad
// data sets the abort flag; nothing is raised.
void ReadGIFStream(TStream& Stream, TPxBitmap& Bitmap, int& ImageCount, TIOParamsVals& Params,
                   const TProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TPxMask>& AlphaMask, bool NoMask);

// Writes a complete GIF file holding the bitmap: depth BitsPerSample (1 to
// 8), one colour reserved for transparency when the bitmap has an alpha
// channel, always with a graphic control and a comment extension.
void WriteGIFStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

// Copies the GIF file without image Index (its graphic control extension
// included) and, with Save, replaces the file by the copy. Returns the number
// of images kept; Index -1 removes nothing and counts the images. 0 on any
// error.
int DeleteGIFImage(const std::string& FileName, int Index, bool Save);

// Reads frame GIF_ImageIndex as the I/O component loads GIF files: the
// frames of an animation up to it are composed on the logical screen
// (disposal methods honoured), a single image is returned as it is. Returns
// the number of images of the file.
int LoadComposedGIF(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral
