// Bridge operations of engine start-up: initialisation, the ONNX GPU switch,
// GPU compute availability and working-set trimming.
#include "api/operation_registry.hpp"
#include "common/system/system_init.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::bridge {
namespace {

Work decode_init_system(ArgReader&) {
  return [] { return bridge_codec::wire_message_ok_string_or_bytes(std::string_view(system::init_system())); };
}

Work decode_configure_onnx_acceleration(ArgReader& in) {
  return [enabled = in.boolean()] {
    system::configure_onnx_acceleration(enabled);
    return bridge_codec::wire_message_ok_unit();
  };
}

Work decode_onnx_gpu_acceleration_active(ArgReader&) {
  return [] { return bridge_codec::wire_message_ok_bool(system::onnx_gpu_acceleration_active()); };
}

Work decode_is_gpu_compute_available(ArgReader&) {
  return [] { return bridge_codec::wire_message_ok_bool(gpu::gpu_available()); };
}

Work decode_trim_memory(ArgReader&) {
  return [] {
    system::trim_memory();
    return bridge_codec::wire_message_ok_unit();
  };
}

}  // namespace
}  // namespace zv::bridge

ZV_REGISTER_OPERATION(init_system, zv::bridge::decode_init_system);
ZV_REGISTER_OPERATION(configure_onnx_acceleration, zv::bridge::decode_configure_onnx_acceleration);
ZV_REGISTER_OPERATION(onnx_gpu_acceleration_active, zv::bridge::decode_onnx_gpu_acceleration_active);
ZV_REGISTER_OPERATION(is_gpu_compute_available, zv::bridge::decode_is_gpu_compute_available);
ZV_REGISTER_OPERATION(trim_memory, zv::bridge::decode_trim_memory);
