#pragma once
// Hands a finished PDF to a CUPS queue. The print job is drawn into a
// private file first, so that a job the user cancels can be thrown away
// before anything of it reaches the queue.

#include <string>

namespace vindral {

// Sends the file to the queue as one job; the job's number, or raises
// EPrinter with the spooler's message.
int SubmitCupsJob(const std::string& Queue, const std::string& FileName, const std::string& Title, int Copies);

}  // namespace vindral
