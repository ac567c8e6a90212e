#include "common/inference/onnx_runtime.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <onnxruntime_session_options_config_keys.h>

#include "common/inference/ai_engine_error.hpp"
#include "common/inference/execution_provider.hpp"
#include "common/inference/onnx_env.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/log/log.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"

namespace zv::onnx_runtime {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::onnx_runtime";
// ORT_ENABLE_LAYOUT: basic, extended and layout optimisations.
constexpr auto kLayoutOptimisation = static_cast<GraphOptimizationLevel>(3);

struct Source {
  std::string_view path;            // file build
  std::span<const uint8_t> bytes;   // memory build
  bool from_memory;
};

Result<std::unique_ptr<OnnxSession>> build_once(std::string_view model_id, const Source& src, EpKind ep) {
  try {
    Ort::SessionOptions options;
    const bool on_caller = ep == EpKind::Cpu && runs_on_its_caller(model_id);
    Status configured = on_caller ? configure_caller_session(options) : configure_session_builder(options, ep, false);
    if (!configured.ok()) return configured.error();
    if (arena_holds_peak(model_id)) {
      options.DisableCpuMemArena();
      options.AddConfigEntry(kOrtSessionOptionsConfigUseEnvAllocators, "1");
    }
    if (pattern_outgrows_run(model_id)) options.DisableMemPattern();
    std::unique_ptr<Ort::Session> session;
    if (src.from_memory) {
      session = std::make_unique<Ort::Session>(env(), src.bytes.data(), src.bytes.size(), options);
    } else {
      session = std::make_unique<Ort::Session>(env(), std::string(src.path).c_str(), options);
    }
    return std::make_unique<OnnxSession>(std::move(session), ep,
                                         on_caller ? 1 : intra_op_threads(ep, false, system::physical_core_count()));
  } catch (const std::exception& e) {
    // Ort::Exception, or a thread or an allocation the runtime could not get.
    return make_error(e.what());
  }
}

Result<std::unique_ptr<OnnxSession>> build(std::string_view model_id, const Source& src) {
  std::vector<EpKind> order = onnx_ep_policy::ep_order(model_id);
  const EpKind pref = onnx_ep_policy::preferred_ep(model_id);
  if (auto it = std::find(order.begin(), order.end(), pref); it != order.end()) order.erase(order.begin(), it);

  bool after_cpu_fallback = false;
  std::optional<Error> last;
  for (size_t i = 0; i < order.size(); ++i) {
    const EpKind ep = order[i];
    auto built = build_once(model_id, src, ep);
    if (built.ok()) {
      std::string line = "[onnx] model=" + std::string(model_id) + " ep=" + std::string(ep_name(ep)) +
                         " threads=" + std::to_string((*built)->intra_threads());
      line += src.from_memory ? std::string(" (embedded)") : " path=" + std::string(src.path);
      log::info(kTarget, line);
      if (ep != EpKind::Cpu) system::set_onnx_gpu_session_active(true);
      return std::move(built).value();
    }
    const Error& e = built.error();
    if (ep == EpKind::Cpu || !ai_engine_error::should_try_next_provider(e)) {
      return ai_engine_error::model_load_failed(model_id, e, after_cpu_fallback, ep);
    }
    const std::string next = i + 1 < order.size() ? std::string(ep_name(order[i + 1])) : "无";
    log::warn(kTarget, "[onnx] " + std::string(model_id) + " " + std::string(ep_name(ep)) + " 不可用，降级到 " + next +
                           ": " + e.message);
    onnx_ep_policy::mark_sticky_after_failure(model_id, ep);
    after_cpu_fallback = true;
    last = e;
  }
  const std::string text = last ? last->message : std::string(model_id) + " 加载失败";
  return ai_engine_error::model_load_failed_text(model_id, text, after_cpu_fallback);
}

}  // namespace

