// Splitting a project's photos into scenes: one scene embedding per photo
// (optionally with the subject or the background painted out), then the
// scene clustering; the labels wait in their slot for one take.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "api/operation_registry.hpp"
#include "common/image/resample.hpp"
#include "common/image/size_bounded_decode.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "face_cluster/preprocess_budget.hpp"
#include "face_cluster/saliency.hpp"
#include "face_cluster/scene_clustering.hpp"
#include "face_cluster/scene_weighting.hpp"
#include "face_cluster/log_numbers.hpp"

namespace zv::face_cluster::scene {

namespace {

// One id serves the lookup of the preloaded session, the build from a path and the run itself.
constexpr const char* kModelId = "dinov2_scene";

// Guards labels_slot(); writers and the take below lock it before touching the slot.
std::mutex& labels_mutex() {
  static std::mutex m;
  return m;
}
// nullopt means that no result is waiting, while an empty vector is the valid result of splitting
// zero photos.
std::optional<std::vector<int32_t>>& labels_slot() {
  static std::optional<std::vector<int32_t>> s;
  return s;
}

// Turns interleaved RGB bytes into three consecutive planes, so green starts at 224 * 224 = 50176.
// Each value is scaled to 0..1, then normalised by its channel's mean and deviation: a red byte of
// 255 becomes (1 - 0.485) / 0.229, about 2.25.
FloatTensor to_dinov2_tensor(const Rgb8Image& image) {
  const Rgb8Image small = image_utils::resize(image, 224, 224, image_utils::ResizeFilter::Triangle);
  constexpr float kMean[3] = {0.485f, 0.456f, 0.406f}, kStd[3] = {0.229f, 0.224f, 0.225f};
  FloatTensor t{{1, 3, 224, 224}, std::vector<float>(3 * 224 * 224)};
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < 224 * 224; ++i) t.data[c * 224 * 224 + i] = (small.data[i * 3 + c] / 255.0f - kMean[c]) / kStd[c];
  return t;
}

using log_numbers::two;

using Post = std::function<void(uint64_t, uint64_t, double, std::string)>;

}  // namespace

Status split_scenes(const std::string& model_path, int32_t mode, double sensitivity,
                    const std::vector<std::string>& paths, const Post& post);

