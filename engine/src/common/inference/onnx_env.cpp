#include "common/inference/onnx_env.hpp"

#include <string>

#include "common/inference/large_block_allocator.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/log/log.hpp"
#include "common/system/system_info.hpp"

namespace zv::onnx_runtime {

namespace {

// One intra-op pool for every session: a pool per session multiplied the
// threads (and their stacks and arenas) by the number of models loaded.
Ort::Env make_env() {
  Ort::ThreadingOptions threads;
  threads.SetGlobalIntraOpNumThreads(intra_op_threads(EpKind::Cpu, false, system::physical_core_count()));
  threads.SetGlobalInterOpNumThreads(1);
  // Several jobs share the cores: idle pool threads must not spin on them.
  threads.SetGlobalSpinControl(0);
  OrtAllocator& blocks = large_block_allocator();  // made first, so it outlives the environment
  Ort::Env made(threads, ORT_LOGGING_LEVEL_ERROR, "zorvik_ai_native");
  // Without it the sessions keep the runtime's own allocator: slower, not wrong.
  if (OrtStatus* status = Ort::GetApi().RegisterAllocator(made, &blocks)) {
    log::warn("zorvik_ai_native::common::onnx_runtime",
              std::string("大块内存分配器未注册，模型沿用默认分配: ") + Ort::GetApi().GetErrorMessage(status));
    Ort::GetApi().ReleaseStatus(status);
  }
  return made;
}

}  // namespace

Ort::Env& env() {
  static Ort::Env instance = make_env();
  return instance;
}

}  // namespace zv::onnx_runtime
