#pragma once
// Hands out the frame addresses of a routine's (or the main program's)
// data symbols, counting up or down from a start.

namespace vindral {

class TAddrGenerator {
 public:
  TAddrGenerator(int ALevel, bool Downward, int AStart = 0) : Level(ALevel), FCounter(AStart), FDownward(Downward) {}
  int GetStackAddr(int ASize);
  int DataSize() const { return FCounter < 0 ? -FCounter : FCounter; }
  int Level;

 private:
  int FCounter;
  bool FDownward;
};

}  // namespace vindral
