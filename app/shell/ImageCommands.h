#pragma once
// The commands of "&Bild", "&Text" and "F&ilter", each acting on the main
// window's active document (nothing without one). The main window's menus
// call them; the shared ends of the size dialogs for callers that have the
// values stay with the main window (ApplyResample, ApplyCanvasSize).

namespace vindral {

class TVindral_Main;

// The processing previews dialog on the pages Pages (TPreviewsPage bits).
void ImagePreviews(TVindral_Main& M, int Pages);
void ImageGray(TVindral_Main& M);
void ImageNegative(TVindral_Main& M);
void ImageFlip(TVindral_Main& M, bool Vertical);
void ImageRotate(TVindral_Main& M, int Angle);
void ImageCrop(TVindral_Main& M);
void ImageBlackWhite(TVindral_Main& M);
void ImageHistogram(TVindral_Main& M);
void ImageCountColors(TVindral_Main& M);
// Three new documents with the channels of a 24-bit one.
void ImageSplit(TVindral_Main& M, bool HSV);
void ImageRotateFree(TVindral_Main& M);
void ImageAlign(TVindral_Main& M);
void ImageResample(TVindral_Main& M);
void ImageCanvas(TVindral_Main& M);
void ImageInfo(TVindral_Main& M);
void TextRasterize(TVindral_Main& M);
void FilterDescreen(TVindral_Main& M);
void FilterOptimise(TVindral_Main& M);

}  // namespace vindral
