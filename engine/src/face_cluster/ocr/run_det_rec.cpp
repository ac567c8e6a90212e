/*
 * Reads the text of one photo, from the file to the filtered lines. ocr_detect_image decodes and
 * shrinks the photo, then picks a pipeline of the loaded lane in turn, or the shared fallback
 * engine when there is no lane. Either way the image is padded, boxes are detected, crops are cut
 * out and recognised, and texts and box scores are joined by index. On a lane each stage is
 * retried through the provider fallback, and a net with a marked lock leads to a rebuild and one
 * more attempt.
 */
#include "face_cluster/ocr/run_det_rec.hpp"

#include <algorithm>

#include "common/image/image_decode.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/log/log.hpp"
#include "face_cluster/ocr/recognize_text_lines.hpp"
#include "ocr_lite/crnn_net.hpp"
#include "ocr_lite/db_net.hpp"
#include "ocr_lite/ocr_utils.hpp"
#include "face_cluster/ocr/ocr_log.hpp"

namespace zv::ocr {
namespace {

namespace detail = model_registry::detail;

std::vector<std::vector<ocr_utils::BoxPoint>> corners_of(const std::vector<db_net::DetTextBox>& boxes) {
  std::vector<std::vector<ocr_utils::BoxPoint>> out;
  out.reserve(boxes.size());
  for (const auto& b : boxes) out.emplace_back(b.points.begin(), b.points.end());
  return out;
}

// Line i belongs to box i, which holds only while the crops keep the order of the boxes. If the
// counts differ, the surplus is left out.
std::vector<OcrTextLine> join(const std::vector<crnn_net::RecognizedLine>& lines,
                              const std::vector<db_net::DetTextBox>& boxes) {
  std::vector<OcrTextLine> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size() && i < boxes.size(); ++i) {
    out.push_back({lines[i].text, lines[i].text_score, boxes[i].score});
  }
  return out;
}

Result<std::vector<db_net::DetTextBox>> detect_locked(LockedOcrNet& det, const Rgb8Image& padded,
                                                      const db_net::DetScale& scale) {
  auto guard = det.mu.lock();
  if (det.mu.poisoned()) return make_error("OCR det net lock: " + std::string(kPoisonedLockText), kPoisonedNet);
  return db_net::detect_text_boxes(det.net, padded, scale);
}

// Runs a stage until it succeeds or the provider fallback gives up; a fault
// inside it counts as the stage's failure. A marked lock is no provider
// matter: it goes straight back to the caller.
template <typename Stage>
auto run_stage(detail::FallbackState& state, Stage&& stage) -> decltype(stage()) {
  // on_failure either returns the final error, which ends the loop, or nothing, which means the
  // stage should run again.
  for (;;) {
    decltype(stage()) result = make_error("");
    try {
      result = stage();
    } catch (...) {
      result = detail::caught_fault(std::current_exception());
    }
    // This check must come before on_failure, or a marked lock would be treated as a provider
    // failure and the caller would never see the code it rebuilds on.
    if (result.ok() || result.error().code == kPoisonedNet) return result;
    if (auto final_error = detail::on_failure("ocr", state, result.error())) return *final_error;
  }
}

// Compares addresses, so it tells whether this very pipeline is still the loaded one.
bool lane_holds(const std::optional<std::vector<std::shared_ptr<DetRecPipeline>>>& lane,
                const DetRecPipeline* pipeline) {
  return lane && std::any_of(lane->begin(), lane->end(), [&](const auto& p) { return p.get() == pipeline; });
}

}  // namespace

Result<std::vector<OcrTextLine>> run_det_rec(const Rgb8Image& image, const DetRecPipeline& pipeline) {
  const Rgb8Image padded = ocr_utils::pad_image(image);
  const db_net::DetScale scale = detection_scale(image.width, image.height, padded.width, padded.height);
  detail::FallbackState det_state = detail::start_state("ocr");
  auto boxes = run_stage(det_state, [&] { return detect_locked(*pipeline.det, padded, scale); });
  if (!boxes.ok()) return boxes.error();

  auto crops = ocr_utils::crop_box_images(padded, corners_of(*boxes));
  if (!crops.ok()) return crops.error();
  if (crops->empty()) {
    // A photo without text is a full success for detection; the recognition stage is not started
    // at all.
    detail::on_success("ocr", det_state);
    return std::vector<OcrTextLine>{};
  }
  // Recognition gets a state of its own, so a failure during detection doesn't use up its
  // fallback.
  detail::FallbackState rec_state = detail::start_state("ocr");
  auto lines = run_stage(rec_state, [&] { return recognize_text_lines(pipeline, *crops); });
  if (!lines.ok()) return lines.error();
  detail::on_success("ocr", rec_state);
  // Detection is reported as successful only after recognition has succeeded too; a failed
  // recognition returns before either report.
  detail::on_success("ocr", det_state);
  return join(*lines, *boxes);
}

