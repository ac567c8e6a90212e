// Operations that answer from the bridge alone: the self-test and the
// engine's version text. Neither can fail.
#include "api/operation_registry.hpp"

namespace {

std::string test_ffi() { return "FFI OK"; }
std::string get_version() { return "v0.1.0"; }

}  // namespace

ZV_OPERATION_WORK(test_ffi, test_ffi);
ZV_OPERATION_WORK(get_version, get_version);
