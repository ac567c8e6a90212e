#pragma once

// The engine's face record: box, score, key points and what later stages
// attach. Coordinates are picture pixels, origin top-left. Copies share the
// parsing maps.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv::face_cluster {

struct FaceBox {
  float x = 0, y = 0, width = 0, height = 0;
};

using PointF = std::pair<float, float>;

struct FaceLandmark {
  PointF left_eye, right_eye, nose, left_mouth, right_mouth;
  std::optional<std::vector<PointF>> dense_points;

  std::array<PointF, 5> five() const { return {left_eye, right_eye, nose, left_mouth, right_mouth}; }
  static FaceLandmark from_five(const std::array<PointF, 5>& p) {
    return FaceLandmark{p[0], p[1], p[2], p[3], p[4], std::nullopt};
  }
};

// Row-major 2-D probability map shared between copies of a record.
struct FloatMap {
  uint32_t width = 0, height = 0;
  std::vector<float> values;
};

struct FaceParsingData {
  std::map<uint64_t, std::shared_ptr<const FloatMap>> classes;
  std::array<float, 6> affine{};  // picture pixels -> map coordinates
};

struct FaceDetection {
  FaceBox bbox;
  float score = 0;
  std::optional<FaceLandmark> landmarks;
  std::optional<FaceParsingData> parsing_primary;
  std::optional<FaceParsingData> parsing_secondary;
  std::optional<float> head_pitch_deg;
  std::optional<float> head_yaw_deg;
  std::optional<float> head_roll_deg;
};

// RGBA float picture, nominal range 0..1, rows back to back.
struct Rgba32fImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> data;  // width * height * 4

  Rgba32fImage() = default;
  Rgba32fImage(uint32_t w, uint32_t h, float fill = 0.0f) : width(w), height(h), data(size_t(w) * h * 4, fill) {}
  float* pixel(uint32_t x, uint32_t y) { return data.data() + (size_t(y) * width + x) * 4; }
  const float* pixel(uint32_t x, uint32_t y) const { return data.data() + (size_t(y) * width + x) * 4; }
};

}  // namespace zv::face_cluster
