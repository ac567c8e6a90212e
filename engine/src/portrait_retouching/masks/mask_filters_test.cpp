/*
 * Runs each filter on small masks and compares the result with a reference that OpenCV computes
 * from the same input, or with values worked out by hand. Generated masks pass through to_mat, the
 * OpenCV call and from_mat. The comparison allows a small difference where the two sides sum in a
 * different order and asks for equal bits where only maxima or copies are involved. Tests that
 * limit the thread count set it back to 0 afterwards, because the setting is shared by the tests
 * that follow. The last test covers the 1-D line kernels directly.
 */
#include "portrait_retouching/masks/mask_filters.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <iterator>
#include <numeric>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"
#include "portrait_retouching/masks/testing/mask_fixtures.hpp"

namespace zv::mask_utils {
namespace {

using zv::testing::from_mat;
using zv::testing::generated_mask;
using zv::testing::max_abs_diff;
using zv::testing::to_mat;

struct Shape {
  std::size_t rows, cols;
};
// A single pixel, a single row, a single column and a 3×5 mask make most windows larger than the
// mask, so border handling decides the result.
constexpr Shape kShapes[] = {{1, 1}, {1, 37}, {41, 1}, {3, 5}, {64, 48}, {97, 130}};

// One 1-D box pass with the window cut at the borders, from OpenCV: the
// zero-padded sum divided by the zero-padded count of samples.
cv::Mat truncated_box(const cv::Mat& in, int r, bool horizontal) {
  // cv::Size takes the width first, so the horizontal pass is 2r + 1 wide and 1 high.
  const cv::Size k = horizontal ? cv::Size(2 * r + 1, 1) : cv::Size(1, 2 * r + 1);
  cv::Mat sum, count;
  // With normalisation off and a zero border this is the plain sum of the samples inside the mask.
  // For r = 2 the first sample of a long row gets the sum of 3 values, and count holds 3 there
  // too.
  cv::boxFilter(in, sum, CV_32F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  cv::boxFilter(cv::Mat::ones(in.size(), CV_32F), count, CV_32F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  return sum / count;
}

TEST(MaskFilters, BoxBlurMatchesOpenCvBoxWithCutWindows) {
  for (const Shape& s : kShapes) {
    for (std::uint32_t k : {1u, 3u, 5u, 7u, 11u, 200u}) {
      SCOPED_TRACE(::testing::Message() << s.rows << "x" << s.cols << " k=" << k);
      const FloatMask m = generated_mask(s.rows, s.cols);
      cv::Mat ref = to_mat(m);
      // This gives 0, 2, 4, 6, 10 and 200. With 200 each window covers the whole line in all of
      // kShapes, so a pass yields the line's mean everywhere.
      const int r = int(k & ~1u);
      for (int round = 0; round < 3; ++round) ref = truncated_box(truncated_box(ref, r, true), r, false);
      EXPECT_LE(max_abs_diff(box_blur_3pass(m, k), from_mat(ref)), 2e-6f);
    }
  }
}

// Shapes past the blur's bands of rows, its ring of row means and its
// blocks of columns, with a last group of fewer than eight rows; the band
// grows with the thread count, so one thread must give the same bits.
TEST(MaskFilters, BoxBlurAcrossBandsAndColumnBlocksMatchesOpenCvOnAnyThreadCount) {
  struct Case {
    std::size_t rows, cols;
    std::uint32_t k;
  };
  for (const Case& c : {Case{301, 530, 11}, Case{301, 530, 200}, Case{130, 257, 3}, Case{9, 600, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.cols << " k=" << c.k);
    const FloatMask m = generated_mask(c.rows, c.cols);
    cv::Mat ref = to_mat(m);
    const int r = int(c.k & ~1u);
    for (int round = 0; round < 3; ++round) ref = truncated_box(truncated_box(ref, r, true), r, false);
    const FloatMask all_threads = box_blur_3pass(m, c.k);
    EXPECT_LE(max_abs_diff(all_threads, from_mat(ref)), 2e-6f);
    // The reference comparison allows 2e-6, but the two runs must be equal to the bit, so the
    // split into bands may not change the order in which samples are added.
    zv::set_parallel_threads(1);
    const FloatMask one_thread = box_blur_3pass(m, c.k);
    zv::set_parallel_threads(0);
    EXPECT_EQ(one_thread, all_threads);
  }
}

// The impulse at 30 spreads over 12 to 48. Only outputs 0–5 and 55–60 have cut windows, and those
// read indices up to 11 or from 49 on, where there is nothing but residue. Every share of the
// impulse is therefore divided by the full 13 and the mass stays 1.
TEST(MaskFilters, BoxBlurOfImpulseKeepsItsMassWithinThreeHalfWidths) {
  FloatMask m(61, 61);
  m.at(30, 30) = 1.0f;
  const FloatMask out = box_blur_3pass(m, 7);  // R = 6, support 18
  EXPECT_NEAR(std::accumulate(out.values.begin(), out.values.end(), 0.0), 1.0, 1e-5);
  // Running sums leave rounding residue where the window has passed, so
  // "outside" is below 1e-9 and the last pixel inside well above it.
  EXPECT_GT(out.at(30, 48), 1e-6f);
  // At the edge of the support one of the 13³ = 2197 paths arrives along one axis and 127 along
  // the other, about 2.6e-5 in all, well above the limit.
  EXPECT_GT(out.at(12, 30), 1e-6f);
  EXPECT_LT(std::fabs(out.at(30, 49)), 1e-9f);
  EXPECT_LT(std::fabs(out.at(11, 30)), 1e-9f);
  EXPECT_EQ(box_blur_3pass(m, 1), m) << "strength 1 has R = 0 and copies";
}

TEST(MaskFilters, BlurMaskMatchesOpenCvSeparableFilterWithReplicatedBorder) {
  for (const Shape& s : kShapes) {
    for (std::uint32_t k : {15u, 21u, 4u}) {
      SCOPED_TRACE(::testing::Message() << s.rows << "x" << s.cols << " k=" << k);
      const FloatMask m = generated_mask(s.rows, s.cols, 3);
      const std::vector<float> w = gaussian_taps(k, k / 2, float(k) / 6.0f);
      // The Mat header borrows the memory of w without copying it, so w has to outlive kernel. The
      // const_cast only satisfies the constructor; the filter reads the taps.
      const cv::Mat kernel(1, int(k), CV_32F, const_cast<float*>(w.data()));
      cv::Mat ref;
      // sepFilter2D correlates without flipping the kernel, and the default anchor is k / 2. For k
      // = 4 that is tap 2, the same centre that gaussian_taps was given.
      cv::sepFilter2D(to_mat(m), ref, CV_32F, kernel, kernel.t(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
      EXPECT_LE(max_abs_diff(blur_mask(m, k), from_mat(ref)), 2e-6f);
    }
  }
  const std::vector<float> w15 = gaussian_taps(15, 7, 2.5f);
  EXPECT_NEAR(std::accumulate(w15.begin(), w15.end(), 0.0), 1.0, 1e-6);
  EXPECT_GT(w15[7], w15[6]);
  EXPECT_FLOAT_EQ(w15[6], w15[8]);
}

// Windows taken as they are (up to 9), in bands (up to 49) and wider; 300
// and 1350 rows split among the pool's threads.
TEST(MaskFilters, DilationMatchesOpenCvDilateWithReplicatedBorder) {
  std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
  shapes.push_back({300, 70});
  shapes.push_back({1350, 37});
  for (const Shape& s : shapes) {
    for (std::uint32_t k : {15u, 41u, 2u, 500u, 5u, 8u, 48u, 60u}) {
      const FloatMask m = generated_mask(s.rows, s.cols, 11);
      // The sides are 3, 5 and 9 for k = 2, 5 and 8, then 15, 41 and 49 for 15, 41 and 48, and 61
      // and 501 for 60 and 500, so each kind of window is reached.
      const int side = int(2 * (k / 2) + 1);
      cv::Mat ref;
      // Repeating the border gives the same maximum as cutting the window, because the repeated
      // edge sample is already inside it. Equality also needs maxima of at least 0, as the filter
      // has a floor and OpenCV has none.
      cv::dilate(to_mat(m), ref, cv::getStructuringElement(cv::MORPH_RECT, {side, side}), cv::Point(-1, -1), 1,
                 cv::BORDER_REPLICATE);
      for (int threads : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << s.rows << "x" << s.cols << " k=" << k << " threads=" << threads);
        zv::set_parallel_threads(threads);
        EXPECT_EQ(dilate_mask(m, k), from_mat(ref));
      }
      zv::set_parallel_threads(0);
    }
  }
}

TEST(MaskFilters, DilationFloorsAtZeroIgnoresNanAndGrowsASquareCutAtBorders) {
  EXPECT_EQ(dilate_mask(FloatMask(6, 9, -0.5f), 15), FloatMask(6, 9, 0.0f));
  FloatMask m(10, 10);
  m.at(1, 8) = 1.0f;
  m.at(6, 2) = std::numeric_limits<float>::quiet_NaN();
  // The 1 at (1, 8) reaches rows −1 to 3 and columns 6 to 10, which the borders cut to 0–3 and
  // 6–9. The NaN at (6, 2) must leave its whole neighbourhood at 0.
  const FloatMask out = dilate_mask(m, 5);  // r = 2
  for (std::size_t y = 0; y < 10; ++y) {
    for (std::size_t x = 0; x < 10; ++x) {
      SCOPED_TRACE(::testing::Message() << y << "," << x);
      EXPECT_EQ(out.at(y, x), (y <= 3 && x >= 6) ? 1.0f : 0.0f);
    }
  }
}

// Direct separable Gaussian through OpenCV: the oracle of both paths.
FloatMask opencv_gaussian(const FloatMask& m, const std::vector<float>& w) {
  const cv::Mat kernel(1, int(w.size()), CV_32F, const_cast<float*>(w.data()));
  cv::Mat ref;
  cv::sepFilter2D(to_mat(m), ref, CV_32F, kernel, kernel.t(), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  return from_mat(ref);
}

TEST(MaskFilters, GaussianDirectAndFftPathsAgreeWithTheDirectFilterAtTheSwitch) {
  struct Case {
    std::uint32_t k;
    float sigma;
  } cases[] = {{62, 0.0f},  {63, 0.0f},   {64, 0.0f},  {65, 9.0f},   {100, 0.0f},
               {101, 11.0f}, {kFftTaps - 1, 0.0f}, {kFftTaps, 0.0f}, {kFftTaps + 1, 40.0f}};
  // With 401 taps the half-width is 200, so only the 450×420 mask has pixels, rows 200–249 and
  // columns 200–219, whose window touches no border.
  for (const Shape& s : {Shape{70, 90}, Shape{1, 200}, Shape{150, 3}, Shape{450, 420}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << s.rows << "x" << s.cols << " k=" << c.k << " sigma=" << c.sigma);
      const FloatMask m = generated_mask(s.rows, s.cols, 5);
      // Even sizes gain one tap: 62 becomes 63 and 400 becomes 401. The centre k / 2 is the same
      // before and after, 31 and 200 here.
      const std::uint32_t taps = c.k | 1u;
      // The automatic value for 63 taps is (31 − 1)·0.3 + 0.8 = 9.8.
      const float sigma = c.sigma > 0 ? c.sigma : ((float(taps) - 1) * 0.5f - 1) * 0.3f + 0.8f;
      EXPECT_LE(max_abs_diff(gaussian_blur(m, c.k, c.sigma), opencv_gaussian(m, gaussian_taps(taps, c.k / 2, sigma))),
                1e-5f);
    }
  }
}

// Weights that do not sum to 1, or borders padded with zeros, would darken the mask, most visibly
// near its edges.
TEST(MaskFilters, ConstantMaskStaysConstantUnderEveryBlur) {
  const FloatMask m(40, 70, 0.625f);
  const FloatMask blurred[] = {box_blur_3pass(m, 11), blur_mask(m, 21), gaussian_blur(m, 63, 0.0f),
                               gaussian_blur(m, 64, 0.0f), gaussian_blur(m, 101, 11.0f)};
  for (const FloatMask& b : blurred) EXPECT_LE(max_abs_diff(b, m), 2e-6f);
}

TEST(MaskFilters, EmptyShapesComeBackEmptyAndTrivialKernelsCopy) {
  for (const Shape& s : {Shape{0, 0}, Shape{0, 7}, Shape{5, 0}}) {
    const FloatMask m(s.rows, s.cols);
    for (const FloatMask& out : {box_blur_3pass(m, 7), blur_mask(m, 15), dilate_mask(m, 15),
                                 gaussian_blur(m, 20, 0.0f), gaussian_blur(m, 101, 11.0f)}) {
      // Both dimensions are checked, since 0×7 and 5×0 hold no values and would look alike by
      // their contents.
      EXPECT_EQ(out.rows, s.rows);
      EXPECT_EQ(out.cols, s.cols);
    }
  }
  const FloatMask m = generated_mask(9, 13);
  // k = 0 gives a single tap of weight 1, so the copy is exact.
  EXPECT_EQ(gaussian_blur(m, 0, 0.0f), m);
  EXPECT_EQ(gaussian_blur(m, 4, 0.0f), gaussian_blur(m, 5, 0.0f)) << "both use 5 taps";
}

// The view has 21 rows and 33 columns, and its element (y, x) lies at offset y + 21·x. A filter
// that assumed neighbouring columns are adjacent in memory would read the wrong samples.
TEST(MaskFilters, StridedViewsFilterLikeTheirCopies) {
  const FloatMask m = generated_mask(33, 21);
  // The transpose as a view with swapped strides, no copy.
  const FloatMaskView t{m.values.data(), m.cols, m.rows, 1, std::ptrdiff_t(m.cols)};
  const FloatMask copy = zv::testing::transpose(m);
  EXPECT_EQ(box_blur_3pass(t, 5), box_blur_3pass(copy, 5));
  EXPECT_EQ(blur_mask(t, 15), blur_mask(copy, 15));
  EXPECT_EQ(dilate_mask(t, 7), dilate_mask(copy, 7));
  EXPECT_EQ(gaussian_blur(t, 64, 0.0f), gaussian_blur(copy, 64, 0.0f));
}

TEST(MaskLineFilters, DirectAndFftLinesAgreeAndEvenKernelsCentreOnTheThirdTap) {
  const std::vector<float> impulse = {0, 0, 0, 1, 0, 0, 0};
  const std::vector<float> even = {0.1f, 0.2f, 0.3f, 0.4f};
  // out[i] = Σ k[j]·line[i + j − 2]: output 5 − j holds tap j, so the
  // impulse's own sample 3 gets tap 2.
  EXPECT_EQ(convolve_1d(impulse, even), (std::vector<float>{0, 0, 0.4f, 0.3f, 0.2f, 0.1f, 0}));
  // With no taps the sum stays at 0 for each output, and the length still follows the line.
  EXPECT_EQ(convolve_1d(impulse, {}), std::vector<float>(7, 0.0f));
  EXPECT_TRUE(convolve_1d({}, even).empty());
  EXPECT_TRUE(convolve_rows_padded({}, even, 16).empty());

  const FloatMask line = generated_mask(1, 300, 9);
  for (std::uint32_t taps : {1u, 3u, 65u, 101u}) {
    SCOPED_TRACE(taps);
    const std::vector<float> w = gaussian_taps(taps, taps / 2, float(taps) / 5.0f);
    const auto direct = convolve_1d(line.values, w);
    // A too-short FFT length is raised, never read past.
    for (std::size_t n : {std::size_t(1), fft_length_at_least(300 + 2 * taps - 2)}) {
      // For 101 taps the padded line has 300 + 2·50 = 400 samples, so a requested length of 1
      // becomes 512.
      const auto fft = convolve_rows_padded(line.values, w, n);
      ASSERT_EQ(fft.size(), direct.size());
      for (std::size_t i = 0; i < fft.size(); ++i) EXPECT_NEAR(fft[i], direct[i], 1e-5f) << i;
    }
  }
}

}  // namespace
}  // namespace zv::mask_utils
