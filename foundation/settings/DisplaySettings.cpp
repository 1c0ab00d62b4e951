/*
 * Reads the modes of one display output through RandR into a table and switches that output to a
 * chosen entry. The constructor fills the table once without keeping mode ids, so ChangeResIndex
 * opens a new connection and finds the entry again by size and refresh rate among the modes
 * offered at that moment. The two searches by values hand their index to ChangeResIndex, which
 * does the switching. A switch leaves the table alone, so entries 0 and 1 keep describing the mode
 * that ran at construction.
 */
#include "foundation/settings/DisplaySettings.h"

#include "foundation/system/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstdlib>

namespace vindral {

namespace {

// One open connection per call: display modes are read rarely, and a
// connection kept open would tie the program to a server that may go away.
class XConnection {
 public:
  XConnection() : FDisplay(OpenXDisplay()) {}
  ~XConnection() {
    if (FDisplay) XCloseDisplay(FDisplay);
  }
  Display* Get() const { return FDisplay; }

 private:
  Display* FDisplay = nullptr;
};

// Bits per pixel of the screen's depth (a depth of 24 is stored in 32 bits).
uint32_t BitsPerPixel(Display* display) {
  int depth = DefaultDepth(display, DefaultScreen(display));
  int count = 0;
  // The depth itself stands in when the server lists no matching format.
  uint32_t bits = static_cast<uint32_t>(depth);
  if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == depth) bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
    XFree(formats);
  }
  return bits;
}

// Dot clock divided by the pixels of a full frame, blanking included: 148500000 / (2200 * 1125) is
// 60. The result is rounded to whole hertz, so 59.94 also becomes 60; a zero total gives 0 instead
// of a division by zero.
uint32_t RefreshRate(const XRRModeInfo& mode) {
  if (!mode.hTotal || !mode.vTotal) return 0;
  double rate = double(mode.dotClock) / (double(mode.hTotal) * double(mode.vTotal));
  // An interlaced mode shows two fields per frame, so 30 frames count as 60; a double-scan mode
  // sends each line twice, which halves the rate.
  if (mode.modeFlags & RR_Interlace) rate *= 2;
  if (mode.modeFlags & RR_DoubleScan) rate /= 2;
  return static_cast<uint32_t>(std::lround(rate));
}

// The primary output (or the first connected one) and its CRTC.
struct PrimaryOutput {
  XRRScreenResources* Resources = nullptr;
  XRROutputInfo* Output = nullptr;
  RROutput OutputId = 0;
  XRRCrtcInfo* Crtc = nullptr;

  // Stops at the first failure and leaves the later members null. Crtc is set last, so a caller
  // that finds it non-null can use Resources and Output too.
  PrimaryOutput(Display* display) {
    Window root = DefaultRootWindow(display);
    int event = 0, error = 0;
    if (!XRRQueryExtension(display, &event, &error)) return;
    Resources = XRRGetScreenResourcesCurrent(display, root);
    if (!Resources) return;
    RROutput primary = XRRGetOutputPrimary(display, root);
    // Pass 0 accepts the primary output alone; pass 1 takes the first connected output with a CRTC
    // when the primary is unset or switched off.
    for (int pass = 0; pass < 2 && !Output; ++pass) {
      for (int i = 0; i < Resources->noutput && !Output; ++i) {
        if (pass == 0 && Resources->outputs[i] != primary) continue;
        XRROutputInfo* info = XRRGetOutputInfo(display, Resources, Resources->outputs[i]);
        if (info && info->connection == RR_Connected && info->crtc) {
          Output = info;
          OutputId = Resources->outputs[i];
        } else if (info) {
          XRRFreeOutputInfo(info);
        }
      }
    }
    if (Output) Crtc = XRRGetCrtcInfo(display, Resources, Output->crtc);
  }
  ~PrimaryOutput() {
    if (Crtc) XRRFreeCrtcInfo(Crtc);
    if (Output) XRRFreeOutputInfo(Output);
    if (Resources) XRRFreeScreenResources(Resources);
  }
  // The result points into Resources and is valid only while this object lives.
  const XRRModeInfo* Mode(RRMode id) const {
    for (int i = 0; Resources && i < Resources->nmode; ++i)
      if (Resources->modes[i].id == id) return &Resources->modes[i];
    return nullptr;
  }
};

}  // namespace

// The five vectors run in parallel and Count is their common length. Rates arrive rounded, so
// modes of 59.94 and 60 Hz that agree in the rest become one entry unless always is set.
void TDisplaySettings::AddMode(TMonitorSettings& monitor, uint32_t width, uint32_t height, uint32_t depth,
                               uint32_t flags, uint32_t frequency, bool always) {
  if (!always) {
    for (int i = 0; i < monitor.Count; ++i)
      if (monitor.Width[i] == width && monitor.Height[i] == height && monitor.Depth[i] == depth &&
          monitor.Flags[i] == flags && monitor.Frequency[i] == frequency)
        return;
  }
  monitor.Width.push_back(width);
  monitor.Height.push_back(height);
  monitor.Depth.push_back(depth);
  monitor.Flags.push_back(flags);
  monitor.Frequency.push_back(frequency);
  ++monitor.Count;
}

