/*
 * Opens a SANE device for one short session, walks its option descriptors and copies what it
 * recognises into a plain TSaneCapabilities. ReadSaneCapabilities holds one lock from start to
 * end, and a TOpened on its stack closes the device and ends SANE on whichever return is taken.
 * Range reads the limits out of a descriptor and GetWord asks the device for a current value; both
 * convert through WordValue. Ok turns true at the very end, so an early return is told apart from
 * a device that offers little.
 */
#include "app/acquire/SaneCapabilities.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <mutex>

#include "platform/acquire/SaneScanner.h"

namespace vindral {

namespace {

// sane_init and sane_exit act on the whole process, so two overlapping reads would end each
// other's session.
std::mutex gCapabilityLock;

// SANE_Fixed keeps 16 fraction bits: the word 19660800 is 300.0 as FIXED but 19660800.0 as INT.
double WordValue(const SANE_Option_Descriptor* D, SANE_Word W) {
  return D->type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : static_cast<double>(W);
}

// On false, Value is left as the caller preset it.
bool GetWord(SANE_Handle H, int I, const SANE_Option_Descriptor* D, double& Value) {
  if (!SANE_OPTION_IS_ACTIVE(D->cap) || D->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
  // Array options hold one word per element; the first is enough here.
  std::vector<SANE_Word> W(static_cast<size_t>(D->size) / sizeof(SANE_Word) + 1, 0);
  if (sane_control_option(H, I, SANE_ACTION_GET_VALUE, W.data(), nullptr) != SANE_STATUS_GOOD) return false;
  Value = WordValue(D, W[0]);
  return true;
}

// Without a usable constraint Min and Max stay as passed in. List is filled from a word list but
// not from a range, so an empty list can mean a range.
void Range(const SANE_Option_Descriptor* D, double& Min, double& Max, std::vector<double>* List) {
  if (D->constraint_type == SANE_CONSTRAINT_RANGE && D->constraint.range) {
    Min = WordValue(D, D->constraint.range->min);
    Max = WordValue(D, D->constraint.range->max);
  } else if (D->constraint_type == SANE_CONSTRAINT_WORD_LIST && D->constraint.word_list) {
    // Element 0 is the count: {3, 75, 150, 300} gives Min 75, Max 300 and three list entries.
    const SANE_Word N = D->constraint.word_list[0];
    for (SANE_Word K = 1; K <= N && K < 4096; ++K) {
      const double V = WordValue(D, D->constraint.word_list[K]);
      if (List) List->push_back(V);
      if (K == 1 || V < Min) Min = V;
      if (K == 1 || V > Max) Max = V;
    }
  }
}

struct TOpened {
  bool Up = false;
  SANE_Handle Handle = nullptr;
  TOpened() {
    SANE_Int Version = 0;
    Up = sane_init(&Version, nullptr) == SANE_STATUS_GOOD;
  }
  ~TOpened() {
    // The handle must be closed before sane_exit ends the session it belongs to.
    if (Handle) sane_close(Handle);
    if (Up) sane_exit();
  }
  TOpened(const TOpened&) = delete;
  TOpened& operator=(const TOpened&) = delete;
};

}  // namespace

TSaneCapabilities ReadSaneCapabilities(const std::string& Device) {
  // Declared before S, so it is destroyed after it and still covers sane_close and sane_exit.
  std::lock_guard<std::mutex> Guard(gCapabilityLock);
  TSaneCapabilities C;
  if (SaneBlocked()) return C;
  TOpened S;
  if (!S.Up) return C;
  std::string Name = Device;
  if (Name.empty()) {
    const SANE_Device** List = nullptr;
    if (sane_get_devices(&List, SANE_TRUE) != SANE_STATUS_GOOD || !List || !List[0]) return C;
    Name = List[0]->name;
  }
  if (sane_open(Name.c_str(), &S.Handle) != SANE_STATUS_GOOD) {
    S.Handle = nullptr;
    return C;
  }
  SANE_Int Count = 0;
  // Option 0 holds the number of options including itself, hence the loop from 1 to Count - 1.
  if (sane_control_option(S.Handle, 0, SANE_ACTION_GET_VALUE, &Count, nullptr) != SANE_STATUS_GOOD) return C;
  int AreaOptions = 0;
  for (SANE_Int I = 1; I < Count; ++I) {
    const SANE_Option_Descriptor* D = sane_get_option_descriptor(S.Handle, I);
    if (!D || !D->name) continue;
    const std::string N = D->name;
    if (N == SANE_NAME_SCAN_MODE && D->type == SANE_TYPE_STRING) {
      if (D->constraint_type == SANE_CONSTRAINT_STRING_LIST && D->constraint.string_list)
        for (int K = 0; D->constraint.string_list[K] && K < 64; ++K) C.Modes.push_back(D->constraint.string_list[K]);
      if (SANE_OPTION_IS_ACTIVE(D->cap) && D->size > 0) {
        // The extra zero byte ends the string even if the device fills the whole buffer.
        std::vector<char> V(static_cast<size_t>(D->size) + 1, 0);
        if (sane_control_option(S.Handle, I, SANE_ACTION_GET_VALUE, V.data(), nullptr) == SANE_STATUS_GOOD)
          C.CurrentMode = V.data();
      }
    } else if (N == SANE_NAME_BIT_DEPTH && (D->type == SANE_TYPE_INT)) {
      std::vector<double> L;
      double Lo = 0, Hi = 0;
      Range(D, Lo, Hi, &L);
      for (double V : L) C.Depths.push_back(static_cast<int>(V));
      // A range names no single depths, so the usual ones inside it are offered: 8 to 16 gives 8
      // and 16.
      if (L.empty() && D->constraint_type == SANE_CONSTRAINT_RANGE)
        for (int V : {1, 8, 16})
          if (V >= Lo && V <= Hi) C.Depths.push_back(V);
      double Cur = 0;
      if (GetWord(S.Handle, I, D, Cur)) C.CurrentDepth = static_cast<int>(Cur);
    } else if (N == SANE_NAME_SCAN_RESOLUTION && (D->type == SANE_TYPE_INT || D->type == SANE_TYPE_FIXED)) {
      Range(D, C.MinResolution, C.MaxResolution, &C.Resolutions);
      GetWord(S.Handle, I, D, C.CurrentResolution);
    } else if ((N == SANE_NAME_SCAN_TL_X || N == SANE_NAME_SCAN_TL_Y || N == SANE_NAME_SCAN_BR_X ||
                N == SANE_NAME_SCAN_BR_Y) &&
               D->unit == SANE_UNIT_MM && (D->type == SANE_TYPE_INT || D->type == SANE_TYPE_FIXED)) {
      double Lo = 0, Hi = 0;
      Range(D, Lo, Hi, nullptr);
      if (N == SANE_NAME_SCAN_TL_X) C.MinX = Lo;
      if (N == SANE_NAME_SCAN_TL_Y) C.MinY = Lo;
      if (N == SANE_NAME_SCAN_BR_X) C.MaxX = Hi;
      if (N == SANE_NAME_SCAN_BR_Y) C.MaxY = Hi;
      ++AreaOptions;
    } else if (N == SANE_NAME_PREVIEW && D->type == SANE_TYPE_BOOL && SANE_OPTION_IS_SETTABLE(D->cap)) {
      C.HasPreview = true;
    }
  }
  // A partial set of edges, or one in pixels, does not reach four and leaves the area unusable.
  C.AreaInMM = AreaOptions == 4 && C.MaxX > C.MinX && C.MaxY > C.MinY;
  C.Ok = true;
  return C;
}

}  // namespace vindral
