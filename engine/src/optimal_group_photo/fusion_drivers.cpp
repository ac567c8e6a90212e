#include "optimal_group_photo/fusion_drivers.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "common/image/image_decode.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/system/working_set.hpp"
#include "live_portrait/chain/lp_input.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/first_error.hpp"
#include "optimal_group_photo/layer_build_budget.hpp"
#include "optimal_group_photo/preview_base.hpp"
#include "optimal_group_photo/smart_replace.hpp"
#include "optimal_group_photo/stage_pool.hpp"

namespace zv::optimal_group_photo {

namespace {

using FusionClock = std::chrono::steady_clock;

std::string megapixels_text(uint32_t w, uint32_t h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", double(w) * double(h) / 1'000'000.0);
  return buf;
}

std::string faces_message(uint64_t n, uint64_t total) {
  return "正在处理第" + std::to_string(n) + "/" + std::to_string(total) + "个人脸";
}

uint64_t frame_bytes_of(const Rgb8Image& image) { return uint64_t(image.width) * image.height * 3; }

// Beside the base and the canvas, the builds in flight and the donors they
// share stay within two frames of the base.
constexpr uint64_t kBuildFrames = 2;

// Everything one driver call shares between its layer tasks. Each task
// takes the next slot and builds operation donors.order()[slot]: one
// donor's faces one after the other. Slots are taken and let through the
// gate in order, so the faces of a decoded donor go before a face that
// would decode the next one.
struct LayerTasks {
  const std::vector<bridge::OgpReplaceOp>& ops;
  const LayerBase& base;
  bool use_cache;
  const LayerDone& done;
  const LayerBuilt& on_built;
  std::vector<std::optional<FusionLayer>> built;
  RenderDonors donors{ops};
  const uint64_t frame_bytes = frame_bytes_of(*base.rgb);
  ByteGate gate{kBuildFrames * frame_bytes};
  std::atomic<std::size_t> next_slot{0};
  std::atomic<uint64_t> finished{0};
  std::mutex progress_lock;
  FirstErrorSlot first_error;
  std::atomic<bool> stop{false};

  void run_next() { run(next_slot.fetch_add(1)); }

  Result<FusionLayer> build(std::size_t i) {
    try {
      auto layer = build_fusion_layers(ops[i], base, use_cache, donors.of(i));
      // While the donor is still decoded.
      if (layer && on_built)
        if (Status s = on_built(i, *layer, *donors.of(i)); !s) return s.error();
      return layer;
    } catch (const std::exception& e) {
      // Caught here, so the gate is released and the later turns go on.
      return make_error(std::string("融合层构建异常: ") + e.what());
    }
  }

