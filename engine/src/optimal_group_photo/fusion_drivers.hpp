#pragma once

// The fusion drivers: one photo and its replace operations made into one
// fused picture, at preview size with the layer cache or at full size
// without it, with layers built all at once, two at a time or one after the
// other by the pixel count; and the fusion timeline, whose flushes fuse the
// replace operations collected since the last AI patch onto its canvas.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fusion_layers.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr const char* kFusionPoolText = "ogp fusion thread pool: ";

// Where a driver's progress goes: the operation decides the stage and total
// (a preview batch or an export batch post); the driver only chooses the
// fraction and the message. An empty function posts nothing.
struct FusionProgress {
  std::function<void(double fraction, std::string_view message)> post;
  void operator()(double fraction, std::string_view message) const {
    if (post) post(fraction, message);
  }
};

// 0 all at once, 2 two threads, 1 one after the other (fusion_pixel_limits).
uint32_t fusion_workers_for_pixels(uint64_t pixels);
void log_fusion_parallelism(uint32_t width, uint32_t height, uint32_t fusion_workers, std::string_view tag);

// Called with k (layers finished so far) and N after each finished layer,
// serialised, k taken before the lock.
using LayerDone = std::function<void(uint64_t k, uint64_t total)>;

// Called with the operation's index as each layer is built, while its donor
// photo is still decoded, from the thread that built it; an error fails the call.
using LayerBuilt = std::function<Status(std::size_t op, const FusionLayer& layer, SharedDonor& donor)>;

// fusion_workers 0: the process-wide data-parallel pool; 2: a two-thread
// pool made for the call; 1: one after the other on the calling thread.
// Layers are built donor by donor (each donor photo decoded once) and come
// back in the order of `ops`; on a failure the first kept error, no layer,
// and no operation started after it.
// Errors: a layer's, on_built's, "ogp fusion thread pool: " + the cause.
Result<std::vector<FusionLayer>> build_layers_parallel(const std::vector<bridge::OgpReplaceOp>& ops,
                                                       const LayerBase& base, bool use_cache, uint32_t fusion_workers,
                                                       const LayerDone& done, const LayerBuilt& on_built = {});

// The photo at full size (base: its pixels or a timeline canvas; base_path:
// the file the faces refer to). Progress k × 0.85 ÷ N + 0.02 per layer,
// then 0.91, empty messages. Errors: the size probe's, a layer's, the pool's.
// A step with expression edits is laid in its order on a copy of the base:
// its other replacements built first, each edit at its turn, every layer let
// go once laid; the edits keep nothing in the expression caches.
Result<Rgb8Image> fuse_export(const DecodedImage& base, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path, const FusionProgress& progress);
// The same on a base the caller gives up: an RGB8 base becomes the working
// base without a copy, which keeps a full-size export one frame smaller.
Result<Rgb8Image> fuse_export(DecodedImage&& base, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path, const FusionProgress& progress);

// A region cut from the photo at its own resolution, the faces of `ops`
// already moved into region pixels (face factors 1). Errors: a layer's, the pool's.
Result<Rgb8Image> fuse_region(Rgb8Image region, const std::vector<bridge::OgpReplaceOp>& ops,
                              const std::string& base_path);

// At most max_long_edge long unless face_scale is given (then base is
// already at preview size). Progress k × 0.8 ÷ N + 0.05 with
// "正在处理第<faces_done + k>/<faces_total>个人脸". Errors: a layer's, the pool's.
Result<Rgb8Image> fuse_preview(const DecodedImage& base, const std::vector<bridge::OgpReplaceOp>& ops,
                               const std::string& base_path, uint32_t max_long_edge,
                               std::optional<std::pair<float, float>> face_scale, uint64_t faces_done,
                               uint64_t faces_total, const FusionProgress& progress);

// The state of one timeline walk, local to its operation.
struct FusionTimeline {
  std::optional<Rgb8Image> canvas;
  std::vector<bridge::OgpReplaceOp> pending;
  uint64_t faces_done = 0;  // preview side
};

// Empty pending: nothing. Otherwise pending is fused onto the canvas (or the
// base when there is none yet) and the result becomes the canvas; on failure
// the timeline is left without canvas. Pending is emptied either way.
Status flush_timeline_ops_export(FusionTimeline& timeline, const DecodedImage& base, const std::string& base_path,
                                 const FusionProgress& progress);
Status flush_timeline_ops_preview(FusionTimeline& timeline, const DecodedImage& base, const std::string& base_path,
                                  uint32_t max_long_edge, std::optional<std::pair<float, float>> face_scale,
                                  uint64_t faces_total, const FusionProgress& progress);

}  // namespace zv::optimal_group_photo
