#pragma once
// Hands out the frame addresses of a routine's (or the main program's)
// data symbols, counting up or down from a start.

namespace vindral {

class TAddrGenerator {
 public:
  TAddrGenerator(int level, bool downward, int start = 0) : Level(level), counter_(start), downward_(downward) {}
  int GetStackAddr(int size);
  int DataSize() const { return counter_ < 0 ? -counter_ : counter_; }
  int Level;

 private:
  int counter_;
  bool downward_;
};

}  // namespace vindral
