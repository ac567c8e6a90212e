#pragma once

// The fusion timeline replayed onto a photo: consecutive face-replacement
// steps collected and fused in one go at every AI patch, patch, other step
// and at the end; AI patches pasted in between. Operation 70 renders the
// preview (packed into the preview slot), 69 the full-size picture (packed
// into the export slot) and 68 writes the finished JPEG.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr const char* kPreviewErrorMarker = "__zv_ogp_preview_error__\n";
inline constexpr const char* kExportErrorMarker = "__zv_ogp_export_error__\n";

// Kinds of a timeline step.
inline constexpr int32_t kReplaceStep = 0;
inline constexpr int32_t kPatchStep = 1;

enum class TimelineBase { Preview, FullSize };

// The walk over the steps. `progress` receives the walk's own posts and the
// fusers'. Errors: "timeline is empty", the decoder's, a flush's, the size
// probe's at an AI step, a patch's, "timeline produced no output". A patch
// file that is missing, unreadable or refused is skipped with a warning.
Result<Rgb8Image> walk_fusion_timeline(const std::string& base_path,
                                       const std::vector<bridge::OgpFusionComposeStep>& steps, TimelineBase base,
                                       const FusionProgress& progress);

// The marker, then the error's top-level text.
bridge::Bytes batch_error_bytes(const char* marker, const Error& error);

// Leaves an export's outcome for operation 121: "ok", or the export marker
// and the error's top-level text.
void store_export_outcome(const Status& outcome);

// Operations 70, 69 and 68.
Status compose_fusion_timeline_preview(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                       bridge::ProgressSink<bridge::ClusterProgress> sink);
Status compose_fusion_timeline_export(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                      bridge::ProgressSink<bridge::ClusterProgress> sink);
Status compose_fusion_timeline_export_to_jpeg(std::string base_path, std::vector<bridge::OgpFusionComposeStep> steps,
                                              std::string output_path, uint32_t max_long_edge, uint32_t quality,
                                              bridge::ProgressSink<bridge::ClusterProgress> sink);

}  // namespace zv::optimal_group_photo