  void run(std::size_t slot) {
    if (slot >= ops.size()) return;
    if (stop.load()) {
      gate.pass_turn(slot);
      return;
    }
    const std::size_t i = donors.order()[slot];
    // A donor's pixels count from the first of its faces let in (whichever
    // decodes it) until its last face is built.
    const bool decodes = layer_decodes_donor(ops[i]);
    const uint64_t build_bytes = layer_build_bytes(ops[i], frame_bytes);
    uint64_t donor_bytes = 0;
    const uint64_t need = gate.acquire_in_turn(
        slot, [&] { return build_bytes + (decodes && !donors.started(i) ? frame_bytes : 0); },
        [&](uint64_t got) {
          if (got == build_bytes) return;
          donor_bytes = frame_bytes;
          donors.starts_donor(i);
        });
    std::optional<FusionLayer> layer;
    if (!stop.load()) layer = keep_first_error(first_error, build(i));
    const bool last = donors.finish(i);
    gate.release(need - donor_bytes + (decodes && last ? frame_bytes : 0));
    // A full-size build (one that bypasses the cache) of a face the
    // expression model re-renders frees its region's buffers and tensors,
    // tens of MiB: handed back before the next face grows, or the allocator
    // keeps several faces' worth on top of it (jemalloc for a second, glibc
    // in its arenas). A direct replacement frees too little for the cost.
    if (!use_cache && replace_method(ops[i].fusionMode) != ReplaceMethod::Direct) system::release_free_heap();
    if (!layer) {
      stop.store(true);
      return;
    }
    built[i] = std::move(*layer);
    const uint64_t k = finished.fetch_add(1) + 1;
    if (done) {
      std::lock_guard<std::mutex> l(progress_lock);
      done(k, std::max<uint64_t>(ops.size(), 1));
    }
  }
};

// Runs every task on two unnamed threads made for this call.
Status run_on_two_threads(LayerTasks& tasks) {
  std::unique_ptr<WorkPool> pool;
  try {
    pool = std::make_unique<WorkPool>(2, "ogp-fusion", false);
  } catch (const std::system_error& e) {
    return make_error(std::string(kFusionPoolText) + e.what());
  }
  std::mutex mu;
  std::condition_variable all_done;
  std::size_t remaining = tasks.ops.size();
  for (std::size_t i = 0; i < tasks.ops.size(); ++i) {
    pool->submit([&tasks, &mu, &all_done, &remaining] {
      // A task that throws must still be counted, or the wait never ends.
      struct Count {
        std::mutex& mu;
        std::condition_variable& cv;
        std::size_t& left;
        ~Count() {
          std::lock_guard<std::mutex> l(mu);
          if (--left == 0) cv.notify_all();
        }
      } count{mu, all_done, remaining};
      try {
        tasks.run_next();
      } catch (const std::exception& e) {
        keep_first_error(tasks.first_error, Result<Unit>(make_error(std::string("融合层构建异常: ") + e.what())));
        tasks.stop.store(true);
      }
    });
  }
  std::unique_lock<std::mutex> l(mu);
  all_done.wait(l, [&] { return remaining == 0; });
  return ok_status();
}

// The part of a layer's rectangle inside the canvas; none for a layer that
// lays nothing (an empty rectangle, a patch of another size, or a rectangle
// past the canvas).
struct LayerClip {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};

std::optional<LayerClip> layer_clip(const FusionLayer& layer, const Rgb8Image& canvas) {
  const bool sized = layer.paste ? layer.paste->w == layer.width && layer.paste->h == layer.height
                                 : layer.patch.width == layer.width && layer.patch.height == layer.height;
  if (layer.width == 0 || layer.height == 0 || !sized) return std::nullopt;
  if (layer.x >= canvas.width || layer.y >= canvas.height) return std::nullopt;
  return LayerClip{layer.x, layer.y, std::min(canvas.width - layer.x, layer.width),
                   std::min(canvas.height - layer.y, layer.height)};
}

bool clips_meet(const LayerClip& a, const LayerClip& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::vector<uint8_t> cut_clip(const Rgb8Image& image, const LayerClip& c) {
  std::vector<uint8_t> out(std::size_t(c.w) * c.h * 3);
  for (uint32_t r = 0; r < c.h; ++r)
    std::copy_n(&image.data[((std::size_t(c.y) + r) * image.width + c.x) * 3], std::size_t(c.w) * 3,
                &out[std::size_t(r) * c.w * 3]);
  return out;
}

// One layer laid on the canvas through its clip: copied in where no earlier
// layer met it (the canvas there still equals the base, which that blend
// gives the patch), else blended against `under`, the base pixels under the
// clip, `under_stride` pixels a row, as live_portrait::apply_fusion_layer
// blends.
void lay_layer(Rgb8Image& canvas, const FusionLayer& layer, const LayerClip& c, const uint8_t* under,
               std::size_t under_stride) {
  parallel_rows(c.h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      uint8_t* row = &canvas.data[((c.y + r) * std::size_t(canvas.width) + c.x) * 3];
      const uint8_t* patch = &layer.patch.data[r * layer.width * 3];
      if (!under) {
        std::copy_n(patch, std::size_t(c.w) * 3, row);
        continue;
      }
      const uint8_t* b = &under[r * under_stride * 3];
      for (uint32_t u = 0; u < c.w; ++u) {
        const float keep = 1.0f - live_portrait::clamp_unit(layer.mask.at(uint32_t(r), u));
        for (int k = 0; k < 3; ++k) {
          const std::size_t o = std::size_t(u) * 3 + k;
          const float v = float(patch[o]) + (float(row[o]) - float(b[o])) * keep;
          row[o] = uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
        }
      }
    }
  });
}

Status check_layer(const FusionLayer& layer, const LayerClip& c) {
  if (!layer.patch.consistent()) return make_error("融合图层：图像尺寸不符", "internal");
  if (!layer.mask.covers(c.w, c.h)) return make_error("融合图层：遮罩未覆盖区域", "internal");
  return ok_status();
}

// A deferred layer is made from the base under all of its rectangle, so the
// rectangle must lie inside the canvas (the pass pastes inside its picture).
Status check_deferred(const LayerClip& c, const FusionLayer& layer) {
  if (c.w != layer.width || c.h != layer.height) return make_error("融合图层：贴回区域超出画布", "internal");
  return ok_status();
}

bool meets_any(const LayerClip& c, const std::vector<std::optional<LayerClip>>& earlier, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j)
    if (earlier[j] && clips_meet(c, *earlier[j])) return true;
  return false;
}

