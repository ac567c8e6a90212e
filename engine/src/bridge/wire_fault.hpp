#pragma once

#include <stdexcept>
#include <string>

namespace zv::bridge {

// A broken contract met while decoding arguments or running a job: it ends
// the call with a fault reply (action 3), never with an error reply.
class WireFault : public std::runtime_error {
 public:
  explicit WireFault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace zv::bridge
