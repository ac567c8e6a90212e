#pragma once

// Which analyses a retouch needs, read from its (sanitized) parameters, so
// an export runs only those. NaN counts as set wherever a value is tested
// for being non-zero.

#include <array>
#include <string>

#include "zorvik/bridge/records.hpp"

namespace zv::params {

enum class Need {
  Faces,          // face detection, used by the export itself
  Landmarks106,
  FaceParsing,
  HairParsing,
  SkinSegmentation,
  BodyKeypoints,
  BodyFlow,
  BodyBlemish,
};
inline constexpr size_t kNeedCount = 8;

struct InferenceNeeds {
  std::array<bool, kNeedCount> flags{};
  bool operator[](Need n) const { return flags[size_t(n)]; }
  bool& operator[](Need n) { return flags[size_t(n)]; }
  bool all() const;
  static InferenceNeeds every() {
    InferenceNeeds n;
    n.flags.fill(true);
    return n;
  }
};

InferenceNeeds inference_needs(const bridge::PortraitRetouchParams& sanitized);

// A render of these values reads the faces' hair parsing: the hair's own
// reshaping, and the neck's lengthening, which widens its head by the hair.
bool reads_hair_parsing(const bridge::PortraitRetouchParams& sanitized);

// "全开" when nothing is skipped, else "跳过 " and the skipped analyses
// joined by "、" in flag order; with faces on and none of the three face
// analyses, those three read as one "人脸预处理"; "FBBR预计算" is named only
// when body keypoints run.
std::string skipped_needs_text(const InferenceNeeds& needs);

// Stage B of the skin stage has work: brightness, whitening or body tone
// unification above 0, or temperature or tint beyond 1e-5 in magnitude.
bool stage_b_has_work(const bridge::PortraitRetouchParams& sanitized);
// The warp stage has work: face shape, brow thickness, hair, body warp or
// body bands.
bool warp_has_work(const bridge::PortraitRetouchParams& sanitized);
// skinPresetIndex in 1..8 with skinPresetDegree above 1e-5.
bool skin_preset_on(const bridge::PortraitRetouchParams& sanitized);

}  // namespace zv::params
