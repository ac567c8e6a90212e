#pragma once

// Jobs numbered by face, run on a few threads of their own as they are
// handed in. The faces' parsing runs one at a time; a face's blemish search
// waits only for its own face, so it goes on beside the parsing of the next.
//
//   EntryLine line(2, [&](std::size_t i) { entries[i] = build(i); });
//   line.push(0);   // as each face is parsed
//   line.finish();  // every job pushed has run; rethrows the first fault

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::face_inference {

class EntryLine {
 public:
  // With no thread to be had, each job runs in push, on the caller's.
  // `finisher_helps`: finish runs jobs still queued on its own thread too,
  // one more at once, instead of waiting idle for the line's threads.
  EntryLine(std::size_t threads, std::function<void(std::size_t)> job, bool finisher_helps = false);
  // Drops the jobs not started and waits for the running ones; a fault not
  // taken by finish is dropped.
  ~EntryLine();
  EntryLine(const EntryLine&) = delete;
  EntryLine& operator=(const EntryLine&) = delete;

  void push(std::size_t index);
  // Waits for every job pushed, then rethrows the first fault of any; the
  // jobs still queued after a fault are not run.
  void finish();

 private:
  void work();
  // Runs one queued job here; false when none is queued.
  bool run_one_queued();
  void close_and_join();

  std::function<void(std::size_t)> job_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::size_t> queue_;
  bool closed_ = false;
  bool finisher_helps_ = false;
  std::exception_ptr fault_;
  std::vector<std::thread> threads_;
};

}  // namespace zv::face_inference