// Uses the engine's nets directly, without stage retries or lock checks. Exceptions pass through
// to the caller, which catches them.
Result<std::vector<OcrTextLine>> run_ocr_lite(const Rgb8Image& image, OcrLite& engine) {
  const Rgb8Image padded = ocr_utils::pad_image(image);
  const db_net::DetScale scale = detection_scale(image.width, image.height, padded.width, padded.height);
  auto boxes = db_net::detect_text_boxes(engine.det, padded, scale);
  if (!boxes.ok()) return boxes.error();
  auto crops = ocr_utils::crop_box_images(padded, corners_of(*boxes));
  if (!crops.ok()) return crops.error();
  auto lines = crnn_net::recognize_lines(engine.rec, *crops);
  if (!lines.ok()) return lines.error();
  return join(*lines, *boxes);
}

// The lane must not be empty, because the index is taken modulo its size. The caller's lane keeps
// the old pipeline alive during a rebuild, so the reference stays valid.
Result<std::vector<OcrTextLine>> run_on_lane(const Rgb8Image& image, bool fast,
                                            const std::vector<std::shared_ptr<DetRecPipeline>>& lane,
                                            size_t index) {
  const auto& pipeline = lane[index % lane.size()];
  auto lines = run_det_rec(image, *pipeline);
  if (lines.ok() || lines.error().code != kPoisonedNet) return lines;

  // An earlier call failed inside a net and left its lock marked: build the
  // lanes anew rather than failing every later call until restart.
  log::error(kLogTarget, "互斥锁已中毒，继续恢复: OCR det/rec 管线");
  {
    auto reload = model_registry::ep_reload_lock("ocr");
    auto guard = reload->lock();
    // Several calls may meet the same marked net. The first to get the reload lock rebuilds; the
    // later ones no longer find their pipeline in the lane and skip straight to the new one.
    if (lane_holds(model_registry::ocr_engines(fast), pipeline.get())) {
      if (Status rebuilt = model_registry::rebuild_session("ocr"); !rebuilt.ok()) return rebuilt.error();
    }
  }
  auto fresh = model_registry::ocr_engines(fast);
  if (!fresh || fresh->empty()) return lines.error();
  // The new lane may have another size, so the index is reduced again. This second result is
  // final, even if it is another marked lock.
  return run_det_rec(image, *(*fresh)[index % fresh->size()]);
}

Result<std::vector<std::string>> ocr_detect_image(const std::string& path, bool fast) {
  auto decoded = image_utils::open_image(path);
  if (!decoded.ok()) return decoded.error();
  const Rgb8Image image = limit_ocr_image_size(to_rgb8(*decoded));
  decoded = make_error("");  // the decoded pixels are not needed any more

  auto lane = model_registry::ocr_engines(fast);
  Result<std::vector<OcrTextLine>> lines = make_error("");
  if (lane && !lane->empty()) {
    // The atomic counter gives each call its own turn: with three pipelines, turns 0, 1, 2, 3 go
    // to pipelines 0, 1, 2, 0.
    const uint64_t turn = model_registry::ocr_round_robin(fast).fetch_add(1);
    lines = run_on_lane(image, fast, *lane, size_t(turn % lane->size()));
  } else {
    auto engine = model_registry::get_or_load_ocr_lite(fast);
    if (!engine.ok()) return engine.error();
    // There is one engine for all callers, so reads on it run one after another. The lock is held
    // until the run has ended.
    std::lock_guard<std::mutex> lock((*engine)->mu);
    try {
      lines = run_ocr_lite(image, *(*engine)->engine);
    } catch (...) {
      lines = detail::caught_fault(std::current_exception());
    }
  }
  // Only the message is carried on; the error code, kPoisonedNet included, ends here.
  if (!lines.ok()) return make_error("OCR detect: " + lines.message());
  return filter_text_boxes(std::move(lines).value(), path);
}

}  // namespace zv::ocr
