#pragma once
// The settings dialogs of the designer: each is made on demand, filled from
// the project, and copies its values back only on OK (then it returns true).

#include <string>
#include <vector>

class QWidget;

namespace vindral {

struct TPicData;
struct TSlideProject;

bool EditTitleSettings(QWidget* Owner, TSlideProject& Project, const std::string& ProgramFolder);
bool EditPreviewSettings(QWidget* Owner, TSlideProject& Project, const std::string& ProgramFolder);
bool EditSlideshowSettings(QWidget* Owner, TSlideProject& Project, const std::string& ProgramFolder);
bool EditButtonSettings(QWidget* Owner, TSlideProject& Project, const std::string& ProgramFolder);
bool EditBackgroundSettings(QWidget* Owner, TSlideProject& Project, const std::string& ProgramFolder);
// "Bilddaten bearbeiten" over the selected entries.
bool EditPicData(QWidget* Owner, const std::vector<TPicData*>& Selected);

// The shadow of the title preview lies this many pixels right and below.
inline int TitleShadowOffset(int Size) {
  return Size / 12;
}

// A value of a spin edit's range: the dialogs bring project values into it.
inline int ClampToRange(int Value, int Low, int High) {
  return Value < Low ? Low : Value > High ? High : Value;
}

}  // namespace vindral