// The layers laid in their order on the base itself, as
// live_portrait::apply_fusion_layer lays them on a copy of it, each let go
// once laid. An overlapped layer blends against the base pixels under it,
// cut just before the first earlier layer that meets it goes in (the canvas
// there is still the base then): cut all before the first layer, two dozen
// faces held over a frame of them at once.
Status blend_layers_on_base(Rgb8Image& canvas, std::vector<FusionLayer>& layers) {
  if (!canvas.consistent()) return make_error("融合图层：图像尺寸不符", "internal");
  const std::size_t n = layers.size();
  std::vector<std::optional<LayerClip>> clips;
  clips.reserve(n);
  for (const FusionLayer& layer : layers) clips.push_back(layer_clip(layer, canvas));
  // For each layer, the later layers whose base pixels are cut before it goes in.
  std::vector<std::vector<std::size_t>> cuts_before(n);
  std::vector<bool> overlapped(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    if (!clips[k]) continue;
    if (Status s = layers[k].paste ? check_deferred(*clips[k], layers[k]) : check_layer(layers[k], *clips[k]); !s)
      return s;
    for (std::size_t j = 0; j < k; ++j)
      if (clips[j] && clips_meet(*clips[k], *clips[j])) {
        cuts_before[j].push_back(k);
        overlapped[k] = true;
        break;
      }
  }
  std::vector<std::vector<uint8_t>> under(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k : cuts_before[i]) under[k] = cut_clip(canvas, *clips[k]);
    if (!clips[i]) {
      layers[i] = FusionLayer{};
      continue;
    }
    const LayerClip& c = *clips[i];
    // The base under a deferred layer: the cut of it, or the canvas itself
    // where no earlier layer reached.
    if (layers[i].paste) {
      const bool cut = overlapped[i];
      const uint8_t* base = cut ? under[i].data() : &canvas.data[(std::size_t(c.y) * canvas.width + c.x) * 3];
      if (Status s = make_layer_pixels(layers[i], base, cut ? c.w : canvas.width); !s) return s;
      if (Status s = check_layer(layers[i], c); !s) return s;
    }
    lay_layer(canvas, layers[i], c, overlapped[i] ? under[i].data() : nullptr, c.w);
    // A new vector, not `= {}`: clearing keeps the cut's buffer until the end.
    under[i] = std::vector<uint8_t>();
    layers[i] = FusionLayer{};
  }
  return ok_status();
}

// Layers laid one at a time on a copy of `base`, which stays as it was.
class LayersOnACopy {
 public:
  explicit LayersOnACopy(const Rgb8Image& base) : base_(base), canvas_(base) {}
  Status lay(FusionLayer& layer) {
    const std::optional<LayerClip> clip = layer_clip(layer, canvas_);
    laid_.push_back(clip);
    if (!clip) return ok_status();
    if (layer.paste) {
      if (Status s = check_deferred(*clip, layer); !s) return s;
      const uint8_t* base = &base_.data[(std::size_t(clip->y) * base_.width + clip->x) * 3];
      if (Status s = make_layer_pixels(layer, base, base_.width); !s) return s;
    }
    if (Status s = check_layer(layer, *clip); !s) return s;
    const bool met = meets_any(*clip, laid_, laid_.size() - 1);
    lay_layer(canvas_, layer, *clip, met ? &base_.data[(std::size_t(clip->y) * base_.width + clip->x) * 3] : nullptr,
              base_.width);
    return ok_status();
  }
  Rgb8Image take() { return std::move(canvas_); }

 private:
  const Rgb8Image& base_;
  Rgb8Image canvas_;
  std::vector<std::optional<LayerClip>> laid_;
};

struct StageTimes {
  uint64_t scale_ms = 0;
  long long prep_ms = 0, layer_ms = 0, blend_ms = 0;
};

void log_stages(const StageTimes& t, std::size_t ops) {
  log::info(kOgpLogTarget, "[ogp] fuse_preview_stages scale_ms=" + std::to_string(t.scale_ms) +
                               " prep_ms=" + std::to_string(t.prep_ms) + " layer_ms=" + std::to_string(t.layer_ms) +
                               " blend_ms=" + std::to_string(t.blend_ms) + " ops=" + std::to_string(ops));
}

