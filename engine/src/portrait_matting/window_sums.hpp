#pragma once

// The box filter's window sums carried as the library's box filter
// (cv::blur) carries them, so a strip streamed through these two pieces row
// by row equals the library's result over the whole plane bit for bit:
// sums in double, the horizontal sum started at the strip's first window
// and carried by (entering - leaving), the vertical sum started from zero
// at the top and carried down, the mean formed once as sum × (1 / k²).

#include <cstddef>
#include <vector>

namespace zv::portrait_matting {

// count horizontal window sums of eight interleaved channels: `in` holds
// count + k - 1 samples a channel, the first being the first window's
// leftmost (edges already repeated); out[x · 8 + c] is the sum of samples
// x .. x + k - 1 of channel c. The channels' chains run side by side in
// vector lanes, each the chain a channel-by-channel loop would run.
void row_window_sums8(const float* in, size_t count, int k, double* out);

// The same sums of in − gone, sample by sample, with both widened to
// double first: exact wherever each row's own sums are, so one pass gives
// an entering row's sums less a leaving row's.
void row_window_difference_sums8(const float* in, const float* gone, size_t count, int k, double* out);

// The vertical window of k rows over rows of `width` sums each, fed top to
// bottom with the edge rows repeated (k - 1 - (k - 1) / 2 rows below the
// last, (k - 1) / 2 above the first). The working rows are kept between
// strips of the same shape.
class ColumnWindow {
 public:
  // Starts a new column of rows of `width` sums through a window of k.
  void reset(int k, size_t width);

  // Where the next row's sums go (width of them).
  double* next() { return ring_.data() + (pushed_ % size_t(k_)) * width_; }

  // Takes the row written at next(); once k rows are in, writes the means
  // of the window that ends with it into `out` (width floats) and returns
  // true.
  bool push(float* out);

 private:
  int k_ = 0;
  size_t width_ = 0, pushed_ = 0;
  double scale_ = 0;
  std::vector<double> ring_, total_;
};

// The same window for sums that come out exact in double whatever their
// order (samples on a grid coarse enough that no sum rounds): once the
// window is full, the caller hands in the sums of the entering row less
// the leaving one's, recomputed from their samples, instead of the window
// keeping k rows of them.
class ExactColumnWindow {
 public:
  void reset(int k, size_t width);

  // Whether the window holds k rows, so the next row's sums must come
  // with those of the row leaving taken off.
  bool full() const { return pushed_ >= size_t(k_); }

  // Takes the next row's sums (entering less leaving once full()); writes
  // the window's means into `out` and returns true once k rows are in.
  bool push(const double* sums, float* out);

 private:
  int k_ = 0;
  size_t width_ = 0, pushed_ = 0;
  double scale_ = 0;
  std::vector<double> total_;
};

}  // namespace zv::portrait_matting
