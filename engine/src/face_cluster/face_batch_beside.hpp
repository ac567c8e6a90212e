#pragma once

// A face batch with other work on the same photos at once: work that takes
// each photo the batch decodes (the pick thumbnails), and work that reads
// the photos itself on threads of its own (the smart-pick analysis, whose
// decode at the DCT's scale is not a reduction of the batch's full one).
//
// The two lines share no queue and neither waits on the other: the batch's
// producers hand over only to its own embedding thread, the lent work runs
// on the producer that decoded the photo, and the side threads take the
// next photo from a counter. A cancelled or failed batch stops the side
// threads from taking further photos; both lines are joined before return.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "face_cluster/face_batch_run.hpp"

namespace zv::face_cluster::service {

struct BesideWork {
  // On the batch's producer, given each photo it decoded (on_decoded).
  std::function<void(const std::string& path, const DecodedImage& photo)> lent;
  // Photo i of the batch's paths, on one of `threads` side threads.
  std::function<void(size_t i)> beside;
  unsigned threads = 1;
  // The side threads once the batch has ended well, when more: the cores
  // and memory the batch held are free then.
  unsigned threads_after_batch = 0;
};

struct BesideRun {
  Result<bridge::ClusterResult> batch = make_error("");
  double batch_seconds = 0, beside_seconds = 0;
  size_t beside_done = 0;  // photos the side threads finished
  std::string beside_error;  // a fault that stopped the side threads
};

BesideRun run_face_batch_beside(const std::vector<std::string>& paths, double similarity_threshold,
                                bool keep_largest_face, const bridge::ProgressSink<bridge::ClusterProgress>& sink,
                                FaceBatchOptions options, const BesideWork& work);

}  // namespace zv::face_cluster::service