// The layers of one driver call built on the base, then laid on it.
struct FusionRun {
  Rgb8Image base_rgb;
  float sx = 1.0f, sy = 1.0f;
  const std::vector<bridge::OgpReplaceOp>& ops;
  const std::string& base_path;
  bool use_cache = false;
  LayerDone done;
  uint32_t workers = 0;
  StageTimes times;
};

LayerBase layer_base_of(FusionRun& run) {
  const auto prep_start = FusionClock::now();
  const Rgb8Image& base_rgb = run.base_rgb;
  LayerBase base;
  base.rgb = &base_rgb;
  base.sx = run.sx;
  base.sy = run.sy;
  base.path = run.base_path;
  base.stamp = file_stamp(run.base_path);
  base.defer_paste = !run.use_cache;
  if (run.use_cache && !run.ops.empty() &&
      uint64_t(base_rgb.width) * base_rgb.height <= fusion_pixel_limits().all_at_once)
    base.digest = base_pixels_digest(base_rgb);
  run.times.prep_ms = elapsed_ms(prep_start);
  return base;
}

Result<Rgb8Image> run_fusion(FusionRun& run) {
  const LayerBase base = layer_base_of(run);

  const auto layer_start = FusionClock::now();
  auto built = build_layers_parallel(run.ops, base, run.use_cache, run.workers, run.done);
  if (!built) return built.error();
  std::vector<FusionLayer> layers = std::move(*built);
  run.times.layer_ms = elapsed_ms(layer_start);
  const auto blend_start = FusionClock::now();
  if (Status s = blend_layers_on_base(run.base_rgb, layers); !s) return s.error();
  run.times.blend_ms = elapsed_ms(blend_start);
  return std::move(run.base_rgb);
}

bool is_expression_edit(const bridge::OgpReplaceOp& op) {
  return replace_method(op.fusionMode) == ReplaceMethod::ExpressionEdit;
}

bool any_expression_edit(const std::vector<bridge::OgpReplaceOp>& ops) {
  return std::any_of(ops.begin(), ops.end(), is_expression_edit);
}

bool only_expression_edits(const std::vector<bridge::OgpReplaceOp>& ops) {
  return !ops.empty() && std::all_of(ops.begin(), ops.end(), is_expression_edit);
}

// Expression edits read the base alone, so each is laid on a copy of it as
// soon as it is built and let go: two frames and one edit's work, however
// many faces and threads (all the layers held at once outgrow the copy past
// a few faces). The other replacements of the step are built first, as
// run_fusion builds them, and each is let go once laid. The blend is the one
// of the layers in order on a copy.
Result<Rgb8Image> lay_edits_in_order(FusionRun& run) {
  if (!run.base_rgb.consistent()) return make_error("融合图层：图像尺寸不符", "internal");
  LayerBase base = layer_base_of(run);
  // Hashed once for every edit's cache key rather than once per face.
  base.pixels_key = live_portrait::lp_image_key(run.base_rgb);
  const std::size_t total = run.ops.size();
  std::vector<bridge::OgpReplaceOp> others;
  for (const auto& op : run.ops)
    if (!is_expression_edit(op)) others.push_back(op);
  const auto layer_start = FusionClock::now();
  std::vector<FusionLayer> built;
  if (!others.empty()) {
    const LayerDone others_done = [&](uint64_t k, uint64_t) {
      if (run.done) run.done(k, total);
    };
    auto layers = build_layers_parallel(others, base, run.use_cache, run.workers, others_done);
    if (!layers) return layers.error();
    built = std::move(*layers);
  }
  LayersOnACopy canvas(run.base_rgb);
  std::size_t next_other = 0, edits_done = 0;
  for (const auto& op : run.ops) {
    const bool edit = is_expression_edit(op);
    // Taken out of `built`, so a laid layer is let go at once.
    Result<FusionLayer> layer = edit ? build_fusion_layers(op, base, run.use_cache)
                                     : Result<FusionLayer>(std::move(built[next_other++]));
    if (!layer) return layer.error();
    const auto blend_start = FusionClock::now();
    if (Status s = canvas.lay(*layer); !s) return s.error();
    run.times.blend_ms += elapsed_ms(blend_start);
    if (edit && run.done) run.done(others.size() + ++edits_done, total);
  }
  run.times.layer_ms = elapsed_ms(layer_start) - run.times.blend_ms;
  Rgb8Image fused = canvas.take();
  run.base_rgb = Rgb8Image{};
  return fused;
}

}  // namespace

