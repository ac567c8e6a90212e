/*
 * Loads the OCR networks into two process-wide lanes, server and mobile, and hands them out to
 * callers. A load builds both lanes completely before it stores the configuration and publishes
 * them, and may start over on the CPU when the GPU provider fails. Lanes and configuration each
 * sit behind their own lock. The stored configuration later feeds the OcrLite fallback, which is
 * built on first request and kept in the model registry. Releasing clears all of this, including
 * the provider pin.
 */
#include "common/inference/ocr/ocr_loader.hpp"

#include <filesystem>

#include "common/inference/ai_engine_error.hpp"
#include "common/inference/embedded_models.hpp"
#include "common/inference/error_text.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/inference/text_trim.hpp"
#include "common/log/log.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/working_set.hpp"

namespace zv {
namespace {

constexpr std::string_view kTarget = "zorvik_ai_native::common::model_registry";
constexpr std::string_view kSplitTarget = "zorvik_ai_native::common::ocr_det_rec_split";
using Lane = std::vector<std::shared_ptr<DetRecPipeline>>;

// An empty optional means the lane is not loaded. Callers get copies of the vector, so the lock
// guards only the list, not the running networks.
struct LaneState {
  PoisonMutex mu;
  std::optional<Lane> lane;
};
LaneState& server_lane() {
  static LaneState s;
  return s;
}
LaneState& mobile_lane() {
  static LaneState s;
  return s;
}

struct ConfigState {
  PoisonMutex mu;
  std::optional<OcrLiteConfig> config;
};
ConfigState& config_state() {
  static ConfigState s;
  return s;
}
// Unlike the lane locks, which throw when poisoned, this one logs a warning and carries on with
// the stored configuration.
PoisonMutex::Guard lock_ocr_lite_config() {
  auto g = config_state().mu.lock();
  if (config_state().mu.poisoned()) log::warn(kTarget, "[onnx] OCR_LITE_CONFIG 锁已中毒，恢复后继续");
  return g;
}

// Progress for one load attempt: 2 lanes times (1 det + 2 rec) gives 6 sessions. The total must
// change together with the lane count or the rec loop.
struct LoadCounter {
  std::atomic<uint64_t> loaded{0};
  uint64_t total = 6;
};

// The error_code overload does not throw; a path that cannot be examined counts as missing.
bool file_exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// No value, whether from an empty name or a failed read, sends the callers to the file on disk.
std::optional<std::vector<uint8_t>> entry_bytes(const std::string& entry) {
  return entry.empty() ? std::nullopt : embedded_models::read_entry(entry);
}

// fetch_add returns the old value, so the first session logs 1/6 and the last 6/6.
void count_loaded(LoadCounter& counter, const std::string& label) {
  const uint64_t n = counter.loaded.fetch_add(1) + 1;
  log::info(kSplitTarget, "[OCR] 加载 " + std::to_string(n) + "/" + std::to_string(counter.total) + ": " + label);
}

// Builds one det and two rec networks. Each network prefers its bundle entry and uses the path
// only when the entry yields no bytes; an entry that is read but fails to build is an error, with
// no second try from disk. Any failure drops the whole pipeline, so callers never see a partial
// one.
Result<std::shared_ptr<DetRecPipeline>> load_det_rec_pipeline(const std::string& det_path, const std::string& rec_path,
                                                              const std::string& det_entry,
                                                              const std::string& rec_entry, LoadCounter& counter,
                                                              const std::string& lane) {
  auto pipeline = std::make_shared<DetRecPipeline>();
  if (auto bytes = entry_bytes(det_entry)) {
    auto s = ocr_det_rec_split::build_ocr_session_from_memory(*bytes);
    if (!s.ok()) return make_error("OCR det init_models_from_memory: " + s.message());
    ocr_det_rec_split::set_net_session(pipeline->det->net, std::move(s).value());
  } else {
    if (!file_exists(det_path)) return make_error("OCR 检测模型不存在: " + det_path);
    auto s = ocr_det_rec_split::build_ocr_session_from_file(det_path);
    if (!s.ok()) return make_error("OCR det init_models: " + s.message());
    ocr_det_rec_split::set_net_session(pipeline->det->net, std::move(s).value());
  }
  count_loaded(counter, lane + " det");
  for (int i = 0; i < 2; ++i) {
    // The net is added to the pipeline first and filled in place through the reference.
    auto& rec = *pipeline->rec.emplace_back(std::make_shared<LockedOcrNet>());
    const std::string label = lane + " rec " + std::to_string(i + 1) + "/2";
    if (auto bytes = entry_bytes(rec_entry)) {
      if (auto st = base_net::init_model_from_memory(rec.net, *bytes); !st.ok()) {
        return make_error("OCR rec init_models_from_memory: " + st.message());
      }
    } else {
      if (!file_exists(rec_path)) return make_error("OCR 识别模型不存在: " + rec_path);
      if (auto st = base_net::init_model_from_file(rec.net, rec_path); !st.ok()) {
        return make_error("OCR rec init_models: " + st.message());
      }
    }
    count_loaded(counter, label);
  }
  return pipeline;
}

}  // namespace

namespace model_registry {

// One counter per request kind, living as long as the process. The reference is to the shared
// atomic, which release_ocr sets back to 0.
std::atomic<uint64_t>& ocr_round_robin(bool fast) {
  static std::atomic<uint64_t> fast_pos{0}, normal_pos{0};
  return fast ? fast_pos : normal_pos;
}

// Each pass builds all six sessions on the provider preferred at that moment. For example, with
// the GPU on and DirectML failing, the first pass pins "ocr" to the CPU and the second rebuilds
// everything there; a failure on the CPU then ends the loop with an error. Nothing is published
// until both lanes exist, so a failed load leaves earlier lanes and configuration untouched.
Status load_ocr(const OcrLiteConfig& c) {
  bool fallback_done = false;
  for (;;) {
    log::info(kTarget, "[OCR] 开始加载 det/rec 管线：1 server lane + 1 mobile lane，每 lane 2 rec，共 6 个会话");
    // Created anew in each pass, so a retry counts from 1/6 again.
    LoadCounter counter;
    auto server = load_det_rec_pipeline(c.det_server_path, c.rec_server_path, c.det_server_entry, c.rec_server_entry,
                                        counter, "server lane 1");
    // Placeholder error: the mobile lane is only attempted after the server lane succeeded, and
    // the server's error takes precedence below.
    Result<std::shared_ptr<DetRecPipeline>> mobile = make_error("");
    if (server.ok()) {
      mobile = load_det_rec_pipeline(c.det_mobile_path, c.rec_mobile_path, c.det_mobile_entry, c.rec_mobile_entry,
                                     counter, "mobile lane 1");
    }
    if (!server.ok() || !mobile.ok()) {
      const Error e = server.ok() ? mobile.error() : server.error();
      const EpKind ep = onnx_ep_policy::preferred_ep("ocr");
      // Only errors classed as provider trouble are worth a retry; a missing file, for instance,
      // would be missing on the CPU as well.
      if (ep != EpKind::Cpu && ai_engine_error::should_try_next_provider(e)) {
        log::warn("zorvik_ai_native::common::onnx_runtime",
                  "[onnx] ocr " + std::string(ep_name(ep)) + " 不可用，降级: " + e.message);
        // Without a next provider there is no new pin, and retrying would repeat the same failure,
        // so control falls through to the error.
        if (onnx_ep_policy::mark_sticky_after_failure("ocr", ep)) {
          fallback_done = true;
          continue;
        }
      }
      return ai_engine_error::model_load_failed("ocr", e, fallback_done, ep);
    }
    {
      // Stored only now, so get_or_load_ocr_lite works from a configuration whose det and rec
      // models have loaded.
      auto lock = lock_ocr_lite_config();
      config_state().config = c;
    }
    record_model_source("ocr", source::Ocr{});
    {
      auto lock = server_lane().mu.lock_or_throw();
      server_lane().lane = Lane{std::move(server).value()};
    }
    {
      auto lock = mobile_lane().mu.lock_or_throw();
      mobile_lane().lane = Lane{std::move(mobile).value()};
    }
    // After a fallback the pin makes this condition false, so the GPU is not reported as active
    // for sessions that run on the CPU.
    if (system::onnx_gpu_enabled() && !onnx_ep_policy::is_sticky_cpu("ocr") &&
        onnx_ep_policy::preferred_ep("ocr") != EpKind::Cpu) {
      system::set_onnx_gpu_session_active(true);
    }
    log::info(kTarget, "[OCR] det/rec 管线加载完成");
    return ok_status();
  }
}

// Normal requests get the server lane or nothing; fast ones prefer the mobile lane and fall back
// to the server lane. The returned copy shares ownership, so pipelines in use survive a concurrent
// clear or release.
std::optional<Lane> ocr_engines(bool fast) {
  if (!fast) {
    auto lock = server_lane().mu.lock_or_throw();
    return server_lane().lane;
  }
  auto mobile_lock = mobile_lane().mu.lock_or_throw();
  if (mobile_lane().lane) return mobile_lane().lane;
  // Taken while the mobile lock is still held. Code that needs both locks must keep this order,
  // mobile before server, to avoid a deadlock; clear_ocr_lanes holds only one at a time.
  auto server_lock = server_lane().mu.lock_or_throw();
  return server_lane().lane;
}

Result<OcrLiteConfig> ocr_lite_config() {
  auto lock = lock_ocr_lite_config();
  if (!config_state().config) return make_error("OCR 未加载");
  return *config_state().config;
}

// Builds det, cls and rec from one kind of source: all three from the bundle or all three from
// files, never mixed. If only the cls entry is missing, the det and rec entries are ignored and
// their paths must exist.
Result<std::shared_ptr<OcrLite>> load_ocr_lite(const std::string& det_path, const std::string& cls_path,
                                               const std::string& rec_path, const std::string& det_entry,
                                               const std::string& cls_entry, const std::string& rec_entry) {
  auto lite = std::make_shared<OcrLite>();
  auto det = entry_bytes(det_entry);
  auto cls = entry_bytes(cls_entry);
  auto rec = entry_bytes(rec_entry);
  if (det && cls && rec) {
    auto d = ocr_det_rec_split::build_ocr_session_from_memory(*det);
    if (!d.ok()) return make_error("OCR init_models_from_memory: " + d.message());
    ocr_det_rec_split::set_net_session(lite->det, std::move(d).value());
    auto k = ocr_det_rec_split::build_ocr_session_from_memory(*cls);
    if (!k.ok()) return make_error("OCR init_models_from_memory: " + k.message());
    ocr_det_rec_split::set_net_session(lite->cls, std::move(k).value());
    if (auto st = base_net::init_model_from_memory(lite->rec, *rec); !st.ok()) {
      return make_error("OCR init_models_from_memory: " + st.message());
    }
    return lite;
  }
  // Frees entry bytes that were read for nothing before the file sessions take up memory.
  det.reset();
  cls.reset();
  rec.reset();
  // All three paths are checked before the first session is built, so a missing model fails early
  // and by name.
  if (!file_exists(det_path)) return make_error("OCR 检测模型不存在: " + det_path);
  if (!file_exists(cls_path)) return make_error("OCR 分类模型不存在: " + cls_path);
  if (!file_exists(rec_path)) return make_error("OCR 识别模型不存在: " + rec_path);
  auto d = ocr_det_rec_split::build_ocr_session_from_file(det_path);
  if (!d.ok()) return make_error("OCR init_models: " + d.message());
  ocr_det_rec_split::set_net_session(lite->det, std::move(d).value());
  auto k = ocr_det_rec_split::build_ocr_session_from_file(cls_path);
  if (!k.ok()) return make_error("OCR init_models: " + k.message());
  ocr_det_rec_split::set_net_session(lite->cls, std::move(k).value());
  if (auto st = base_net::init_model_from_file(lite->rec, rec_path); !st.ok()) {
    return make_error("OCR init_models: " + st.message());
  }
  return lite;
}

// Returns the registered fallback engine or builds it from the stored configuration, which means a
// load_ocr must have succeeded since the last release. Fast and normal engines have separate ids
// and det/rec models but use the same classifier.
Result<std::shared_ptr<LockedOcrLite>> get_or_load_ocr_lite(bool fast) {
  const std::string id = fast ? "ocr_fast" : "ocr";
  if (auto h = get_model_handle(id); h && h->kind == ModelKind::OcrLite) return h->ocr_lite;
  auto config = ocr_lite_config();
  if (!config.ok()) return config.error();
  log::info(kTarget, "[OCR] 按需加载 OcrLite 回退 (" + id + ")");
  const OcrLiteConfig& c = *config;
  auto lite = fast ? load_ocr_lite(c.det_mobile_path, c.cls_path, c.rec_mobile_path, c.det_mobile_entry, c.cls_entry,
                                   c.rec_mobile_entry)
                   : load_ocr_lite(c.det_server_path, c.cls_path, c.rec_server_path, c.det_server_entry, c.cls_entry,
                                   c.rec_server_entry);
  if (!lite.ok()) return lite.error();
  ModelHandle handle;
  handle.kind = ModelKind::OcrLite;
  handle.ocr_lite = std::make_shared<LockedOcrLite>();
  handle.ocr_lite->engine = std::move(lite).value();
  register_model_handle(id, std::move(handle));
  // Read back from the registry so the caller shares the registered object rather than a private
  // one.
  if (auto h = get_model_handle(id); h && h->kind == ModelKind::OcrLite) return h->ocr_lite;
  return make_error("OCR 回退加载失败");
}

// Drops only the lanes' own references; a pipeline is destroyed when the last caller holding a
// copy lets go.
void clear_ocr_lanes() {
  {
    auto lock = server_lane().mu.lock_or_throw();
    server_lane().lane.reset();
  }
  auto lock = mobile_lane().mu.lock_or_throw();
  mobile_lane().lane.reset();
}

// Returns OCR to its unloaded state. With the configuration gone, get_or_load_ocr_lite fails until
// the next load, and with the pin cleared that load may try the GPU again.
void release_ocr() {
  remove_model_handle("ocr");
  remove_model_handle("ocr_fast");
  clear_ocr_lanes();
  {
    auto lock = lock_ocr_lite_config();
    config_state().config.reset();
  }
  ocr_round_robin(true) = 0;
  ocr_round_robin(false) = 0;
  onnx_ep_policy::clear_sticky({"ocr"});
}

}  // namespace model_registry

namespace api {

Status load_ocr(OcrLiteConfig c) {
  // Trimmed in place on the by-value copy, so the stored configuration holds the clean names too.
  // An entry of blanks becomes empty and selects the file path.
  for (std::string* entry :
       {&c.det_server_entry, &c.det_mobile_entry, &c.cls_entry, &c.rec_server_entry, &c.rec_mobile_entry}) {
    *entry = text::trim_unicode(*entry);
  }
  bool loaded;
  {
    // The server lane stands for both, since lanes are filled only after both were built. The lock
    // is released before loading, because model_registry::load_ocr takes it again.
    auto lock = server_lane().mu.lock_or_throw();
    loaded = server_lane().lane.has_value();
  }
  if (loaded) {
    log::info(kTarget, "OCR 已加载，跳过");
  } else if (Status st = model_registry::load_ocr(c); !st.ok()) {
    return st;
  }
  // Reached after a skipped load as well, but not after a failed one.
  system::trim_working_set();
  return ok_status();
}

}  // namespace api
}  // namespace zv
