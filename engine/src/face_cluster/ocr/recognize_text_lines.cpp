/*
 * Reads the line images of one photo with the recognition nets of a pipeline. A single image is
 * read on the calling thread by the first net. Several images go into a job queue shared by one
 * worker thread per net, and the answers come back through a second channel tagged with their
 * index. The caller sends all jobs, closes the queue, joins the workers and only then collects the
 * replies into their slots.
 */
#include "face_cluster/ocr/recognize_text_lines.hpp"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "face_cluster/bounded_channel.hpp"

namespace zv::ocr {
namespace {

struct RecJob {
  size_t index = 0;
  Rgb8Image image;
};

struct RecReply {
  size_t index = 0;
  Result<crnn_net::RecognizedLine> line = crnn_net::RecognizedLine{};
};

Error poisoned_error() { return make_error("OCR rec net lock: " + std::string(kPoisonedLockText), kPoisonedNet); }

// One run on a net under its lock. A marked lock answers kPoisonedNet; a
// fault while holding it marks the lock and goes on up.
Result<crnn_net::RecognizedLine> recognize_locked(LockedOcrNet& locked, const Rgb8Image& image) {
  auto guard = locked.mu.lock();
  if (locked.mu.poisoned()) return poisoned_error();
  auto lines = crnn_net::recognize_lines(locked.net, {image});
  if (!lines.ok()) return lines.error();
  // No line from the net is not an error: the crop gets an empty text with score 0, which keeps
  // the results aligned with the boxes.
  if (lines->empty()) return crnn_net::RecognizedLine{"", 0.0f};
  return std::move(lines->back());
}

void rec_worker_loop(const OcrNetPtr& net, face_cluster::BoundedChannel<RecJob>& jobs,
                     face_cluster::ChannelSender<RecReply> replies) {
  // receive() yields nothing once the queue is closed and drained, which is how a worker normally
  // ends. An error in one reply doesn't stop the loop.
  while (auto job = jobs.receive()) {
    RecReply reply{job->index, recognize_locked(*net, job->image)};
    if (!replies.send(std::move(reply))) return;
  }
}

}  // namespace

Result<std::vector<crnn_net::RecognizedLine>> recognize_text_lines(const DetRecPipeline& pipeline,
                                                                   const std::vector<Rgb8Image>& images) {
  if (images.empty()) return std::vector<crnn_net::RecognizedLine>{};
  if (pipeline.rec.empty()) return make_error("OCR missing rec result");
  if (images.size() == 1) {
    auto line = recognize_locked(*pipeline.rec[0], images[0]);
    if (!line.ok()) return line.error();
    return std::vector<crnn_net::RecognizedLine>{std::move(line).value()};
  }

  const size_t n = pipeline.rec.size();
  // Eight jobs per net, at most 64, but never fewer than one per net: 2 nets give 16, 10 give 64
  // and 100 give 100.
  auto jobs = std::make_shared<face_cluster::BoundedChannel<RecJob>>(std::max(std::min(8 * n, size_t(64)), n));
  // Replies are only read after the join, so this channel must never fill up. With a small limit
  // the workers would block in send while the caller waits in join.
  auto reply_channel = std::make_shared<face_cluster::BoundedChannel<RecReply>>(std::numeric_limits<size_t>::max());
  face_cluster::ChannelReceiver<RecReply> replies(reply_channel);
  std::vector<std::thread> workers;
  auto panicked = std::make_shared<std::vector<std::atomic<bool>>>(n);
  // When every worker has gone, a full job queue must not hold the sender.
  auto alive = std::make_shared<std::atomic<size_t>>(n);
  {
    face_cluster::ChannelSender<RecJob> job_sender(jobs);
    for (size_t i = 0; i < n; ++i) {
      face_cluster::ChannelSender<RecReply> sender(reply_channel);
      // The thread owns or shares all it uses and holds no reference to the caller's locals, so it
      // may outlive this call when detached.
      workers.emplace_back([net = pipeline.rec[i], jobs, sender = std::move(sender), panicked, alive, i]() mutable {
        try {
          rec_worker_loop(net, *jobs, std::move(sender));
        } catch (...) {
          (*panicked)[i] = true;
        }
        // fetch_sub returns the value before the decrement, so 1 marks the last worker to leave.
        if (alive->fetch_sub(1) == 1) jobs->drop_receiver();
      });
    }
    for (size_t i = 0; i < images.size(); ++i) {
      if (!job_sender.send(RecJob{i, images[i]})) {
        // A joinable std::thread terminates the program when destroyed, so the workers must be
        // detached before this early return.
        for (auto& w : workers) w.detach();
        return make_error("OCR rec job send: sending on a disconnected channel");
      }
    }
  }  // the job queue closes: the workers drain it and end
  bool worker_panicked = false;
  for (size_t i = 0; i < n; ++i) {
    // The flag is read after the join, when its worker can no longer change it.
    workers[i].join();
    worker_panicked = worker_panicked || (*panicked)[i];
  }
  if (worker_panicked) return make_error("OCR rec worker panicked");

  std::vector<std::optional<crnn_net::RecognizedLine>> slots(images.size());
  for (size_t taken = 0; taken < images.size(); ++taken) {
    auto reply = replies.receive();
    if (!reply) return make_error("OCR rec result channel closed");
    // Replies arrive in order of completion, so with several failures the first to arrive is
    // returned, not the one with the lowest index.
    if (!reply->line.ok()) return reply->line.error();
    if (reply->index < slots.size()) slots[reply->index] = std::move(reply->line).value();
  }
  std::vector<crnn_net::RecognizedLine> lines;
  lines.reserve(slots.size());
  for (auto& s : slots) {
    if (!s) return make_error("OCR missing rec result");
    lines.push_back(std::move(*s));
  }
  return lines;
}

}  // namespace zv::ocr
