// Operations that answer from the bridge alone: the self-test and the
// engine's version text. Neither can fail.
#include "api/operation_registry.hpp"

namespace zv::bridge {
namespace {

Work decode_test_ffi(ArgReader&) {
  return [] { return bridge_codec::wire_message_ok_string_or_bytes(std::string_view("FFI OK")); };
}

Work decode_get_version(ArgReader&) {
  return [] { return bridge_codec::wire_message_ok_string_or_bytes(std::string_view("v0.1.0")); };
}

}  // namespace
}  // namespace zv::bridge

ZV_REGISTER_OPERATION(test_ffi, zv::bridge::decode_test_ffi);
ZV_REGISTER_OPERATION(get_version, zv::bridge::decode_get_version);