uint32_t fusion_workers_for_pixels(uint64_t pixels) {
  const FusionPixelLimits limits = fusion_pixel_limits();
  if (pixels <= limits.all_at_once) return 0;
  if (pixels <= limits.two_workers) return 2;
  return 1;
}

void log_fusion_parallelism(uint32_t width, uint32_t height, uint32_t fusion_workers, std::string_view tag) {
  const std::string head = "[ogp] " + std::string(tag) + " " + std::to_string(width) + "x" + std::to_string(height) +
                           " (" + megapixels_text(width, height) + "Mpx)：";
  if (fusion_workers == 0) {
    ZV_LOG_DEBUG(kOgpLogTarget, head + "全并行融合");
  } else if (fusion_workers == 1) {
    log::info(kOgpLogTarget, head + "逐脸串行融合（极大图控内存）");
  } else {
    log::info(kOgpLogTarget,
              head + "限 " + std::to_string(fusion_workers) + " 线程融合（大图；LP ONNX 仍单会话串行）");
  }
}

Result<std::vector<FusionLayer>> build_layers_parallel(const std::vector<bridge::OgpReplaceOp>& ops,
                                                       const LayerBase& base, bool use_cache, uint32_t fusion_workers,
                                                       const LayerDone& done, const LayerBuilt& on_built) {
  LayerTasks tasks{ops, base, use_cache, done, on_built, std::vector<std::optional<FusionLayer>>(ops.size())};
  if (fusion_workers == 1) {
    for (std::size_t i = 0; i < ops.size(); ++i) tasks.run_next();
  } else if (fusion_workers == 2) {
    auto ran = run_on_two_threads(tasks);
    if (!ran) return ran.error();
  } else {
    parallel_rows(ops.size(), [&](std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) tasks.run_next();
    });
  }
  if (auto error = tasks.first_error.take()) return *error;
  std::vector<FusionLayer> layers;
  layers.reserve(ops.size());
  for (auto& layer : tasks.built) {
    // A failure that lost the race for the error slot still leaves a hole.
    if (!layer) return make_error("融合层构建失败", "internal");
    layers.push_back(std::move(*layer));
  }
  return layers;
}

namespace {

Result<Rgb8Image> fuse_full_resolution(Rgb8Image base_rgb, float sx, float sy,
                                       const std::vector<bridge::OgpReplaceOp>& ops, const std::string& base_path,
                                       const FusionProgress& progress) {
  const uint32_t w = base_rgb.width, h = base_rgb.height;
  // Full resolution: the base serves as the scaled base as it is.
  FusionRun run{std::move(base_rgb), sx, sy, ops, base_path};
  const bool in_order = any_expression_edit(ops);
  run.workers = only_expression_edits(ops) ? 1 : fusion_workers_for_pixels(uint64_t(w) * h);
  log_fusion_parallelism(w, h, run.workers, "fuse_export");
  run.done = [&](uint64_t k, uint64_t n) { progress(double(k) * 0.85 / double(n) + 0.02, ""); };
  auto canvas = in_order ? lay_edits_in_order(run) : run_fusion(run);
  if (!canvas) return canvas.error();
  progress(0.91, "");
  log::info(kOgpLogTarget, "[ogp] fuse_export ops=" + std::to_string(ops.size()) + " scaled_base=" +
                               std::to_string(w) + "x" + std::to_string(h) +
                               " layer_cache_off fusion_workers=" + std::to_string(run.workers));
  log_stages(run.times, ops.size());
  return canvas;
}

Result<Rgb8Image> fuse_export_rgb(Rgb8Image base_rgb, const std::vector<bridge::OgpReplaceOp>& ops,
                                  const std::string& base_path, const FusionProgress& progress) {
  auto dims = image_utils::image_dimensions(base_path);
  if (!dims) return dims.error();
  const uint32_t w = base_rgb.width, h = base_rgb.height;
  float sx = 1.0f, sy = 1.0f;
  if (dims->first != 0 && dims->second != 0) {
    const float fx = float(w) / float(dims->first), fy = float(h) / float(dims->second);
    if (std::isfinite(fx) && std::isfinite(fy) && fx > 0 && fy > 0) sx = fx, sy = fy;
  }
  return fuse_full_resolution(std::move(base_rgb), sx, sy, ops, base_path, progress);
}

}  // namespace

Result<Rgb8Image> fuse_export(const DecodedImage& base, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path, const FusionProgress& progress) {
  return fuse_export_rgb(to_rgb8(base), ops, base_path, progress);
}

