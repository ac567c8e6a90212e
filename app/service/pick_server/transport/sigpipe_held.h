#pragma once

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace zv {

// Runs [call] with SIGPIPE held for this thread and takes any SIGPIPE the
// call raised before letting the signal through again. A call that wrote
// part of its bytes before the guest hung up returns that count, not
// EPIPE, with the signal already pending: judging by the result would let
// it end the program. A SIGPIPE that was pending before the call is left.
template <typename Call>
auto callWithSigpipeHeld(Call&& call) {
  sigset_t pipe, before, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  auto result = std::forward<Call>(call)();
  const int error = errno;
  if (!pendingBefore) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return result;
}

}  // namespace zv
