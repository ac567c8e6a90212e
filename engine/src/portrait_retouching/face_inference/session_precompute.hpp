#pragma once

// Every model analysis of a photo that no retouch value changes, run once:
// 106 landmarks, face and hair parsing (written into the caller's faces),
// skin segmentation, body keypoints and flow, whole-body blemish removal.
// A failing step is logged as a warning and leaves only its own result
// empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "portrait_retouching/face_inference/precompute_inputs.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_inference {

inline constexpr const char* kSessionLogTarget = "zorvik_ai_native::portrait_retouching::orchestration::session_manager";

// Which steps to run (face detection is the caller's, before this call);
// body flow only with body keypoints, body blemishes only once skin
// segmentation succeeded.
using InferenceNeeds = params::InferenceNeeds;

struct SessionPrecompute {
  std::optional<flaw_removal::FlawPixels> body_flaws;  // absent when nothing changed
  std::optional<BodyPose> body_pose;
  std::optional<std::vector<float>> fbbr_flow;
  FbbrCrop fbbr_crop;  // meaningful with fbbr_flow
  uint32_t image_width = 0, image_height = 0;
  std::optional<FloatTensor> skin_seg;  // model shape and resolution, 0..1
  bool has_large_face = false;
};

// Some face's larger box side exceeds 0.4 of the photo's larger side.
bool has_large_face(const std::vector<bridge::FaceDetection>& faces, uint32_t width, uint32_t height);

// Runs the requested steps: the faces' analysis and the body keypoints on
// the caller's thread, the skin segmentation and then the body's blemishes
// beside them on a thread of their own (its fill only on the tiles the
// skin mask makes worth it, no search at all where there are none; the
// faces' boxes are left to the faces' own step). `after_faces`, when
// given, runs on the
// caller's thread once the faces' analysis and the keypoints are done,
// while the other thread may still be under way; `faces` is complete by
// then. `after_face(i)`, when given, runs once face i's points and face
// parsing are done, on the worker that did it, while other faces and face
// i's hair parsing may still be under way; it may read face i only, and
// not its hair parsing. `stopped`, when given, is asked before
// each face and each of the other steps: once it says yes the rest are
// skipped and the result is incomplete. `skin_after_faces` runs the skin
// segmentation and the body's blemishes after the faces' side instead of
// beside it: a photo opened ahead, which nobody waits for, so it never
// holds both sides' networks at once. Never fails: the
// result type stays fallible so both callers keep one error road.
Result<SessionPrecompute> precompute_session_inference(const PrecomputeModels& models, const Rgb8Image& rgb,
                                                       std::vector<bridge::FaceDetection>& faces,
                                                       const InferenceNeeds& needs,
                                                       const OtherAnalyses& other = OtherAnalyses::installed(),
                                                       const std::function<void()>& after_faces = {},
                                                       const std::function<void(std::size_t)>& after_face = {},
                                                       const std::function<bool()>& stopped = {},
                                                       bool skin_after_faces = false);

// The hair parsing of every face whose points are known, kFacesAnalysedAtOnce
// faces at a time: what an analysis run without it left for later. A face
// whose hair fails to parse is logged and keeps none.
void parse_hair_of_faces(const Rgb8Image& rgb, std::vector<bridge::FaceDetection>& faces, SessionSlot& face_parsing);

}  // namespace zv::face_inference
