/*
 * Takes one photo from its path to a single PreparedFaceImage carrying the hash words, the kept
 * faces and one tensor per face. The steps run in a fixed order: cancellation check, memory
 * permit, decode, saliency mask, conversion to RGB, hash, then detection by tiles or on the whole
 * picture. On the whole-picture path filter_faces thins the detections before chips are cut and
 * rated. Decode and detection failures are written into the message, which is still sent; a
 * cancelled task sends nothing.
 */
#include "face_cluster/face_producer.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "common/parallel/frame_recycler.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/log_privacy.hpp"
#include "face_cluster/phash.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/saliency.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/task_registry.hpp"
#include "face_cluster/tiled_face_stage.hpp"

namespace zv::face_cluster::service {

namespace {

using Clock = std::chrono::steady_clock;

// Adds the elapsed microseconds of its scope to a counter.
class Timed {
 public:
  // Works with a null timing, in which case nothing is added. The clock starts at construction, so
  // the object belongs at the top of the block it measures.
  Timed(PipelineTiming* t, std::atomic<uint64_t> PipelineTiming::*field) : t_(t), field_(field) {}
  ~Timed() {
    // The counters are atomic, so workers sharing one timing record can add without a lock. Scopes
    // shorter than a microsecond add 0.
    if (t_) (t_->*field_) += uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count());
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  PipelineTiming* t_;
  std::atomic<uint64_t> PipelineTiming::*field_;
  Clock::time_point start_ = Clock::now();
};

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

float area(const FaceDetectionCore& f) { return f.box.width * f.box.height; }

}  // namespace

// Needs both a long side above 6000 and a shape wider than about 16:9: 8000 x 4000 has ratio 2 and
// is tiled, 8000 x 6000 with 1.33 is not. The floor of 1 avoids dividing by a zero side.
bool is_tiled(uint32_t width, uint32_t height) {
  const uint32_t long_side = std::max(width, height);
  return long_side > 6000 &&
         float(long_side) / float(std::max<uint32_t>(std::min(width, height), 1)) > 1.7777778f;
}

bool passes_quality(float q, float threshold, float score, float detect_threshold) {
  // The margin above 0.4 lets a threshold of 0.4 that carries rounding noise still count as 0.4.
  return quality_gate(q, threshold, score, detect_threshold <= 0.40001f);
}

// The stages narrow the list in turn, by side length, saliency at the centre, area relative to the
// largest, then the single best face, so each one sees the survivors of those before it.
std::vector<FaceDetectionCore> filter_faces(std::vector<FaceDetectionCore> faces, const FilterInputs& in,
                                            const std::string& path) {
  const size_t detected = faces.size();
  // Measured before anything is removed, because the log line below reports the sizes that were
  // found when no face is left.
  float max_area = 0, max_side = 0;
  for (const auto& f : faces) {
    max_area = std::max(max_area, area(f));
    max_side = std::max(max_side, std::max(f.box.width, f.box.height));
  }
  // The negated comparison also removes a face whose long side comes out as NaN.
  std::erase_if(faces, [](const FaceDetectionCore& f) { return !(std::max(f.box.width, f.box.height) >= kMinFaceSide); });
  if (detected > 0 && faces.empty()) {
    log::debug(kServiceTarget, "人脸被尺寸过滤: " + path + " (原始检测数: " + std::to_string(detected) +
                                   ", 过滤前最大面积: " + fixed(max_area, 0) + "px² 最大边: " + fixed(max_side, 1) +
                                   "px, 需长边≥48px)");
  } else if (detected == 0) {
    log::debug(kServiceTarget, "检测器未检测到人脸: " + path + " (图片尺寸: " + std::to_string(in.width) + "x" +
                                   std::to_string(in.height) + ")");
  }
  if (in.mask && !faces.empty()) {
    const SaliencyMaskView& m = *in.mask;
    std::erase_if(faces, [&](const FaceDetectionCore& f) {
      // Stays 0 when the photo or the mask is empty, so the face then survives only with a
      // threshold of 0 or less.
      float v = 0;
      if (in.width > 0 && in.height > 0 && m.width > 0 && m.height > 0) {
        // Maps the box centre to a mask cell: x = 2000 in a 4000-wide photo lands at column 512 of
        // a 1024-wide mask.
        const double fx = std::floor((f.box.x + 0.5 * f.box.width) / in.width * m.width);
        const double fy = std::floor((f.box.y + 0.5 * f.box.height) / in.height * m.height);
        // Negative and NaN positions become 0. The cap at 4e9 keeps the conversion to uint32_t in
        // range, since converting a larger double is undefined, and the last cell bounds the rest.
        const uint32_t mx = std::min<uint32_t>(fx > 0 ? uint32_t(std::min(fx, 4e9)) : 0, m.width - 1);
        const uint32_t my = std::min<uint32_t>(fy > 0 ? uint32_t(std::min(fy, 4e9)) : 0, m.height - 1);
        v = m.values[size_t(my) * m.width + mx];
      }
      return !(v >= in.saliency_threshold);
    });
    // Sits inside the mask branch, so without a mask small faces are not compared with the
    // largest. With a largest face of 200 x 200 the limit is 4000, and a 60 x 60 face with 3600
    // goes.
    if (in.saliency_on && faces.size() >= 2) {
      float largest = 0;
      for (const auto& f : faces) largest = std::max(largest, area(f));
      const size_t before = faces.size();
      std::erase_if(faces, [&](const FaceDetectionCore& f) { return area(f) < largest / 10; });
      if (faces.size() < before) {
        log::debug(kServiceTarget, "面积差异过滤: " + path + " (过滤了" + std::to_string(before - faces.size()) +
                                       "个小人脸,最大面积:" + fixed(largest, 0) + ",阈值:" + fixed(largest / 10, 0) +
                                       ")");
      }
    }
  }
  if (in.keep_largest_face) {
    if (!faces.empty()) {
      size_t best = 0;
      for (size_t i = 1; i < faces.size(); ++i) {
        // Area weighted by score picks the face; the strict comparison keeps the earlier one on a
        // tie.
        if (area(faces[i]) * faces[i].score > area(faces[best]) * faces[best].score) best = i;
      }
      // The braces copy the winner before the vector's old contents are replaced.
      faces = {faces[best]};
    } else if (in.whole_image_fallback) {
      log::debug(kServiceTarget, "未检测到人脸，使用整张图片: " + path);
      FaceDetectionCore whole;
      whole.box = {0, 0, float(in.width), float(in.height)};
      whole.score = 1.0f;
      faces.push_back(whole);
    }
  }
  return faces;
}

void process_face_image(const FaceProducerContext& ctx, const std::string& path, const FaceSender& sender) {
  // Returns before any permit, counter or message, so whoever waits for results gets none for this
  // photo.
  if (is_task_cancelled(ctx.task_id)) {
    log::debug(kServiceTarget, "任务 #" + std::to_string(ctx.task_id) + " 已被取消，跳过图片: " + path);
    return;
  }
  // Declared before the photo so its frame goes back to the pool before
  // the scope ends: the next photo decodes into pages already there.
  const FrameRecyclingScope recycling;
  // Held until the function returns, so the budget covers the photo through detection and sending,
  // not just during the decode.
  std::optional<preprocess_budget::DecodePermit> permit;
  if (ctx.budget) permit = ctx.budget->acquire(preprocess_budget::estimate_decode_bytes(path));
  // Text notes are reported for single-photo runs only.
  const bool single = ctx.progress && ctx.progress->image_count == 1;
  ImageUnits units(ctx.progress);
  auto note = [&](const char* text) {
    if (single) report_detection_progress(*ctx.progress, ProgressNote{std::string(text), 0, 0});
  };
  PreparedFaceImage message;
  message.path = path;
  note("正在加载合影…");
  // The optional lets the decoded picture be destroyed halfway through the function, while the
  // time spent opening it is measured in its own block.
  std::optional<Result<DecodedImage>> decoded;
  {
    Timed t(ctx.timing, &PipelineTiming::decode_us);
    decoded.emplace(image_utils::open_image(path));
  }
  if (!decoded->ok()) {
    // The error log gets the text with the path taken out; the debug line and the message keep the
    // full text.
    log::error(kServiceTarget, "加载图片失败: " + without_path(decoded->message(), path));
    log::debug(kServiceTarget, "加载图片失败: " + path + " | " + decoded->message());
    message.error = "加载图片失败: " + decoded->message();
    units.add(1000);
  } else {
    units.add(200);
    // The callback must run here, while the decoded pixels are still in place; the conversion
    // below moves them away.
    if (ctx.on_decoded) ctx.on_decoded(path, **decoded);
    // Copied now because later steps need the size after the decoded picture is gone.
    const uint32_t width = (*decoded)->width, height = (*decoded)->height;
    // The saliency mask reads the decoded photo, so it comes first: the RGB
    // pixels then take the decoded bytes instead of a copy beside them, a
    // photo-sized buffer less for each photo in work.
    const bool huge = uint64_t(width) * height > 16'000'000 || std::max(width, height) > 6000;
    std::optional<saliency::GrayF32Image> mask;
    if (huge && ctx.saliency_on) {
      log::debug(kServiceTarget, "跳过显著性检测: " + path + " (" + std::to_string(width) + "x" +
                                     std::to_string(height) + ")");
    } else if (ctx.saliency_on && ctx.saliency_model && ctx.saliency_model->slot) {
      Timed t(ctx.timing, &PipelineTiming::saliency_us);
      auto m = saliency::compute_saliency_mask(*ctx.saliency_model->slot, **decoded);
      if (m.ok()) {
        mask = std::move(*m);
      } else {
        // A failed mask is not a failed photo: mask stays empty and the saliency filter is
        // skipped.
        log::warn(kServiceTarget, "显著性检测失败: " + m.message());
      }
    }
    units.add(130);
    Rgb8Image rgb;
    {
      Timed t(ctx.timing, &PipelineTiming::rgb8_us);
      rgb = to_rgb8(std::move(**decoded));
    }
    decoded.reset();
    {
      Timed t(ctx.timing, &PipelineTiming::phash_us);
      const phash::Hash h = phash::compute_phash(rgb);
      message.phash_words = std::vector<uint64_t>(h.begin(), h.end());
    }
    units.add(120);
    // A tiled photo has a long side above 6000, so it also counted as huge above and has no
    // saliency mask.
    const bool tiled = is_tiled(width, height);
    units.add(100);
    if (tiled && ctx.timing) ++ctx.timing->tiled_images;
    const std::string label = ctx.quality_threshold > 0 ? "正在评估人脸质量" : "正在对齐人脸";
    if (tiled) {
      TileCounter tiles;
      // The stage holds raw pointers to rgb, units, tiles and the models, so all of these must
      // stay alive during the call. Its faces and tensors go straight into the message.
      TiledStageInputs stage;
      stage.image = &rgb;
      stage.path = path;
      stage.detector = ctx.detector.slot.get();
      stage.quality_model = ctx.quality_model.slot.get();
      stage.keep_largest_face = ctx.keep_largest_face;
      stage.quality_threshold = ctx.quality_threshold;
      stage.detect_threshold = ctx.detect_threshold;
      stage.progress = ctx.progress;
      stage.units = &units;
      stage.tiles = &tiles;
      stage.face_label = label;
      stage.timing = ctx.timing;
      auto done = detect_faces_tiled(stage, message.detections, message.face_tensors);
      if (!done.ok()) {
        log::error(kServiceTarget, "检测失败: " + without_path(done.message(), path));
        log::debug(kServiceTarget, "检测失败: " + path + " | " + done.message());
        message.error = "检测失败: " + done.message();
      }
    } else {
      // The empty error is a placeholder that lets the result outlive the timed block; detection
      // overwrites it at once.
      Result<std::vector<FaceDetection>> found = make_error("");
      {
        Timed t(ctx.timing, &PipelineTiming::detect_us);
        found = detection::detect_faces_in_shared_image(*ctx.detector.slot, rgb, width, height, ctx.detect_threshold);
      }
      if (!found.ok()) {
        log::error(kServiceTarget, "检测失败: " + without_path(found.message(), path));
        log::debug(kServiceTarget, "检测失败: " + path + " | " + found.message());
        message.error = "检测失败: " + found.message();
      } else {
        units.add(200);
        std::vector<FaceDetectionCore> faces;
        for (auto& f : *found) faces.push_back({f.box, f.score, std::move(f.landmarks)});
        SaliencyMaskView view;
        // The view borrows the mask's pixels, so mask must outlive filter_faces.
        if (mask) view = {mask->width, mask->height, mask->data.data()};
        FilterInputs in{width,
                        height,
                        mask && !tiled ? &view : nullptr,
                        ctx.saliency_on,
                        ctx.saliency_threshold,
                        ctx.keep_largest_face,
                        ctx.whole_image_fallback};
        faces = filter_faces(std::move(faces), in, path);
        note("正在检测人脸位置…");
        const uint64_t n = faces.size();
        // Spreads 350 units over the faces: 4 faces get 87 each, and above 350 faces each still
        // gets 1. The inner floor avoids dividing by zero when no face is left.
        const uint64_t step = std::max<uint64_t>(1, 350 / std::max<uint64_t>(n, 1));
        for (uint64_t i = 0; i < n; ++i) {
          FaceDetectionCore& face = faces[i];
          {
            Timed t(ctx.timing, &PipelineTiming::crop_quality_us);
            std::optional<face_align::FivePoints> five;
            // With key points the chip is aligned to the template; without them it is the
            // stretched box.
            if (face.landmarks) five = five_points(*face.landmarks);
            auto chip = image_rgb8_f32::face_chip_f32(rgb, face.box, five);
            bool keep = chip.ok();
            // The quality model is touched only with a threshold above 0, so its slot must be
            // loaded in that case.
            if (keep && ctx.quality_threshold > 0) {
              auto q = quality::assess_face_quality(*ctx.quality_model.slot, quality::drop_alpha(*chip));
              if (!q.ok()) {
                log::warn(kServiceTarget, "质量评估失败: " + q.message() + ", 跳过此人脸");
                keep = false;
              } else if (!passes_quality(*q, ctx.quality_threshold, face.score, ctx.detect_threshold)) {
                log::debug(kServiceTarget, "过滤低质量人脸: " + path + " (质量分: " + fixed(*q, 3) +
                                               ", 阈值: " + fixed(ctx.quality_threshold, 2) +
                                               ", conf: " + fixed(face.score, 3) + ")");
                keep = false;
              }
            }
            if (keep) {
              // Tensor and detection are pushed together, so the same index in both lists means
              // the same face.
              message.face_tensors.push_back(recognition::chips_to_batch(*chip));
              message.detections.push_back(std::move(face));
            }
          }
          // Rejected faces count too, so the progress text reaches n of n.
          units.add(step, ProgressNote{label + " " + std::to_string(i + 1) + "/" + std::to_string(n), i + 1, n});
        }
      }
    }
    // The chips are cut: the frame is free for the next photo's decode.
    recycle_frame_bytes(std::move(rgb.data));
  }
  // message.error has to be read before the send below moves the message away.
  if (ctx.timing) ++(message.error ? ctx.timing->images_failed : ctx.timing->images_succeeded);
  units.complete();
  sender.send(std::move(message));
  if (ctx.images_sent) ++*ctx.images_sent;
  if (ctx.progress) report_detection_progress(*ctx.progress);
}

}  // namespace zv::face_cluster::service