TDisplaySettings::TDisplaySettings() {
  // Made before anything can fail: monitor 0 then exists with Count 0, and an index into it is
  // refused rather than read.
  Monitors.resize(1);
  XConnection connection;
  Display* display = connection.Get();
  if (!display) return;
  PrimaryOutput primary(display);
  if (!primary.Crtc) return;
  uint32_t depth = BitsPerPixel(display);
  TMonitorSettings& monitor = Monitors[0];
  const XRRModeInfo* current = primary.Mode(primary.Crtc->mode);
  if (!current) return;
  auto flagsOf = [](const XRRModeInfo& m) { return (m.modeFlags & RR_Interlace) ? DM_INTERLACED : 0u; };
  // Entries 0 and 1 are equal, which is why the repeat check is switched off here; the loop below
  // drops the current mode when it meets it again.
  for (int i = 0; i < 2; ++i)
    AddMode(monitor, current->width, current->height, depth, flagsOf(*current), RefreshRate(*current), true);
  for (int i = 0; i < primary.Output->nmode; ++i)
    if (const XRRModeInfo* mode = primary.Mode(primary.Output->modes[i]))
      AddMode(monitor, mode->width, mode->height, depth, flagsOf(*mode), RefreshRate(*mode), false);
}

int TDisplaySettings::ChangeResIndex(int Monitor, int Index) {
  if (Monitor < 0 || Monitor >= static_cast<int>(Monitors.size())) return DISP_CHANGE_BADPARAM;
  const TMonitorSettings& monitor = Monitors[static_cast<size_t>(Monitor)];
  if (Index < 0 || Index >= monitor.Count) return DISP_CHANGE_BADPARAM;
  XConnection connection;
  Display* display = connection.Get();
  if (!display) return DISP_CHANGE_FAILED;
  PrimaryOutput primary(display);
  if (!primary.Crtc) return DISP_CHANGE_FAILED;
  // The X server changes the size and rate of a mode, never the colour depth.
  if (monitor.Depth[Index] != BitsPerPixel(display)) return DISP_CHANGE_BADMODE;
  // The first mode in the server's order with the same size and rounded rate is taken; if none is
  // offered any more, the result is DISP_CHANGE_BADMODE.
  for (int i = 0; i < primary.Output->nmode; ++i) {
    const XRRModeInfo* mode = primary.Mode(primary.Output->modes[i]);
    if (!mode || mode->width != monitor.Width[Index] || mode->height != monitor.Height[Index] ||
        RefreshRate(*mode) != monitor.Frequency[Index])
      continue;
    if (mode->id == primary.Crtc->mode) return DISP_CHANGE_SUCCESSFUL;
    RROutput output = primary.OutputId;
    // Position and rotation are passed on unchanged; the mode is what differs.
    Status status = XRRSetCrtcConfig(display, primary.Resources, primary.Output->crtc, CurrentTime, primary.Crtc->x,
                                     primary.Crtc->y, mode->id, primary.Crtc->rotation, &output, 1);
    return status == RRSetConfigSuccess ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  }
  return DISP_CHANGE_BADMODE;
}

// The frequency is left open, so the first entry of that size and depth wins: with 1920x1080 at 60
// Hz in entries 0 and 1 and at 144 Hz in entry 2, entry 0 is picked.
int TDisplaySettings::ChangeResValues(int Monitor, int Width, int Height, int Depth) {
  if (Monitor < 0 || Monitor >= static_cast<int>(Monitors.size())) return DISP_CHANGE_BADPARAM;
  const TMonitorSettings& monitor = Monitors[static_cast<size_t>(Monitor)];
  for (int i = 0; i < monitor.Count; ++i)
    if (int(monitor.Width[i]) == Width && int(monitor.Height[i]) == Height && int(monitor.Depth[i]) == Depth)
      return ChangeResIndex(Monitor, i);
  return DISP_CHANGE_BADPARAM;
}

// Frequency must equal the rounded value in the table: a 59.94 Hz mode is found with 60, not with
// 59.
int TDisplaySettings::ChangeResValuesEx(int Monitor, int Width, int Height, int Depth, int Frequency) {
  if (Monitor < 0 || Monitor >= static_cast<int>(Monitors.size())) return DISP_CHANGE_BADPARAM;
  const TMonitorSettings& monitor = Monitors[static_cast<size_t>(Monitor)];
  for (int i = 0; i < monitor.Count; ++i)
    if (int(monitor.Width[i]) == Width && int(monitor.Height[i]) == Height && int(monitor.Depth[i]) == Depth &&
        int(monitor.Frequency[i]) == Frequency)
      return ChangeResIndex(Monitor, i);
  return DISP_CHANGE_BADPARAM;
}

}  // namespace vindral
