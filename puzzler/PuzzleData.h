#pragma once
// The ".pzf" puzzle data file that the outside puzzle player reads, and the
// self-running puzzle: the player program followed by those bytes.

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

#include "puzzler/PuzzleProject.h"

namespace vindral::puzzler {

constexpr int PuzzleHeaderSize = 88;
constexpr int PuzzleIndexEntrySize = 108;
constexpr int PuzzleDescriptionLength = 100;
constexpr int PuzzleRegNameLength = 30;
constexpr int PuzzleMaxPictureSide = 800;

// The picture size after the reduction to a longer side of 800.
QSize PuzzlePictureSize(QSize Size);

// The Windows-1252 bytes of a text, at most Limit of them.
std::string PuzzleAnsiText(const QString& Text, int Limit);

struct TPuzzleBuildJob {
  QString ProjectPath;
  TPuzzleProject Project;
  // The pictures in the designer's background and logo views; a background
  // blob is written for types 1 and 2, a logo blob when ShowLogo is on.
  QImage Background;
  QImage Logo;
  std::function<void(const QString& Text)> Status;
  TProjectMessages Messages;
};

// Writes the data file beside the project (".pzf"); on failure the file is
// deleted and "Kann Puzzle nicht erstellen!" shown.
bool BuildPuzzleData(const TPuzzleBuildJob& Job);

// The project path with ".exe": all bytes of "Puzzler.bin" from PlayerFolder
// and then all bytes of the data file.
bool BuildSelfRunning(const QString& ProjectPath, const QString& PlayerFolder, const TProjectMessages& Messages);

}  // namespace vindral::puzzler
