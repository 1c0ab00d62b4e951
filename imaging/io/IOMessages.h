#pragma once
// The messages of the image I/O component, in one place: what a request
// that fails leaves in LastIOError.

#include <string>

namespace vindral {

inline constexpr const char* kMsgNoFileName = "Kein Dateiname angegeben.";
inline constexpr const char* kMsgNoImage = "Kein Bild zum Laden vorhanden.";
inline constexpr const char* kMsgUnknownFormat = "Unbekanntes Dateiformat.";
inline constexpr const char* kMsgCannotLoad = "Dieses Dateiformat kann nicht geladen werden.";
inline constexpr const char* kMsgCannotSave = "Dieses Dateiformat kann nicht gespeichert werden.";
inline constexpr const char* kMsgNoData = "Keine Bilddaten angegeben.";
// A writer that wrote nothing saved no image.
inline constexpr const char* kMsgNothingWritten = "Es wurden keine Bilddaten geschrieben.";
// An error that carries no text of its own.
inline constexpr const char* kMsgUnknownError = "Unbekannter Fehler";
// An image larger than the pixel limit (MaxImagePixels) is not loaded.
inline constexpr const char* kMsgTooManyPixels =
    "Das Bild ist zu groß: es hat mehr Bildpunkte, als die eingestellte Grenze erlaubt.";
// A file that does not pass its reader's header checks, or a variant of the
// format the reader does not decode: the program's own words for a picture
// it cannot show.
inline constexpr const char* kMsgUnsupportedPicture = "Bildtyp wird nicht unterstützt!";
// A TIFF page whose sample layout the reader does not convert.
inline constexpr const char* kMsgTIFFLayout = "Diese Variante des TIFF-Formats wird nicht unterstützt.";
// A file that ends before its picture does: the rows it holds are loaded,
// the rest stays blank, and the load does not fail for that alone.
inline constexpr const char* kMsgTruncatedFile = "Die Datei ist unvollständig: ein Teil des Bildes fehlt.";
// A download that did not bring the whole picture: the server could not be
// reached, answered with an error, the transfer was stopped or cut short,
// or it passed the download size limit.
// A picture of a colour mode, depth or compression the reader does not decode.
inline constexpr const char* kMsgUnsupportedImageType = "Bildtyp wird nicht unterstützt!";
// A header that is not one of its format (or is damaged beyond reading),
// filled with the format's name.
inline std::string InvalidImageMessage(const std::string& FormatName) {
  return "Bild konnte nicht geladen werden. Ungültiges oder unerwartetes " + FormatName + " Bildformat.";
}
inline constexpr const char* kMsgDownloadFailed = "Das Bild konnte nicht aus dem Netz geladen werden";
// A scan that arrived but found no memory for its picture.
inline constexpr const char* kMsgNoMemoryForScan = "Für das eingescannte Bild ist nicht genug Speicher frei.";
inline constexpr const char* kMsgNoNetworkLoading = "Laden aus dem Netz ist nicht verfügbar";

}  // namespace vindral
