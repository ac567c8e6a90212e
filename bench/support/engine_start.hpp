// The engine library loaded from the program's folder before an
// application benchmark runs, the event loop turning meanwhile.
#pragma once

#include <QString>

#include <cstdio>
#include <exception>
#include <functional>

#include "event_loop_wait.hpp"
#include "service/native/engine_lib.h"

namespace zv::bench {

// Loads the engine, then runs [more] (models to load, say); on a failure
// says on standard error what failed and returns false.
inline bool start_engine(const std::function<void()>& more = {}) {
  try {
    await_turning(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    if (more) more();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine not ready: %s\n", e.what());
    return false;
  }
}

}  // namespace zv::bench
