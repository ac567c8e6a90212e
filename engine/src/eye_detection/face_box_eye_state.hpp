#pragma once

// The eye state of faces whose boxes the caller already knows (the group-photo
// face tables): no detector and no salient-subject mask; each box becomes a
// face with key points at fixed fractions, its square tile is cut from the
// photo and judged by the one-face check.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "eye_detection/image_eye_states.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

inline constexpr const char* kEyeServiceTarget = "zorvik_ai_native::eye_detection::service";

// Score 1 and the fixed-fraction key points of the box; nothing else.
bridge::FaceDetection face_from_box(const bridge::FaceBox& box);

// One box's face, cut from the photo and aligned: all the models need, so the
// photo can be dropped before they run.
struct BoxFace {
  bridge::FaceDetection face;
  bool tile_cut = false;               // false: no verdict (logged)
  std::optional<AlignedFace> aligned;  // none when the warp failed
};

struct CutBoxFaces {
  uint32_t width = 0, height = 0;  // of the decoded photo
  EyeStateModels models;
  std::vector<BoxFace> faces;  // one per box, in box order
};

// The first half of detect_eye_state_for_faces for a non-empty box list: the
// decode, the models (the same errors in the same order) and every face cut;
// the photo's pixels are gone when it returns.
Result<CutBoxFaces> cut_box_faces(const std::string& path, const std::vector<bridge::FaceBox>& boxes);
// The second half: what detect_eye_state_for_faces returns for those boxes.
bridge::EyeStateWithFaceMinOpenResult judge_cut_faces(const CutBoxFaces& cut, float threshold);

// One entry per box in both per-face lists, in box order. With no boxes only
// the size is probed (no decode, no model). Otherwise the photo is decoded
// before the models are looked up, so a decode error wins over a missing
// model. With a sink, two "eye_detection" records per judged face; the sink's
// stream is left open for the caller to end.
Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_for_faces(std::string path,
                                                                          std::vector<bridge::FaceBox> boxes,
                                                                          const bridge::StreamSink* sink,
                                                                          float threshold);

}  // namespace zv::eye_detection
