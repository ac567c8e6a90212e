#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zv {

// Runs `work` on the process's one helper thread, after the work handed to
// it before, and returns at once: for freeing large buffers (a RAW
// development's tens of megabytes) off a thread that someone waits on. The
// thread starts on first use and is joined, its queue done, when the
// library is unloaded. Where no thread can be started the work runs here.
void run_beside(std::function<void()> work);

// Frees `value` on the helper thread; where even the hand-over finds no
// memory, here.
template <class T>
void free_beside(T&& value) {
  try {
    run_beside([gone = std::make_shared<std::decay_t<T>>(std::forward<T>(value))] {});
  } catch (...) {
  }
}

// Returns once every work handed over before the call has run.
void wait_for_work_beside();

}  // namespace zv
