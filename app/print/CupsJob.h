#pragma once
// Hands a finished PDF to a CUPS queue. The print job is drawn into a
// private file first, so that a job the user cancels can be thrown away
// before anything of it reaches the queue.

#include <string>
#include <utility>
#include <vector>

namespace vindral {

// What the user chose for the job beyond the pages themselves; an empty
// text leaves that choice to the queue's own default.
struct TCupsJobOptions {
  int Copies = 1;
  std::string Sides;      // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
  std::string ColorMode;  // "color", "monochrome"
  std::string InputSlot;  // a choice of the queue's "InputSlot" option
};

// One paper source of a queue: the choice the queue's description names and
// the text it shows.
struct TCupsInputSlot {
  std::string Choice;
  std::string Label;
  bool operator==(const TCupsInputSlot&) const = default;
};

// The paper sources a queue's description (PPD) names, in its order, with
// the one it takes by default; nothing when it names none or cannot be read.
std::vector<TCupsInputSlot> CupsInputSlots(const std::string& Queue, std::string* Default = nullptr);
// The same read from a description's text (the lines of "*OpenUI *InputSlot"
// up to its "*CloseUI"), for queues and tests alike.
std::vector<TCupsInputSlot> ParseInputSlots(const std::string& Ppd, std::string* Default = nullptr);

// The job options as CUPS takes them, name and value.
std::vector<std::pair<std::string, std::string>> CupsOptionList(const TCupsJobOptions& Options);

// Sends the file to the queue as one job; the job's number, or raises
// EPrinter with the spooler's message.
int SubmitCupsJob(const std::string& Queue, const std::string& FileName, const std::string& Title,
                  const TCupsJobOptions& Options);

}  // namespace vindral