// The CPU arena keeps its highest use for the session's life. Models whose
// input follows the photo's size grow it from tile to tile (gigabytes for
// one enlargement); the models a batch's photo workers run side by side
// grow it to all their runs at once: a day of face clustering and smart
// pick left about 900 MiB held in these arenas with nothing running, and the
// skin segmentation of a retouch batch export held 550 MiB after its first
// 24-megapixel photo and 1 GiB after its second, under every later export.
// The face parsing held 268 MiB after one face through the bands of a
// 100-megapixel export and every later one; with the landmarks and the body
// keypoints a reshaping export held about 330 MiB through its bands. The
// blemish detector and fill, run on each face's crop in stage A after the
// analyses were counted, held about 250 MiB under the bands of a
// 100-megapixel group photo. The portrait generator, the body flow and the
// scene model, kept with their arenas, held about 260 MiB after a graded
// shoot's browsing with the page closed, and raised its peaks by 230 MiB.
// Their runs allocate and free plainly instead.
bool arena_holds_peak(std::string_view model_id) {
  static constexpr std::array<std::string_view, 16> kIds = {
      "super_resolution", "face_detection", "face_recognition", "face_quality",   "saliency",
      "eye_classifier",   "face_mesh",      "skin_seg",         "face_parsing",   "landmark_106",
      "rtmpose",          "flaw_detection", "flaw_inpainting",  "portrait_generator", "fbbr",
      "dinov2_scene"};
  return std::find(kIds.begin(), kIds.end(), model_id) != kIds.end();
}

// The blemish detector (a thousand nodes over maps of 768 x 768) peaked
// about 200 MiB higher with its pattern, allocated and faulted in afresh on
// every run, and ran a third slower. The skin segmentation ran twice as
// fast with its own; the others showed no difference worth a list.
bool pattern_outgrows_run(std::string_view model_id) { return model_id == "flaw_detection"; }

// The blemish detector is a thousand small steps over maps of 768 x 768:
// split among the pool's threads each waits for the slowest, and three
// searches side by side (a group photo's faces) took a fifth more
// processor time than on their callers alone, and longer.
bool runs_on_its_caller(std::string_view model_id) { return model_id == "flaw_detection"; }

Status configure_caller_session(Ort::SessionOptions& options) {
  try {
    options.SetGraphOptimizationLevel(kLayoutOptimisation);
    // One thread: the run's steps stay on the caller, and no pool is made.
    options.SetIntraOpNumThreads(1);
    return ok_status();
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

int intra_op_threads(EpKind ep, bool ocr, unsigned physical_cores) {
  int n = static_cast<int>(physical_cores == 0 ? system::logical_processor_count() : physical_cores);
  if (ep != EpKind::Cpu) n = std::min(n, 2);
  n = std::min(std::max(n, 1), 16);
  if (ep != EpKind::Cpu && ocr) n = std::clamp(n, 4, 8);
  return n;
}

Status configure_session_builder(Ort::SessionOptions& options, EpKind ep, bool ocr) {
  try {
    options.SetGraphOptimizationLevel(kLayoutOptimisation);
    if (ep == EpKind::DirectMl) {
      Status appended = gpu_provider_backend()->append(options, ep);
      if (!appended.ok()) return appended;
    }
    options.SetIntraOpNumThreads(intra_op_threads(ep, ocr, system::physical_core_count()));
    // The environment's pool, shared by every session (see env()).
    options.DisablePerSessionThreads();
    return ok_status();
  } catch (const Ort::Exception& e) {
    return make_error(e.what());
  }
}

Result<std::unique_ptr<OnnxSession>> create_session_from_file(std::string_view model_id, std::string_view path) {
  return build(model_id, Source{path, {}, false});
}

Result<std::unique_ptr<OnnxSession>> create_session_from_memory(std::string_view model_id,
                                                                std::span<const uint8_t> bytes) {
  return build(model_id, Source{{}, bytes, true});
}

}  // namespace zv::onnx_runtime
