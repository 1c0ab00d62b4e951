/*
 * Holds constant literals that need no initialisation at run time, so they can be used at any
 * point of start-up or shut-down. Being inline, each has one definition however many sources
 * include the header. Texts with "%s" are patterns: FormatMessageText and RaiseInvalidGraphicFmt
 * fill each mark with the next argument, so a translation must keep the number of marks and their
 * meaning in the same order. The umlauts make the bytes of a message depend on the encoding the
 * file is saved and compiled in.
 */
#pragma once
// The German texts of the secondary picture readers: the messages the colour
// manager, the decoders and the readers raise, the progress stage names and
// the descriptions under which the formats are registered with TPicture. One
// table, so that a translation replaces them in one place.

namespace vindral::GraphicStrings {

// Colour manager.
inline constexpr const char* gesIndexedNotSupported =
    "Konvertierung zwischen indizierten und nicht-indizierten Formaten wird nicht unterstützt.";
inline constexpr const char* gesConversionUnsupported =
    "Farbkonvertierung schlug fehl. Es konnte keine passende Konvertierungsmethode gefunden werden.";
// The permitted depths are written out in the text, so it has to change together with the check
// that raises it.
inline constexpr const char* gesInvalidSampleDepth =
    "Farbtiefe ist nicht gültig. Bits pro Sample muss 1, 2, 4, 8 oder 16 sein.";
inline constexpr const char* gesInvalidPixelDepth =
    "Sampleanzahl pro Pixel korrespondiert nicht zum angegebenen Farbschema.";
// Like the sample depths, the permitted factors 1, 2 and 4 are part of the text and not filled in.
inline constexpr const char* gesInvalidSubSampling = "Subsampling Wert ist ungültig. Erlaubt sind 1, 2 und 4.";
// The rule is vertical <= horizontal: factors of 2 horizontal and 1 vertical satisfy it, 2
// horizontal and 4 vertical break it.
inline constexpr const char* gesVerticalSubSamplingError =
    "Der vertikale Subsampling Wert muss kleiner oder gleich dem horizontalen Wert sein.";

// Decoders.
inline constexpr const char* gesLZ77Error = "LZ77 Dekompressionsfehler.";
// This and the other decoder texts carry no "%s", so they can be raised without an argument list.
inline constexpr const char* gesJPEGEOI = "JPEG Dekompressionsfehler. Unerwartetes Ende der Eingabedaten.";
inline constexpr const char* gesJPEGStripSize = "Unpassende JPEG Strip oder Tile Größe.";
inline constexpr const char* gesJPEGComponentCount = "Unpassende JPEG Komponentenanzahl";
inline constexpr const char* gesJPEGDataPrecision = "Unpassende JPEG Datengenauigkeit.";
inline constexpr const char* gesJPEGSamplingFactors = "Unpassende JPEG Samplingfaktoren.";
inline constexpr const char* gesJPEGBogusTableField = "Falsches JPEG Tabellenfeld gefunden.";
inline constexpr const char* gesJPEGFractionalLine = "Unvollständige JPEG Bildzeilen werden nicht understützt.";
inline constexpr const char* gesWarning = "Warnung";

// Readers ("%s": the format's name).
inline constexpr const char* gesDecompression =
    "Bild konnte nicht geladen werden. Kompressionsfehler in %s Datei gefunden.";
inline constexpr const char* gesExtraCompressedData =
    "Bild konnte nicht geladen werden. Zuviele komprimierte Daten in %s Datei gefunden.";
inline constexpr const char* gesInvalidPalette = "Bild konnte nicht geladen werden. Palette in %s Datei ist ungültig.";
// Names PNG itself and takes no argument. PNG marks a chunk as critical when a decoder may not
// skip it, so an unknown one has to end the load, while an unknown ancillary chunk can be passed
// over.
inline constexpr const char* gesUnknownCriticalChunk =
    "PNG Bild konnte nicht geladen werden. Unerwarteter, aber als kritisch markierter Chunk gefunden.";
// A sentence fragment without a full stop. As the first argument of gesImageNotSupported, with
// "PCX" as the second, it gives "Das Kompressionsformat ist nicht unterstützt für PCX Dateien."
inline constexpr const char* gesCompression = "Das Kompressionsformat ist";
// With the single argument "PCX" the second sentence becomes "Ungültiges oder unerwartetes PCX
// Bildformat."
inline constexpr const char* gesInvalidImage =
    "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes %s Bildformat.";
inline constexpr const char* gesInvalidColorFormat = "Ungültiges Farbformat in %s Bild.";
inline constexpr const char* gesStreamReadError = "Stream Lesefehler in %s Datei.";
// The one text here with two marks: first what is not supported, then the name of the format.
// Swapping the arguments still compiles but gives a wrong sentence.
inline constexpr const char* gesImageNotSupported =
    "Bild konnte nicht geladen werden. %s nicht unterstützt für %s Dateien.";
inline constexpr const char* gesInvalidCRC =
    "Bild konnte nicht geladen werden. Ein CRC Fehler ist in der %s Datei aufgetreten.";
inline constexpr const char* gesRegistration = "Das Format %s ist schon registriert.";

// Progress stages.
inline constexpr const char* gesPreparing = "Vorbereitung...";
inline constexpr const char* gesLoadingData = "Daten werden geladen...";
inline constexpr const char* gesUpsampling = "Upsampling...";
inline constexpr const char* gesTransfering = "Übertragung...";

// Format descriptions.
inline constexpr const char* gesPhotoshopImages = "Photoshop Bilder";
// The general text for the portable map family; the three after it name the pixel, gray and bitmap
// variants singly. AddExtension takes such a pair, a common and an individual description.
inline constexpr const char* gesPortableMapImages = "Portable map Bilder";
inline constexpr const char* gesPortablePixel = "Portable pixel map Bilder";
inline constexpr const char* gesPortableGray = "Portable gray map Bilder";
inline constexpr const char* gesPortableMono = "Portable bitmap Bilder";
inline constexpr const char* gesAutodeskImages = "Autodesk Bilder";
inline constexpr const char* gesKodakPhotoCDImages = "Kodak Photo-CD Bilder";
inline constexpr const char* gesCompuserveImages = "CompuServe Bilder";
inline constexpr const char* gesHaloImages = "Dr. Halo Bilder";
inline constexpr const char* gesPaintShopProImages = "Paintshop Pro Bilder";
inline constexpr const char* gesPortableNetworkGraphic = "Portable network graphic Bilder";
// The four JPEG texts differ only in the spelling of the type, which keeps them distinguishable
// when shown side by side.
inline constexpr const char* gesJPGImages = "JPG Bilder";
inline constexpr const char* gesJPEGImages = "JPEG Bilder";
inline constexpr const char* gesJPEImages = "JPE Bilder";
inline constexpr const char* gesJFIFImages = "JFIF Bilder";
inline constexpr const char* gesTruevisionImages = "Truevision Bilder";
inline constexpr const char* gesTIFFImages = "Tagged image file format";
inline constexpr const char* gesMacTIFF = "Macintosh TIFF Bilder";
inline constexpr const char* gesPCTIF = "PC TIF Bilder";
inline constexpr const char* gesGFIFax = "GFI FAX Dateien";
inline constexpr const char* gesSGIImages = "SGI Bilder";
inline constexpr const char* gesSGITrueColor = "SGI True Color Bilder";
inline constexpr const char* gesZSoftImages = "ZSoft Paintbrush Bilder";
inline constexpr const char* gesPaintbrush = "Word 5.x Snapschuss Bilder";
inline constexpr const char* gesAliasWaveFrontImages = "Alias/Wavefront Bilder";
inline constexpr const char* gesSGITrueColorAlpha = "SGI True Color Bilder mit Transparenz";
inline constexpr const char* gesSGIMono = "SGI schwarz/weiss Bilder";
inline constexpr const char* gesWindowsBitmaps = "Windows bitmaps";
inline constexpr const char* gesRLEBitmaps = "Run length encoded Windows bitmaps";
inline constexpr const char* gesDIBs = "Geräteunabhängige Windows bitmaps";
inline constexpr const char* gesEPSImages = "Encapsulated Postscript Bilder";
inline constexpr const char* gesIcons = "Windows icons";
inline constexpr const char* gesMetaFiles = "Windows metafiles";
inline constexpr const char* gesEnhancedMetaFiles = "Windows erweiterte metafiles";

}  // namespace vindral::GraphicStrings
