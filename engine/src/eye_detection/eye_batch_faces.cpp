/*
 * Judges closed eyes face by face over a batch of photos, the threads that call work() sharing one
 * list of items. The first worker to reach a photo decodes it while others wait, then each cuts
 * one face and runs the models on the cut. The pixels are dropped once the last face is cut, and
 * the last face finished writes the photo's output. One mutex guards the photos' stages, counts
 * and errors, and one condition variable announces changes of stage and turn.
 */
#include "eye_detection/eye_batch_faces.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/image/image_decode.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "common/log/log.hpp"
#include "common/system/decode_budget.hpp"
#include "common/system/panic_text.hpp"
#include "eye_detection/eye_progress.hpp"

namespace zv::eye_detection {

namespace {

// Call it only inside a catch handler, where std::current_exception() holds the fault.
std::string eye_batch_fault_text() {
  return "闭眼检测异常: " + system::panic_payload_text(std::current_exception());
}

bridge::OgpEyeBatchOutput failed_eye_batch_photo(const std::string& path, const std::string& error) {
  log::warn(kEyeServiceTarget, "[ogp] eye batch 单张失败 " + path + ": " + error);
  bridge::OgpEyeBatchOutput out;
  out.path = path;
  out.error = error;
  return out;
}

bridge::OgpEyeBatchOutput judged_eye_batch_photo(const std::string& path, bridge::EyeStateWithFaceMinOpenResult r) {
  bridge::OgpEyeBatchOutput out;
  out.path = path;
  out.eyeState = std::move(r.eyeState);
  out.faceMinEyeOpen = std::move(r.faceMinEyeOpen);
  out.faceClosedEyes = std::move(r.faceClosedEyes);
  return out;
}

}  // namespace

// Lays out the items in photo order. Face counts of 2, 0 and 1 give the items (0, 0), (0, 1), (1,
// kNoFace), (2, 0), and tickets 0 and 1 to photos 0 and 2. A photo without boxes gets no ticket:
// it never opens, so the turn in open() would stop at it.
EyeBatchFaces::EyeBatchFaces(const std::vector<bridge::OgpEyeBatchInput>& inputs, const bridge::StreamSink& sink,
                             float threshold)
    : inputs_(inputs), sink_(sink), threshold_(threshold), total_(inputs.size()), outputs_(inputs.size()),
      photos_(inputs.size()) {
  size_t ticket = 0;
  for (size_t p = 0; p < inputs.size(); ++p) {
    const size_t n = inputs[p].faceBoxes.size();
    if (n == 0) {
      items_.push_back({p, kNoFace});
      continue;
    }
    photos_[p].ticket = ticket++;
    photos_[p].faces.resize(n);
    for (size_t f = 0; f < n; ++f) items_.push_back({p, f});
  }
}

void EyeBatchFaces::work() {
  for (;;) {
    // Each index goes to one worker; the counter runs past the end as each worker makes a last,
    // empty draw.
    const size_t k = next_item_.fetch_add(1);
    if (k >= items_.size()) return;
    judge_item(items_[k]);
  }
}

void EyeBatchFaces::judge_item(const Item& item) {
  const size_t p = item.photo;
  if (item.face == kNoFace) {
    probe_boxless(p);
    return;
  }
  FaceEyeState state;
  if (wait_open(p)) {
    // The photo stays open until this face is counted as cut.
    const Photo& photo = photos_[p];
    std::optional<BoxTile> cut;
    std::optional<std::string> fault;
    try {
      cut = cut_box_tile(photo.pixels, inputs_[p].faceBoxes[item.face], item.face);
    } catch (...) {
      fault = eye_batch_fault_text();
    }
    // Counted even when the cut threw, or the photo would stay open for good. The pixels may be
    // gone from here on, so the tile must not refer to them.
    face_cut(p);
    try {
      if (cut) state = judge_box_tile(*cut, photo.width, photo.height, photo.models, threshold_);
    } catch (...) {
      fault = eye_batch_fault_text();
    }
    if (fault) {
      // The photo keeps its first fault, stored before face_finished() so that the last face to
      // finish sees it.
      std::lock_guard lock(mu_);
      if (!photos_[p].error) photos_[p].error = std::move(fault);
    }
  }
  // Reached also when the photo failed to open, since its output is written only once all its
  // faces are counted.
  face_finished(p, item.face, std::move(state));
}

void EyeBatchFaces::probe_boxless(size_t p) {
  post_started();
  auto r = detect_eye_state_for_faces(inputs_[p].path, {}, nullptr, threshold_);
  outputs_[p] = r ? judged_eye_batch_photo(inputs_[p].path, std::move(*r))
                  : failed_eye_batch_photo(inputs_[p].path, r.message());
  post_finished();
}

bool EyeBatchFaces::wait_open(size_t p) {
  std::unique_lock lock(mu_);
  Photo& photo = photos_[p];
  if (photo.stage == Stage::Waiting) {
    open(p, lock);
  } else {
    changed_.wait(lock, [&] { return photo.stage != Stage::Opening; });
  }
  // Closed means a failed opening here: a photo that opened closes only after its last face is
  // cut, and this face is not cut yet.
  return photo.stage == Stage::Open;
}

// Enters and returns with the lock held, but decodes without it so that other workers can cut and
// finish faces meanwhile. Faults while decoding are caught, because a stage left at Opening would
// keep the photo's other workers waiting.
void EyeBatchFaces::open(size_t p, std::unique_lock<std::mutex>& lock) {
  Photo& photo = photos_[p];
  photo.stage = Stage::Opening;
  // Every earlier photo has had a face taken, so its opener is at work and
  // the open ones close once their faces are cut: this wait always ends.
  changed_.wait(lock, [&] { return next_ticket_ == photo.ticket && open_count_ < kOpenPhotos; });
  ++next_ticket_;
  ++open_count_;
  lock.unlock();
  changed_.notify_all();

  const std::string& path = inputs_[p].path;
  Rgb8Image pixels;
  EyeStateModels models;
  uint64_t reserved = 0;
  std::optional<std::string> error;
  try {
    post_started();
    if (auto size = image_utils::image_dimensions(path)) {
      // Reserved before decoding at three bytes a pixel: 6000 x 4000 takes 72,000,000. The cast
      // comes first so that the product is formed in 64 bits.
      reserved = decode_budget::acquire(uint64_t(size->first) * size->second * 3);
    }
    auto decoded = open_photo_rgb(path);
    if (!decoded) {
      error = decoded.message();
    } else if (auto found = eye_state_models(); !found) {
      error = found.message();
    } else {
      pixels = std::move(*decoded);
      models = std::move(*found);
    }
  } catch (...) {
    error = eye_batch_fault_text();
  }

  lock.lock();
  if (error) {
    photo.error = std::move(error);
    photo.stage = Stage::Closed;
    --open_count_;
    decode_budget::release(reserved);
  } else {
    photo.width = pixels.width;
    photo.height = pixels.height;
    photo.pixels = std::move(pixels);
    photo.models = std::move(models);
    photo.reserved = reserved;
    photo.stage = Stage::Open;
  }
  changed_.notify_all();
}

void EyeBatchFaces::face_cut(size_t p) {
  // Declared outside the lock's scope, so the pixel buffer is freed after the mutex is released.
  Rgb8Image dropped;
  {
    std::lock_guard lock(mu_);
    Photo& photo = photos_[p];
    if (++photo.cut < photo.faces.size()) return;
    dropped = std::move(photo.pixels);
    photo.pixels = {};
    photo.stage = Stage::Closed;
    --open_count_;
    decode_budget::release(std::exchange(photo.reserved, 0));
  }
  changed_.notify_all();
}

void EyeBatchFaces::face_finished(size_t p, size_t f, FaceEyeState state) {
  {
    std::lock_guard lock(mu_);
    Photo& photo = photos_[p];
    // Stored by face index, so outcomes are added below in box order whichever worker ends first.
    photo.faces[f] = std::move(state);
    if (++photo.finished < photo.faces.size()) return;
    const std::string& path = inputs_[p].path;
    // A fault in one face fails the whole photo; the results of its other faces are discarded.
    if (photo.error) {
      outputs_[p] = failed_eye_batch_photo(path, *photo.error);
    } else {
      bridge::EyeStateWithFaceMinOpenResult r;
      for (FaceEyeState& face : photo.faces) add_box_outcome(r, std::move(face));
      r.eyeState.faceCount = int32_t(photo.faces.size());
      r.eyeState.imageWidth = photo.width;
      r.eyeState.imageHeight = photo.height;
      outputs_[p] = judged_eye_batch_photo(path, std::move(r));
    }
    photo.faces = {};
  }
  post_finished();
}

void EyeBatchFaces::post_started() {
  const uint64_t number = started_.fetch_add(1) + 1;
  progress::post_ogp_eye_batch_progress(
      sink_, total_, done_.load(),
      "正在检测第 " + format_progress_counter(std::min(number, total_), total_) + " 张照片是否闭眼");
}

void EyeBatchFaces::post_finished() {
  const uint64_t done = done_.fetch_add(1) + 1;
  progress::post_ogp_eye_batch_progress(sink_, total_, done,
                                        "已完成 " + format_progress_counter(done, total_) + " 张闭眼检测");
}

}  // namespace zv::eye_detection
