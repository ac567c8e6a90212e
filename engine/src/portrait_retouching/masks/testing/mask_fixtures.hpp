/*
 * Builds repeatable float masks, copies them to and from single-channel float matrices, and
 * measures how far two masks differ. A test can run one generated mask through both a filter and
 * its OpenCV counterpart, bring the result back and check the largest difference.
 */
#pragma once

// Generated masks for the mask tests, and conversions to and from OpenCV
// so its filters can serve as the oracle.

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdint>

#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::testing {

// Soft blobs over a noisy floor, values in 0..1, deterministic per seed.
inline FloatMask generated_mask(std::size_t rows, std::size_t cols, std::uint32_t seed = 7) {
  FloatMask m(rows, cols);
  std::uint32_t s = seed * 2654435761u + 1;
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < cols; ++x) {
      // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. The low 8 bits
      // are dropped, and the 24 left fit a float exactly, keeping the noise below 1.
      s = s * 1664525u + 1013904223u;
      const float noise = float(s >> 8) / float(1 << 24);
      const float dx = float(x) - float(cols) * 0.4f, dy = float(y) - float(rows) * 0.6f;
      const float blob = std::exp(-(dx * dx + dy * dy) / (0.05f * float(rows * cols) + 1.0f));
      m.at(y, x) = std::fmin(1.0f, 0.8f * blob + 0.2f * noise * noise);
    }
  }
  return m;
}

inline cv::Mat to_mat(const FloatMask& m) {
  cv::Mat out(int(m.rows), int(m.cols), CV_32F);
  for (std::size_t y = 0; y < m.rows; ++y)
    for (std::size_t x = 0; x < m.cols; ++x) out.at<float>(int(y), int(x)) = m.at(y, x);
  return out;
}

// The matrix must be CV_32F, since at<float> reads its elements without converting them.
inline FloatMask from_mat(const cv::Mat& mat) {
  FloatMask out(std::size_t(mat.rows), std::size_t(mat.cols));
  for (int y = 0; y < mat.rows; ++y)
    for (int x = 0; x < mat.cols; ++x) out.at(std::size_t(y), std::size_t(x)) = mat.at<float>(y, x);
  return out;
}

inline float max_abs_diff(const FloatMask& a, const FloatMask& b) {
  if (a.rows != b.rows || a.cols != b.cols) return INFINITY;
  float d = 0.0f;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const float e = std::fabs(a.values[i] - b.values[i]);
    // fmax would drop a NaN and hide the mismatch, so it is reported as infinity; two equal
    // infinities also end here.
    if (std::isnan(e)) return INFINITY;
    d = std::fmax(d, e);
  }
  return d;
}

inline FloatMask transpose(const FloatMask& m) {
  FloatMask out(m.cols, m.rows);
  for (std::size_t y = 0; y < m.rows; ++y)
    for (std::size_t x = 0; x < m.cols; ++x) out.at(x, y) = m.at(y, x);
  return out;
}

}  // namespace zv::testing
