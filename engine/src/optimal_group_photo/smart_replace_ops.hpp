#pragma once

// Operations 85, 89, 80 and 71: one target face of a group photo replaced
// by a donor's face through the smart replacement, outside the fusion
// layers: 85 on the photo reduced to a working size, 89 on pixels passed in
// (returned packed), 80 and 71 at full size into a file.

#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// The base of operation 85: the longer side at most max(longer, 6000) / 2
// (halves rounded away from zero), `scale` the factor applied (1 when kept).
struct SmartReplaceWorkingSize {
  uint32_t width = 0, height = 0;
  float scale = 1.0f;
};
SmartReplaceWorkingSize smart_replace_working_size(uint32_t width, uint32_t height);

// Errors: the decoders' (base first), the smart replacement's.
Result<bridge::Bytes> prepare_smart_replace_crop(std::string base_path, std::string donor_path,
                                                 bridge::FaceDetection target_face, bridge::FaceDetection donor_face);

// base_rgba: width × height RGBA without header (bytes past them ignored,
// alpha ignored). Errors: "invalid base_rgba length" (also for a zero
// side), the donor decoder's, the smart replacement's.
Result<bridge::Bytes> smart_replace_on_rgba(bridge::Bytes base_rgba, uint32_t width, uint32_t height,
                                            std::string donor_path, bridge::FaceDetection target_face,
                                            bridge::FaceDetection donor_face);

// A PNG when output_path's extension is png (any case), else a JPEG at
// quality 98 with the base's EXIF; `unused` has no effect. Returns "ok".
// Errors: the size probe's (before any replacement), the replacement's,
// the writers'.
Result<std::string> live_portrait_replace_face(std::string base_path, std::string donor_path,
                                               bridge::FaceDetection target_face, bridge::FaceDetection donor_face,
                                               int32_t unused, std::string output_path);

// max_long_edge 0 keeps the size. Returns "ok". Errors: the replacement's,
// the writer's.
Result<std::string> crop_replace_region(std::string base_path, std::string donor_path,
                                        bridge::FaceDetection target_face, bridge::FaceDetection donor_face,
                                        std::string output_path, uint32_t max_long_edge, uint32_t jpeg_quality);

}  // namespace zv::optimal_group_photo
