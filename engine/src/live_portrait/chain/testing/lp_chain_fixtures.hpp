#pragma once

// Fixtures of the expression-chain tests: a model set built from the
// stand-in networks (with chosen files swapped for faulty variants), a
// synthetic face and its landmarks.

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/inference/model_lists.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "optimal_group_photo/ogp_statics.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::live_portrait::chain_testing {

namespace fs = std::filesystem;

inline constexpr const char* kSetFiles[] = {"appearance_feature_extractor.onnx", "motion_extractor.onnx",
                                            "generator_fix_grid.onnx",           "stitching.onnx",
                                            "stitching_eye.onnx",                "stitching_lip.onnx",
                                            "landmark.onnx"};

// Loads "live_portrait" from a folder of the stand-ins, with the set files
// `replaced` names taken from the paths it gives; a file given an empty
// path is left out of the set (only the landmark network may be).
inline Status load_set_with(const std::string& name, const std::map<std::string, fs::path>& replaced) {
  const fs::path dir = inference_testing::tmp_dir("lp_sets/" + name);
  const fs::path models = inference_testing::models_dir();
  for (const char* file : kSetFiles) {
    auto it = replaced.find(file);
    const fs::path from = it == replaced.end() ? models / "live_portrait" / file : it->second;
    if (from.empty()) {
      fs::remove(dir / file);
      continue;
    }
    fs::copy_file(from, dir / file, fs::copy_options::overwrite_existing);
  }
  model_registry::release_deferred("live_portrait");
  return api::load_model("live_portrait", (dir / kSetFiles[0]).string(), "");
}

// The same with `swap` mapping a set file to a file of live_portrait_variants/.
inline Status load_set(const std::string& name, const std::map<std::string, std::string>& swap = {}) {
  std::map<std::string, fs::path> replaced;
  for (const auto& [file, variant] : swap)
    replaced[file] = fs::path(inference_testing::models_dir()) / "live_portrait_variants" / variant;
  return load_set_with(name, replaced);
}

// Points on an upright face around (cx, cy) of half-width r: a contour
// ellipse with eyes at ±0.4r and the mouth 0.65r below the centre, in the
// 106-point layout the crop reads.
inline std::vector<affine_transform::Point2f> face_106(float cx, float cy, float r) {
  std::vector<affine_transform::Point2f> p(106);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const float t = float(i) / 106.0f * 6.2831853f;
    p[i] = {cx + r * std::cos(t), cy + 1.3f * r * std::sin(t)};
  }
  for (std::size_t i : {33, 35, 39, 40}) p[i] = {cx - 0.4f * r, cy - 0.3f * r};
  for (std::size_t i : {87, 89, 93, 94}) p[i] = {cx + 0.4f * r, cy - 0.3f * r};
  for (std::size_t i : {52, 61}) p[i] = {cx, cy + 0.65f * r};
  return p;
}

// A face record around (cx, cy) carrying the points of face_106, so no
// 106-point model is needed.
inline bridge::FaceDetection face_with_dense(float cx, float cy, float r) {
  bridge::FaceDetection f;
  f.box = {cx - r, cy - 1.3f * r, 2 * r, 2.6f * r};
  f.score = 0.9f;
  bridge::FaceLandmark lm{{cx - 0.4f * r, cy - 0.3f * r},  {cx + 0.4f * r, cy - 0.3f * r},  {cx, cy},
                          {cx - 0.3f * r, cy + 0.65f * r}, {cx + 0.3f * r, cy + 0.65f * r}, std::nullopt};
  lm.densePoints.emplace();
  for (const auto& p : face_106(cx, cy, r)) lm.densePoints->push_back({p.x, p.y});
  f.landmarks = lm;
  return f;
}

inline optimal_group_photo::LpLandmarks landmarks_of(float cx, float cy, float r) {
  optimal_group_photo::LpLandmarks l;
  l.points_106 = face_106(cx, cy, r);
  return l;
}

// A warm-toned gradient photo, so crops of different places differ.
inline Rgb8Image photo(uint32_t w, uint32_t h, uint8_t tint = 0) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &img.data[(std::size_t(y) * w + x) * 3];
      px[0] = uint8_t(120 + (x * 100) / w + tint / 2);
      px[1] = uint8_t(80 + (y * 90) / h);
      px[2] = uint8_t(60 + tint);
    }
  }
  return img;
}

// The fusion tests' replacement: the face of radius 70 at (cx, 280) by the
// donor's at (300, 260), in fusion [mode]; in mode 2 (expression) with a
// smile of 0.8.
inline bridge::OgpReplaceOp replace_op(const std::string& donorPath, int32_t mode, float cx) {
  bridge::OgpReplaceOp op;
  op.donorImagePath = donorPath;
  op.targetFace = face_with_dense(cx, 280, 70);
  op.donorFace = face_with_dense(300, 260, 70);
  op.fusionMode = mode;
  op.expressionWeight = 1.0f;
  op.faceSharpenAmount = 0.2f;
  op.replaceRange = 2.3f;
  if (mode == 2) {
    op.expressionControls.emplace();
    op.expressionControls->smile = 0.8f;
  }
  return op;
}

}  // namespace zv::live_portrait::chain_testing
