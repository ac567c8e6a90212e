#pragma once

#include "zorvik/bridge/wire_codec.hpp"

namespace zv::bridge {

// A broken contract met while decoding arguments or running a job: it ends
// the call with a fault reply (action 3), never with an error reply.
using WireFault = wire::WireError;

}  // namespace zv::bridge
