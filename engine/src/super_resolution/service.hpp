#pragma once

// The bridge operations of super-resolution: a photo file enlarged two or
// four times into a PNG or JPEG file, with progress and the outcome left in
// a slot for the application to take (116, 123), or returned at once (115).

#include <cstdint>
#include <string>

#include "bridge/bridge_records.hpp"
#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "super_resolution/resolution.hpp"

namespace zv::super_resolution {

inline constexpr const char* kCompletedText = "Super resolution completed";
inline constexpr const char* kErrorMarker = "__zv_super_resolution_error__";
inline constexpr const char* kModelMissingText = "超分模型未加载";
inline constexpr const char* kNoResultText = "no super resolution result available";

// The enlargement both operations share; `progress` may be empty.
Result<std::string> super_resolve_to_file(const std::string& input_path, const std::string& output_path,
                                          uint32_t scale, uint32_t quality, const SrProgress& progress);

// Operation 115.
Result<std::string> super_resolve_image(const std::string& input_path, const std::string& output_path,
                                        uint32_t scale, uint32_t quality);
// Operation 116: the outcome goes to the slot, the marker and a newline
// before an error's message.
Status super_resolve_image_with_progress(const std::string& input_path, const std::string& output_path,
                                         uint32_t scale, uint32_t quality,
                                         bridge::ProgressSink<bridge::ClusterProgress> sink);
// Operation 123: moves the slot's text out.
Result<std::string> take_super_resolve_image_result();

}  // namespace zv::super_resolution
