/*
 * Declares two bar controls whose properties are published through Qt's meta-object system, so
 * that they can be reached by name. Values the Qt widget can hold, such as Min, Max and Position,
 * are read from it and have no field here. The rest is kept in fields, and setters that affect the
 * display pass the change on to the widget. A track bar also tells its owner of a new value
 * through OnChange.
 */
#pragma once
// Progress bars and track bars of the windowing library.

#include <vector>

#include "script/image_api/VCLControls.h"
#include "script/image_api/VCLEvents.h"

namespace vindral::vcl {

class TProgressBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(TProgressBarOrientation Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(bool Smooth READ Smooth WRITE SetSmooth)
  Q_PROPERTY(int Step READ Step WRITE SetStep)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)

 public:
  // The members are in the class and marked Q_ENUM so that the property's values can be converted
  // to and from their names.
  enum TProgressBarOrientation { pbHorizontal, pbVertical };
  Q_ENUM(TProgressBarOrientation)
  Q_INVOKABLE explicit TProgressBar(QObject* AOwner = nullptr);
  int Max() const;
  // Qt keeps the range in order: a Max below Min pulls Min down with it, and a Min above Max
  // pushes Max up.
  void SetMax(int V);
  int Min() const;
  void SetMin(int V);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation A);
  // Kept within Min and Max.
  int Position() const;
  // A value outside the range ends at the nearer bound; it does not wrap as StepIt does.
  void SetPosition(int V);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool B) { FSmooth = B; }
  int Step() const { return FStep; }
  // Used by StepIt only; StepBy takes its own distance. It may be negative, which makes StepIt run
  // backwards.
  void SetStep(int V) { FStep = V; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  // Step on by Step; past Max the bar starts again from Min, as the
  // platform's progress bar does.
  void StepIt();
  // On by ADelta, kept within Min and Max.
  void StepBy(int ADelta);

 private:
  // Has to agree with the constructor, which leaves the new QProgressBar in its default horizontal
  // layout.
  TProgressBarOrientation FOrientation = pbHorizontal;
  bool FSmooth = false;
  int FStep = 10;
  int FTabOrder = -1;
};

class TTrackBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int Frequency READ Frequency WRITE SetFrequency)
  Q_PROPERTY(int LineSize READ LineSize WRITE SetLineSize)
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
  Q_PROPERTY(TTrackBarOrientation Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
  Q_PROPERTY(TTickMark TickMarks READ TickMarks WRITE SetTickMarks)
  Q_PROPERTY(TTickStyle TickStyle READ TickStyle WRITE SetTickStyle)

 public:
  enum TTrackBarOrientation { trHorizontal, trVertical };
  Q_ENUM(TTrackBarOrientation)
  enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
  // The names fit a horizontal bar first and a vertical one second: tmBottomRight means below the
  // one and to the right of the other.
  Q_ENUM(TTickMark)
  enum TTickStyle { tsNone, tsAuto, tsManual };
  Q_ENUM(TTickStyle)
  Q_INVOKABLE explicit TTrackBar(QObject* AOwner = nullptr);
  int Frequency() const { return FFrequency; }
  // Values below 1 become 1. It shows only with tsAuto, where it is the distance between ticks.
  void SetFrequency(int V);
  int LineSize() const;
  void SetLineSize(int V);
  int Max() const;
  // Lowering Max below the position moves the position too, and OnChange then runs.
  void SetMax(int V);
  int Min() const;
  void SetMin(int V);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation A);
  int PageSize() const;
  void SetPageSize(int V);
  int Position() const;
  void SetPosition(int V);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark A);
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int V) { FTabOrder = V; }
  bool TabStop() const { return FTabStop; }
  // Changes only whether the Tab key stops here; the other ways to get the focus stay as they are.
  void SetTabStop(bool B) {
    FTabStop = B;
    ApplyTabStop(Widget(), B);
  }
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle A);
  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent E) { FOnChange = std::move(E); }
  // A tick of the manual tick style at AValue (within Min and Max).
  void SetTick(int AValue);
  // A reference to the bar's own list, valid as long as the bar; the slider walks it on each
  // paint.
  const std::vector<int>& Ticks() const { return FTicks; }

 private:
  // To be called after a change of FTickStyle, FTickMarks or FFrequency, since the widget does not
  // see these fields.
  void UpdateTicks();
  int FFrequency = 1;
  int FTabOrder = -1;
  bool FTabStop = true;
  TTrackBarOrientation FOrientation = trHorizontal;
  // This and the next two defaults reach the slider through the UpdateTicks call in the
  // constructor.
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  // Without duplicates and unsorted. A change of style leaves it alone, so manual ticks come back
  // with tsManual.
  std::vector<int> FTicks;
  TNotifyEvent FOnChange;
};

}  // namespace vindral::vcl
