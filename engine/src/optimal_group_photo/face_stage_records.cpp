/*
 * Holds the helpers for a photo's face stages: the shared eye warning, progress text and fraction,
 * timing, and the closing of a face. Stage threads share one state object, so the warning is
 * guarded by a mutex and the face count is atomic.
 */
#include "optimal_group_photo/face_stage_records.hpp"

#include <algorithm>

#include "common/log/log.hpp"

namespace zv::optimal_group_photo {

void PhotoStageShared::warn_eyes_once(const std::string& text) {
  std::lock_guard<std::mutex> l(eye_warning_mu_);
  if (!eye_warning_) eye_warning_ = text;
}

std::optional<std::string> PhotoStageShared::eye_warning() const {
  std::lock_guard<std::mutex> l(eye_warning_mu_);
  return eye_warning_;
}

std::string face_count_label(uint64_t done, uint64_t total) {
  const size_t width = std::to_string(total).size();
  const auto padded = [&](uint64_t v) {
    std::string s = std::to_string(v);
    // The comparison avoids unsigned wrap-around when a count has more digits than the total. With
    // 3 of 12, the 3 gets one blank in front.
    return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
  };
  return "已处理" + padded(done) + "/" + padded(total) + "张人脸";
}

double faces_fraction(const ProgressRange& range, uint64_t done, uint64_t n) {
  double f = range.base + range.detect_span;
  if (n > 0) f += double(done) / double(n) * range.faces_span;
  return std::min(0.99, std::max(0.0, 0.99 * f));
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void log_skipped_face(FaceIndex index) {
  ZV_LOG_DEBUG(kImportTarget, "[ogp 导入] 跳过人脸 face#" + std::to_string(index));
}

void finish_face(PhotoStageShared& shared, const ChannelSender<FaceOutcome>& outcomes, FaceOutcome outcome,
                 const ChannelSender<Permit>* permit) {
  // fetch_add returns the old count, so adding 1 gives each finishing face its own number, though
  // reports from different threads may arrive out of order.
  const uint32_t d = shared.faces_done.fetch_add(1) + 1;
  if (shared.reporter)
    shared.reporter("faces", face_count_label(d, shared.face_count), faces_fraction(shared.range, d, shared.face_count));
  // The permit goes back first, so handing over the outcome does not hold it up.
  if (permit) permit->send(Permit{});
  outcomes.send(std::move(outcome));
}

}  // namespace zv::optimal_group_photo
