/*
 * Turns the unit counters into a progress item and posts it when the text, the step or the
 * fraction has moved. Producer work enters through ImageUnits::add, which raises the shared atomic
 * counter and then reports; embedding units are only read here.
 */
#include "face_cluster/detection_progress.hpp"

#include <algorithm>

namespace zv::face_cluster::service {

namespace {

struct Counts {
  uint64_t current = 0, total = 0;
};

// An image counts as done after 2000 units, 1000 of each kind, and the number shown is the one in
// progress. With 3 images, 2500 units give 2 / 3 and 6000 give 3 / 3. Zero images show as 1 / 1.
Counts counts(uint64_t done_i, uint64_t done_e, uint64_t image_count) {
  const uint64_t sum = done_i > UINT64_MAX - done_e ? UINT64_MAX : done_i + done_e;
  const uint64_t completed = sum / 2000;
  const uint64_t images = std::max<uint64_t>(image_count, 1);
  return {completed >= images ? images : std::min(completed + 1, images), images};
}

}  // namespace

// embed_units_total copies image_units_total, so the latter must stay declared first in the class.
DetectionProgress::DetectionProgress(std::function<void(const bridge::ClusterProgress&)> post_fn, uint64_t n)
    : image_units_total(n > UINT64_MAX / 1000 ? UINT64_MAX : n * 1000),
      embed_units_total(image_units_total),
      image_count(n),
      post(std::move(post_fn)) {}

std::string default_progress_message(uint64_t done_i, uint64_t done_e, uint64_t image_count,
                                     const TileCounter& tiles) {
  const Counts c = counts(done_i, done_e, image_count);
  std::string text = "正在处理 " + std::to_string(c.current) + " / " + std::to_string(c.total) + " 张";
  if (tiles.active && tiles.total > 1) {
    text += "，" + std::to_string(tiles.done) + " / " + std::to_string(tiles.total) + " 分块";
  }
  return text;
}

bridge::ClusterProgress detection_progress_item(const DetectionProgress& p, const ProgressNote& note,
                                                const TileCounter& tiles) {
  const uint64_t done_i = p.image_units, done_e = p.embed_units;
  const Counts c = counts(done_i, done_e, p.image_count);
  bridge::ClusterProgress item;
  item.stage = "detecting";
  item.current = c.current;
  item.total = c.total;
  // A message with step_count 0 keeps the image counts; from 2 steps on, the step index and count
  // replace them.
  if (!note.message || note.step_count == 1) {
    item.message = default_progress_message(done_i, done_e, p.image_count, tiles);
  } else {
    item.message = *note.message;
    if (note.step_count >= 2) {
      item.current = std::min(note.step_index, note.step_count);
      item.total = note.step_count;
    }
  }
  // With all producer units done and no embedding yet, the fraction is 0.85 * 0.55 = 0.4675.
  const double fi = std::min(double(done_i) / double(std::max<uint64_t>(p.image_units_total, 1)), 1.0);
  const double fe = std::min(double(done_e) / double(std::max<uint64_t>(p.embed_units_total, 1)), 1.0);
  item.fraction = 0.85 * (0.55 * fi + 0.45 * fe);
  return item;
}

void report_detection_progress(DetectionProgress& p, const ProgressNote& note, const TileCounter& tiles) {
  // Read, gate and post under one lock: workers racing here would otherwise
  // post an older reading after a newer one and move the bar backwards.
  std::lock_guard<std::mutex> l(p.gate);
  const bridge::ClusterProgress item = detection_progress_item(p, note, tiles);
  const bool stepped = note.step_count > 0 &&
                       (note.step_index != p.last_step_index || note.step_count != p.last_step_count);
  if (item.message == p.last_message && !stepped && !(item.fraction > p.last_fraction + 0.00005)) return;
  p.last_message = item.message;
  p.last_fraction = item.fraction;
  p.last_step_index = note.step_index;
  p.last_step_count = note.step_count;
  // Runs with the gate held, so the callback must not report on the same object again: std::mutex
  // is not recursive.
  if (p.post) p.post(item);
}

// Only the part that still fits is added: 990 plus 20 adds 10. Once 1000 is reached, further notes
// are not reported either. units_ is a plain integer, so an ImageUnits belongs to one thread at a
// time.
void ImageUnits::add(uint64_t units, const ProgressNote& note, const TileCounter& tiles) {
  if (units_ >= 1000) return;
  const uint64_t added = std::min(units, 1000 - units_);
  units_ += added;
  if (p_ == nullptr) return;
  p_->image_units += added;
  report_detection_progress(*p_, note, tiles);
}

// Tops up a started image, for example 600 by 400; one with no units yet is left alone.
void ImageUnits::complete() {
  if (units_ > 0 && units_ < 1000) add(1000 - units_);
}

}  // namespace zv::face_cluster::service