// The body of the scene split; post(current, total, fraction, message).
Status split_scenes(const std::string& model_path, int32_t mode, double sensitivity,
                    const std::vector<std::string>& paths, const Post& post) {
  double s = sensitivity;
  // NaN has to go before the clamp, which cannot bring it into range; infinities are replaced by
  // 0.5 here too instead of being clamped to an end.
  if (!std::isfinite(s)) {
    log::warn(kLogTarget, "[fc_scene_split] 敏感度非有限值，改用 0.5");
    s = 0.5;
  }
  s = std::clamp(s, 0.0, 1.0);
  if (std::abs(sensitivity - s) > 1e-9) {
    log::info(kLogTarget, "[fc_scene_split] 敏感度 " + log_numbers::four(sensitivity) + " 规范为 " + log_numbers::four(s) +
                              "（有效范围 0～1）");
  }
  // Maps 0..1 linearly onto 0.35..0.75, the value handed to the clustering; the default of 0.5
  // gives 0.55.
  const double internal = 0.35 + 0.4 * s;
  const uint64_t n = paths.size();
  // Zero photos count as success: an empty label list is stored so that the later take finds a
  // result. This comes before the mode check, so the mode does not matter here.
  if (n == 0) {
    post(0, 1, 1.0, "无图片可拆分");
    std::lock_guard<std::mutex> l(labels_mutex());
    labels_slot() = std::vector<int32_t>{};
    return ok_status();
  }
  if (mode < 0 || mode >= 3) return make_error("scene_split_mode 须为 0=全图 1=背景 2=主体，收到 " + std::to_string(mode));
  const char* mode_name = mode == 0 ? "全图" : mode == 1 ? "背景" : "主体";
  log::info(kLogTarget, "[fc_scene_split] 开始 onnx_file=" + std::filesystem::path(model_path).filename().string() +
                            " 图片数=" + std::to_string(n) + " 拆分方式=" + mode_name + " 敏感度=" + two(s) +
                            " 内参=" + two(internal));
  post(0, n, 0.0, "正在拆分场景…");
  SlotPtr session;
  if (auto h = model_registry::get_model_handle(kModelId); h && h->kind == ModelKind::PlainSession && h->slot) {
    log::info(kLogTarget, "[fc_scene_split] 使用启动页预载的 DINOv2 会话");
    session = h->slot;
  } else {
    log::warn(kLogTarget, "[fc_scene_split] 未找到预载 DINOv2，从路径加载");
    std::error_code ec;
    // The error_code overload keeps a file system failure from throwing; it ends in the same error
    // as a missing file.
    if (!std::filesystem::is_regular_file(model_path, ec)) {
      return make_error("加载 DINOv2: DINOv2 模型不存在: " + model_path);
    }
    auto built = model_registry::build_session_from_source(kModelId, model_path, "");
    if (!built.ok()) return make_error("加载 DINOv2: " + built.message());
    session = std::make_shared<SessionSlot>(std::move(*built));
  }
  // Stays empty for mode 0, and the workers test it to decide whether to weight the photo at all.
  // Checking the model here fails the split before any photo is decoded.
  std::optional<ModelHandle> saliency_model;
  if (mode != 0) {
    saliency_model = model_registry::get_model_handle(saliency::kModelId);
    if (!saliency_model || saliency_model->kind != ModelKind::Saliency || !saliency_model->slot) {
      return make_error("按背景/按主体拆分需要显著性模型。请在启动页完成「准备 AI 引擎」后再试（含显著性检测）。");
    }
  }
  post(0, n, 0.04, "正在读取照片 0/" + std::to_string(n) + "…");
  const auto plan = preprocess_budget::plan_parallel_decode();
  auto budget = std::make_shared<preprocess_budget::DecodeBudget>(plan.budget_bytes);
  log::info(kLogTarget, "[fc_scene_split] 预处理线程=" + std::to_string(plan.decode_threads) + " 在途解码预算=" +
                            std::to_string(plan.budget_bytes >> 20) + "MiB（与人脸批处理、合影导入同一策略）");
  // One slot per photo, written only by the worker that claimed its index and read after the join,
  // so the slots need no lock.
  std::vector<std::optional<Result<FloatTensor>>> tensors(n);
  // A photo that cannot be opened is left out of the grouping (its label is
  // -1, the scene "其他") instead of failing the whole split.
  std::vector<char> unreadable(n, 0);
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> done{0};
  const auto work = [&] {
    // fetch_add hands each index to exactly one worker; a worker stops at its first index past the
    // end.
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      // Taken before the decode and kept until the tensor is stored, so the estimate covers the
      // time the decoded pixels are alive.
      auto permit = budget->acquire(preprocess_budget::estimate_decode_bytes(paths[i]));
      const std::string label = short_file_label(paths[i]);
      // Placeholder only: each path below, the catch included, replaces it with a tensor or a
      // described error.
      Result<FloatTensor> out = make_error("");
      try {
        auto decoded = image_utils::open_image_within(paths[i], 1280);
        if (!decoded.ok()) {
          out = make_error("预处理 " + label + ": 打开图片: " + decoded.message());
          // One char per photo is a separate memory location, so workers may set neighbouring
          // flags at once; the packed bits of vector<bool> would race. Only a failed open sets the
          // flag; a saliency failure or an exception fails the whole split.
          unreadable[i] = 1;
        } else {
          Rgb8Image rgb = to_rgb8(*decoded);
          const uint32_t w = rgb.width, h = rgb.height;
          bool fine = true;
          if (saliency_model) {
            // A photo over either limit is still embedded, just unweighted: 5000 x 3000 is 15
            // million pixels and passes, 5000 x 4000 is 20 million and does not. The product is
            // taken in 64 bits so that it cannot wrap.
            if (std::max(w, h) <= 6000 && uint64_t(w) * h <= 16'000'000) {
              auto mask = saliency::compute_saliency_mask(*saliency_model->slot, *decoded);
              if (!mask.ok()) {
                out = make_error("预处理 " + label + ": 显著性: " + mask.message());
                fine = false;
              } else {
                weight_by_saliency(rgb, *mask, mode == 1 ? SceneMode::Background : SceneMode::Subject);
              }
            } else {
              log::info(kLogTarget, "[fc_scene_split] 图过大跳过显著性加权");
              log::debug(kLogTarget, "[fc_scene_split] 图过大跳过显著性加权 file=" + label);
            }
          }
          if (fine) out = to_dinov2_tensor(rgb);
        }
      } catch (...) {
        // An exception leaving a std::thread function would terminate the process, so it becomes
        // this photo's error.
        out = make_error("预处理 " + label + ": " + system::panic_payload_text(std::current_exception()));
      }
      tensors[i].emplace(std::move(out));
      permit.reset();
      // Each photo gets its own k, so k == n is reached once, by whichever worker finishes last.
      // The posts themselves come from several threads and may arrive out of order.
      const uint64_t k = ++done;
      if (k % 16 == 0 || k == n) preprocess_budget::refresh_decode_budget(*budget);
      post(k, n, std::min(0.04 + 0.4 * double(k) / double(n), 0.44),
           "正在读取照片 " + std::to_string(k) + "/" + std::to_string(n) + "…");
    }
  };
  {
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: four decode threads mean three spawned
    // ones.
    for (uint64_t t = 1; t < std::max<uint64_t>(plan.decode_threads, 1); ++t) pool.emplace_back(work);
    work();
    // All workers must be joined before the results are read, and a joinable thread would
    // terminate the process on destruction.
    for (auto& t : pool) t.join();
  }
  std::vector<std::string> kept_paths;
  for (size_t i = 0; i < n; ++i) {
    if (unreadable[i]) {
      log::warn(kLogTarget, "[fc_scene_split] 跳过无法读取的照片，归入其他: " + tensors[i]->message());
      continue;
    }
    // Any other failure ends the split with the error of the lowest such index, whatever order the
    // workers finished in.
    if (!tensors[i]->ok()) return tensors[i]->error();
    kept_paths.push_back(paths[i]);
  }
  post(0, n, 0.45, "正在分析内容 0/" + std::to_string(n) + "…");
  std::vector<std::vector<float>> embeddings;
  for (size_t i = 0; i < n; ++i) {
    if (unreadable[i]) continue;
    // Moving the tensor out and clearing its slot frees the inputs as the loop advances, about 600
    // KB per photo. The input is const, so the callback can be run again with the same data.
    const FloatTensor input = std::move(**tensors[i]);
    tensors[i].reset();
    auto out = model_registry::run_with_ep_fallback(kModelId, *session, [&](OnnxSession& s) { return s.run_f32({input}); });
    if (!out.ok()) return out.error();
    if (out->empty() || (*out)[0].data.empty()) return make_error("DINOv2 输出为空: idx " + std::to_string(i));
    std::vector<float> v = std::move((*out)[0].data);
    // Scales the embedding to unit length: (3, 4) has norm 5 and becomes (0.6, 0.8). The floor of
    // 1e-12 keeps an all-zero vector at zero instead of dividing by zero.
    float norm = 0;
    for (float x : v) norm += x * x;
    norm = std::sqrt(norm);
    for (float& x : v) x /= norm > 1e-12f ? norm : 1e-12f;
    embeddings.push_back(std::move(v));
    post(i + 1, n, std::min(0.45 + 0.38 * double(i + 1) / double(n), 0.82),
         "正在分析内容 " + std::to_string(i + 1) + "/" + std::to_string(n) + "…");
  }
  post(n, n, 0.88, "正在自动分组…");
  std::vector<int32_t> all(n, -1);
  if (!embeddings.empty()) {
    auto labels = cluster_scene_embeddings(embeddings, internal, kept_paths);
    if (!labels.ok()) return make_error("场景聚类: " + labels.message());
    // k counts only the readable photos, matching the order of embeddings and kept_paths. With the
    // second of three photos unreadable, labels {0, 1} become {0, -1, 1}.
    for (size_t i = 0, k = 0; i < n; ++i) {
      if (!unreadable[i]) all[i] = (*labels)[k++];
    }
  }
  post(n, n, 1.0, "场景拆分完成");
  // Reached only on success, so a failed split leaves the earlier content of the slot in place; a
  // successful one overwrites labels nobody took.
  std::lock_guard<std::mutex> l(labels_mutex());
  labels_slot() = std::move(all);
  return ok_status();
}

