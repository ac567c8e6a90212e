// Bridge operations of engine start-up: initialisation, the ONNX GPU switch,
// GPU compute availability and working-set trimming.
#include "api/operation_registry.hpp"
#include "common/system/system_init.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace {

bool gpu_compute_available() { return zv::gpu::gpu_available(); }

}  // namespace

ZV_OPERATION_WORK(init_system, zv::system::init_system);
ZV_OPERATION_WORK(configure_onnx_acceleration, zv::system::configure_onnx_acceleration);
ZV_OPERATION_WORK(onnx_gpu_acceleration_active, zv::system::onnx_gpu_acceleration_active);
ZV_OPERATION_WORK(is_gpu_compute_available, gpu_compute_available);
ZV_OPERATION_WORK(trim_memory, zv::system::trim_memory);
