#pragma once
// The threads the row-parallel kernels share: made once, when first needed,
// and kept for the life of the process, so that a call pays a wake-up, not
// a thread start, per worker.

#include <functional>

namespace vindral {

// Runs Body(0) .. Body(Count - 1), each index once, and returns when all
// have returned. Without WhileWaiting the calling thread takes indices too
// (so the work goes on even when every pool thread is late); with it the
// calling thread runs WhileWaiting instead, which must return once the
// bodies are done (it may wait for them), and the bodies run on pool
// threads only. The first exception of a body (or of WhileWaiting) is
// passed on after every body has returned; indices not yet begun by then
// are skipped, so a body that throws should also make the others stop.
void RunOnWorkers(int Count, const std::function<void(int)>& Body, const std::function<void()>& WhileWaiting = nullptr);

// Threads the pool holds now (they are never given back).
int WorkerPoolSize();

}  // namespace vindral