namespace {

Status fc_scene_split_with_progress(std::string model_path, std::optional<std::string> /*saliency path, unused*/,
                                    int32_t mode, double sensitivity, std::vector<std::string> paths,
                                    bridge::ProgressSink<bridge::ClusterProgress> sink) {
  // Holds the sink by reference, which works because split_scenes joins its workers before it
  // returns.
  const Post post = [&sink](uint64_t current, uint64_t total, double fraction, std::string message) {
    sink.post(bridge::ClusterProgress{"fc_scene", current, total, fraction, std::move(message)});
  };
  return split_scenes(model_path, mode, sensitivity, paths, post);
}

Result<std::vector<int32_t>> fc_take_scene_split_labels() {
  std::lock_guard<std::mutex> l(labels_mutex());
  if (!labels_slot()) return make_error("无场景拆分结果");
  auto taken = std::move(*labels_slot());
  // A moved-from optional still counts as filled, so without the reset a second take would return
  // a leftover vector instead of the error.
  labels_slot().reset();
  return taken;
}

}  // namespace

}  // namespace zv::face_cluster::scene

ZV_OPERATION_WORK(fc_scene_split_with_progress, zv::face_cluster::scene::fc_scene_split_with_progress);
ZV_OPERATION_WORK(fc_take_scene_split_labels, zv::face_cluster::scene::fc_take_scene_split_labels);