Result<Rgb8Image> fuse_export(DecodedImage&& base, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path, const FusionProgress& progress) {
  if (base.layout != PixelLayout::Rgb8) return fuse_export(static_cast<const DecodedImage&>(base), ops, base_path, progress);
  Rgb8Image rgb{base.width, base.height, std::move(base.bytes)};
  base = DecodedImage{};
  return fuse_export_rgb(std::move(rgb), ops, base_path, progress);
}

Result<Rgb8Image> fuse_region(Rgb8Image region, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path) {
  return fuse_full_resolution(std::move(region), 1.0f, 1.0f, ops, base_path, FusionProgress{});
}

Result<Rgb8Image> fuse_preview(const DecodedImage& base, const std::vector<bridge::OgpReplaceOp>& ops,
                               const std::string& base_path, uint32_t max_long_edge,
                               std::optional<std::pair<float, float>> face_scale, uint64_t faces_done,
                               uint64_t faces_total, const FusionProgress& progress) {
  ScaledBase scaled = scale_stage(base, max_long_edge, face_scale);
  const uint32_t w = scaled.image.width, h = scaled.image.height;
  const uint64_t pixels = uint64_t(w) * h;
  const bool cache_enabled = pixels <= fusion_pixel_limits().all_at_once;
  if (!cache_enabled)
    log::info(kOgpLogTarget, "[ogp] 底图 " + std::to_string(w) + "x" + std::to_string(h) +
                                 "：多人融合不缓存整图融合层，每脸仅保留贴回 ROI 小图，避免内存随人脸数线性爆炸");
  FusionRun run{to_rgb8(scaled.image), scaled.scale_x, scaled.scale_y, ops, base_path, true};
  scaled.image = DecodedImage{};
  run.workers = fusion_workers_for_pixels(pixels);
  log_fusion_parallelism(w, h, run.workers, "fuse_preview");
  run.done = [&](uint64_t k, uint64_t n) {
    progress(double(k) * 0.8 / double(n) + 0.05, faces_message(faces_done + k, faces_total));
  };
  run.times.scale_ms = scaled.cost_ms;
  auto canvas = run_fusion(run);
  if (!canvas) return canvas.error();
  log::info(kOgpLogTarget, "[ogp] fuse_preview ops=" + std::to_string(ops.size()) + " scaled_base=" +
                               std::to_string(w) + "x" + std::to_string(h) +
                               " cache_enabled=" + (cache_enabled ? "true" : "false") +
                               " fusion_workers=" + std::to_string(run.workers));
  log_stages(run.times, ops.size());
  return canvas;
}

Status flush_timeline_ops_export(FusionTimeline& timeline, const DecodedImage& base, const std::string& base_path,
                                 const FusionProgress& progress) {
  if (timeline.pending.empty()) return ok_status();
  const std::vector<bridge::OgpReplaceOp> ops = std::exchange(timeline.pending, {});
  Result<Rgb8Image> fused = make_error("");
  if (timeline.canvas) {
    DecodedImage canvas = DecodedImage::from_rgb8(std::move(*timeline.canvas));
    timeline.canvas.reset();
    fused = fuse_export(std::move(canvas), ops, base_path, progress);
  } else {
    fused = fuse_export(base, ops, base_path, progress);
  }
  if (!fused) return fused.error();
  timeline.canvas = std::move(*fused);
  return ok_status();
}

Status flush_timeline_ops_preview(FusionTimeline& timeline, const DecodedImage& base, const std::string& base_path,
                                  uint32_t max_long_edge, std::optional<std::pair<float, float>> face_scale,
                                  uint64_t faces_total, const FusionProgress& progress) {
  if (timeline.pending.empty()) return ok_status();
  const std::vector<bridge::OgpReplaceOp> ops = std::exchange(timeline.pending, {});
  Result<Rgb8Image> fused = make_error("");
  if (timeline.canvas) {
    const DecodedImage canvas = DecodedImage::from_rgb8(std::move(*timeline.canvas));
    timeline.canvas.reset();
    fused = fuse_preview(canvas, ops, base_path, std::max(canvas.width, canvas.height), face_scale,
                         timeline.faces_done, faces_total, progress);
  } else {
    fused = fuse_preview(base, ops, base_path, max_long_edge, face_scale, timeline.faces_done, faces_total,
                         progress);
  }
  if (!fused) return fused.error();
  timeline.faces_done += ops.size();
  timeline.canvas = std::move(*fused);
  return ok_status();
}

}  // namespace zv::optimal_group_photo
