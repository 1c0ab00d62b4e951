#pragma once
// The rules of the show player that need no window: where the picture sits,
// how it is fitted, which progress comes next and which window area a frame
// repaints. The control applies them; the tests call them directly.

#include "platform/graphics/Types.h"

namespace vindral::player {

enum TBackgroundMode { bmNone, bmTiled, bmStretched, bmCentered };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The largest rectangle of Source's shape inside Dest, centred in it.
TRect FitRect(const TRect& Source, const TRect& Dest);

// Where the picture's pixels sit in a client area when not stretched.
TRect PictureRect(int PicWidth, int PicHeight, int ClientWidth, int ClientHeight, bool Center);

struct TPlacement {
  bool Stretch = false;
  bool StretchFine = false;
};
// Where the frame is drawn in the client area: at the picture rectangle,
// fitted into the client area (Stretch and StretchFine) or over all of it.
TRect FrameTarget(const TRect& PicRect, const TRect& Client, TPlacement Placement);

// The window area that a frame's rectangle R (in picture pixels) covers.
TRect InvalidArea(const TRect& R, const TRect& PicRect, const TRect& Client, TPlacement Placement, bool Center);

// The progress after Current: Step further, ending exactly at 100 (or at 0
// in reverse).
int NextProgress(int Current, int Step, bool Reverse);
bool ProgressComplete(int Progress, bool Reverse);
// The step the setter stores: 1..100.
int ClampStep(int Step);

// The step a threaded player takes next when a frame used Used milliseconds
// of Delay: its own step while frames keep time; with exact timing a longer
// frame takes a proportionally larger step (a Delay of 0 keeps time by
// running frame after frame).
int TimedStep(int Step, int Delay, int Used, bool ExactTiming, int Current);

}  // namespace vindral::player
