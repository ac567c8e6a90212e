#pragma once

#include <chrono>

#include "common/log/elapsed.hpp"

namespace zv::warp {

using WarpClock = std::chrono::steady_clock;

using ::zv::ms_since;

}  // namespace zv::warp
