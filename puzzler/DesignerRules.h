#pragma once
// The rules the puzzle designer window applies, callable without a window.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vindral::puzzler {

constexpr int PuzzleMaxLogoSide = 200;
constexpr int PuzzleRegNameMax = 30;
constexpr int PuzzleTextMax = 100;

// The designer takes one picture for now: the file to add of those chosen,
// or an empty text when the list already holds a picture or none was chosen.
QString PictureToAdd(int PictureCount, const QStringList& Chosen);

// The logo's size after the reduction to a longer side of 200.
QSize LogoSize(QSize Size);
// The logo reduced with the Mitchell filter when it exceeds 200 pixels.
QImage ReduceLogo(const QImage& Logo);

// What "Bildbeschreibung bearbeiten" starts with for the selected entries:
// the first one's path and description, "<Verschiedene>" as the name when
// the paths differ, an empty description when the descriptions differ.
struct TDescriptionStart {
  QString Name;
  QString Description;
};
TDescriptionStart DescriptionStart(const QStringList& Paths, const QStringList& Descriptions);

struct TDesignerActions {
  bool Build = false;  // "&Erstellen", and with it "E&XE erstellen" and "&Testen"
  bool Save = false;   // "&Sichern"
};
TDesignerActions DesignerActions(int PictureCount, const QString& ProjectPath, bool Modified);

QString DesignerCaption(const QString& ProjectPath);
// The chosen name with its extension replaced by ".pzs".
QString ProjectFileName(const QString& Chosen);

// The texts of " Hintergrundtyp ", index = the preview's effect.
const QStringList& BackgroundTypeNames();

}  // namespace vindral::puzzler
