#include "portrait_retouching/skin/flaw_outline.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include <array>

namespace zv::flaw_removal {

std::vector<Tap> interpolation_taps(std::size_t pixels, std::size_t cells) {
  std::vector<Tap> taps(pixels);
  if (pixels == 0 || cells == 0) return taps;
  const float last = float(cells - 1);
  for (std::size_t i = 0; i < pixels; ++i) {
    const float at = std::clamp((float(i) + 0.5f) * float(cells) / float(pixels) - 0.5f, 0.0f, last);
    const float low = std::floor(at);
    taps[i].first = std::size_t(low);
    taps[i].second = std::min(taps[i].first + 1, cells - 1);
    taps[i].share = at - low;
  }
  return taps;
}

float stands_off(const std::uint8_t rgb[3], const float fill[3]) {
  auto luma = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
  const float darker = luma(fill[0], fill[1], fill[2]) - luma(float(rgb[0]), float(rgb[1]), float(rgb[2]));
  const float redder = (float(rgb[0]) - float(rgb[1])) - (fill[0] - fill[1]);
  const float off = std::max(darker, redder);
  return std::clamp((off - kSkinLevels) / (kBlemishLevels - kSkinLevels), 0.0f, 1.0f);
}

}  // namespace zv::flaw_removal

namespace zv::flaw_removal {

int split_at_necks(const cv::Mat& mask, cv::Mat& labels, int neck) {
  cv::Mat cores = mask.clone();
  if (neck > 0) cv::erode(mask, cores, cv::Mat(), cv::Point(-1, -1), neck, cv::BORDER_CONSTANT, cv::Scalar(0));
  const int count = cv::connectedComponents(cores, labels, 8, CV_32S);
  // Each core takes back what the erosion took from it, step by step; where
  // two meet the larger label wins, which is as good as any.
  cv::Mat grown, as_float;
  for (int step = 0; step < neck; ++step) {
    labels.convertTo(as_float, CV_32F);
    cv::dilate(as_float, grown, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    for (int y = 0; y < mask.rows; ++y) {
      const std::uint8_t* m = mask.ptr<std::uint8_t>(y);
      const float* g = grown.ptr<float>(y);
      int* l = labels.ptr<int>(y);
      for (int x = 0; x < mask.cols; ++x)
        if (m[x] != 0 && l[x] == 0) l[x] = int(g[x]);
    }
  }
  // What no core reached (a blob too small for a core, a line, the middle
  // of a long neck) is a blob of its own, judged as any other.
  cv::Mat left = (mask != 0) & (labels == 0), more;
  const int extra = cv::connectedComponents(left, more, 8, CV_32S);
  for (int y = 0; y < mask.rows && extra > 1; ++y) {
    const int* m = more.ptr<int>(y);
    int* l = labels.ptr<int>(y);
    for (int x = 0; x < mask.cols; ++x)
      if (m[x] != 0) l[x] = m[x] + count - 1;
  }
  return count + std::max(extra - 1, 0);
}

namespace {

struct Shape {
  int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1, area = 0;
};

// The blobs of `found` and `beside` (split_at_necks) labelled in the box
// they lie in, a pixel of border around; `judge(shape)` says which to keep,
// and `found` keeps the pixels of those. `visit(row, col, label, beside)`
// sees every pixel first.
template <typename Visit, typename Judge>
void keep_runs(FlawPixels& found, const FlawPixels& beside, Visit&& visit, Judge&& judge) {
  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
  const auto grow = [&](std::uint32_t row, std::uint32_t col) {
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
  };
  found.for_each_pixel(grow);
  beside.for_each_pixel(grow);
  const int w = int(right - left) + 3, h = int(bottom - top) + 3;
  cv::Mat mask(h, w, CV_8U, cv::Scalar(0));
  const auto mark = [&](std::uint32_t row, std::uint32_t col) {
    mask.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 1;
  };
  found.for_each_pixel(mark);
  beside.for_each_pixel(mark);
  cv::Mat labels;
  const int count = split_at_necks(mask, labels, kNeck);
  const auto label = [&](std::uint32_t row, std::uint32_t col) {
    return labels.at<int>(int(row - top) + 1, int(col - left) + 1);
  };
  std::vector<Shape> shapes(std::size_t(std::max(count, 1)));
  const auto see = [&](std::uint32_t row, std::uint32_t col, bool is_beside) {
    const int n = label(row, col);
    Shape& s = shapes[std::size_t(n)];
    s.top = std::min(s.top, int(row)), s.bottom = std::max(s.bottom, int(row));
    s.left = std::min(s.left, int(col)), s.right = std::max(s.right, int(col));
    ++s.area;
    visit(row, col, n, is_beside);
  };
  found.for_each_pixel([&](std::uint32_t row, std::uint32_t col) { see(row, col, false); });
  beside.for_each_pixel([&](std::uint32_t row, std::uint32_t col) { see(row, col, true); });
  std::vector<std::uint8_t> kept(shapes.size(), 0);
  for (std::size_t n = 1; n < shapes.size(); ++n) kept[n] = shapes[n].area > 0 && judge(int(n), shapes[n]) ? 1 : 0;
  found.keep_where([&](std::uint32_t row, std::uint32_t col) { return kept[std::size_t(label(row, col))] != 0; });
}

}  // namespace

namespace {

// A pixel of a blob with its luma and redness.
struct BlobPixel {
  float luma, redness;
  int row, col;
};

// The round dark cores of a blob that joins a spot to a fold, a shadow or
// another spot, by the photo: its pixels darker than halfway from its
// lightest quarter to its darkest (8-connected, at least kLeastCore pixels,
// compact as a blemish is), each with the blob's pixels within half its
// radius and a pixel about it.
std::vector<std::vector<BlobPixel>> dark_cores(const std::vector<BlobPixel>& pixels) {
  std::vector<std::vector<BlobPixel>> cores;
  if (pixels.empty()) return cores;
  std::vector<float> lumas;
  int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
  for (const auto& p : pixels) {
    lumas.push_back(p.luma);
    top = std::min(top, p.row), bottom = std::max(bottom, p.row), left = std::min(left, p.col), right = std::max(right, p.col);
  }
  std::sort(lumas.begin(), lumas.end());
  const std::size_t q = std::max<std::size_t>(1, lumas.size() / 4);
  double dark = 0, light = 0;
  for (std::size_t i = 0; i < q; ++i) dark += lumas[i], light += lumas[lumas.size() - 1 - i];
  const float halfway = float(0.5 * (dark + light) / double(q));
  const int w = right - left + 3, h = bottom - top + 3;
  cv::Mat in(h, w, CV_8U, cv::Scalar(0)), below(h, w, CV_8U, cv::Scalar(0));
  for (const auto& p : pixels) {
    in.at<std::uint8_t>(p.row - top + 1, p.col - left + 1) = 1;
    if (p.luma <= halfway) below.at<std::uint8_t>(p.row - top + 1, p.col - left + 1) = 1;
  }
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(below, labels, stats, centroids, 8, CV_32S);
  if (count <= 1) return cores;
  for (int n = 1; n < count; ++n) {
    const int cw = stats.at<int>(n, cv::CC_STAT_WIDTH), ch = stats.at<int>(n, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(n, cv::CC_STAT_AREA);
    if (area < int(kLeastCore) || float(std::max(cw, ch)) > kLongerThanWide * float(std::min(cw, ch)) ||
        float(area) < kLeastFill * float(cw) * float(ch))
      continue;
    const int grow = int(std::ceil(0.25f * float(std::max(cw, ch)))) + 1;
    cv::Mat core = labels == n, near;
    cv::dilate(core, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
    std::vector<BlobPixel> part;
    for (const auto& p : pixels)
      if (near.at<std::uint8_t>(p.row - top + 1, p.col - left + 1) != 0) part.push_back(p);
    // A core as large as its blob is no part of it.
    if (part.size() < pixels.size()) cores.push_back(std::move(part));
  }
  return cores;
}

}  // namespace

void keep_compact_blemishes(FlawPixels& found, std::uint32_t longest, const FlawPixels& beside, const Rgb8Image* image) {
  if (found.empty()) return;
  const bool split = image && image->consistent() && image->width == found.width() && image->height == found.height();
  const FlawPixels all = split ? found : FlawPixels{};
  // A blob reaching into a tile left out cannot be filled whole: kept, it
  // ended in a straight line at the tile's edge.
  std::vector<std::uint8_t> unfilled;
  keep_runs(found, beside, [&](std::uint32_t, std::uint32_t, int n, bool is_beside) {
    if (!is_beside) return;
    if (unfilled.size() <= std::size_t(n)) unfilled.resize(std::size_t(n) + 1, 0);
    unfilled[std::size_t(n)] = 1;
  }, [&](int n, const Shape& s) {
    if (std::size_t(n) < unfilled.size() && unfilled[std::size_t(n)] != 0) return false;
    const float bw = float(s.right - s.left + 1), bh = float(s.bottom - s.top + 1);
    const float long_side = std::max(bw, bh), short_side = std::min(bw, bh);
    return long_side <= float(longest) && long_side <= kLongerThanWide * short_side && float(s.area) >= kLeastFill * bw * bh;
  });
  if (!split || all.pixels() == found.pixels()) return;
  // What went back: a spot joined to a fold's or a shadow's flags, or to
  // another spot, keeps its round dark cores that are compact themselves.
  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
  all.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
  });
  const int w = int(right - left) + 3, h = int(bottom - top) + 3;
  cv::Mat gone(h, w, CV_8U, cv::Scalar(0)), kept(h, w, CV_8U, cv::Scalar(0));
  all.for_each_pixel([&](std::uint32_t row, std::uint32_t col) { gone.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 1; });
  found.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
    gone.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 0;
    kept.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 1;
  });
  cv::Mat labels;
  const int count = cv::connectedComponents(gone, labels, 8, CV_32S);
  std::vector<std::vector<BlobPixel>> blobs(std::size_t(std::max(count, 1)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (const int n = labels.at<int>(y, x); n != 0) {
        const int row = y - 1 + int(top), col = x - 1 + int(left);
        const std::uint8_t* p = &image->data[(std::size_t(row) * image->width + std::size_t(col)) * 3];
        blobs[std::size_t(n)].push_back({0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2], float(p[0]) - float(p[1]), row, col});
      }
  for (std::size_t n = 1; n < blobs.size(); ++n) {
    if (blobs[n].size() < kLeastSplit) continue;
    for (const auto& part : dark_cores(blobs[n])) {
      int pt = INT_MAX, pl = INT_MAX, pb = -1, pr = -1;
      for (const auto& p : part) pt = std::min(pt, p.row), pb = std::max(pb, p.row), pl = std::min(pl, p.col), pr = std::max(pr, p.col);
      const float bw = float(pr - pl + 1), bh = float(pb - pt + 1), long_side = std::max(bw, bh);
      if (long_side > float(longest) || long_side > kLongerThanWide * std::min(bw, bh) || float(part.size()) < kLeastFill * bw * bh)
        continue;
      for (const auto& p : part) kept.at<std::uint8_t>(p.row - int(top) + 1, p.col - int(left) + 1) = 1;
    }
  }
  found = all;
  found.keep_where([&](std::uint32_t row, std::uint32_t col) {
    return kept.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) != 0;
  });
}


void keep_blemishes_mostly_where(FlawPixels& found, const std::function<bool(std::uint32_t, std::uint32_t)>& allowed,
                                 float least_share) {
  if (found.empty()) return;
  std::vector<std::size_t> in, all;
  keep_runs(found, FlawPixels{}, [&](std::uint32_t row, std::uint32_t col, int n, bool) {
    if (all.size() <= std::size_t(n)) in.resize(std::size_t(n) + 1, 0), all.resize(std::size_t(n) + 1, 0);
    in[std::size_t(n)] += allowed(row, col) ? 1 : 0;
    ++all[std::size_t(n)];
  }, [&](int n, const Shape&) {
    return std::size_t(n) < all.size() && float(in[std::size_t(n)]) >= least_share * float(all[std::size_t(n)]);
  });
}

void keep_blemishes_standing_out(FlawPixels& found, const Rgb8Image& image,
                                 const std::function<bool(std::uint32_t, std::uint32_t)>& on_skin) {
  if (found.empty() || !image.consistent() || image.width != found.width() || image.height != found.height()) return;
  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
  found.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
  });
  const int w = int(right - left) + 3, h = int(bottom - top) + 3;
  cv::Mat mask(h, w, CV_8U, cv::Scalar(0));
  found.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
    mask.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 1;
  });
  cv::Mat labels;
  const int count = split_at_necks(mask, labels, kNeck);
  const auto luma = [](const std::uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; };
  const auto redness = [](const std::uint8_t* p) { return float(p[0]) - float(p[1]); };
  struct Blob {
    Shape shape;
    using Pixel = BlobPixel;
    std::vector<Pixel> pixels;
  };
  std::vector<Blob> blobs(std::size_t(std::max(count, 1)));
  found.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
    Blob& b = blobs[std::size_t(labels.at<int>(int(row - top) + 1, int(col - left) + 1))];
    Shape& s = b.shape;
    s.top = std::min(s.top, int(row)), s.bottom = std::max(s.bottom, int(row));
    s.left = std::min(s.left, int(col)), s.right = std::max(s.right, int(col));
    ++s.area;
    const std::uint8_t* p = &image.data[(std::size_t(row) * image.width + col) * 3];
    b.pixels.push_back({luma(p), redness(p), int(row), int(col)});
  });
  const auto flagged = [&](int row, int col) {
    const int y = row - int(top) + 1, x = col - int(left) + 1;
    return y >= 0 && x >= 0 && y < h && x < w && mask.at<std::uint8_t>(y, x) != 0;
  };
  using Pixels = std::vector<Blob::Pixel>;
  const auto shape_of = [](const Pixels& pixels) {
    Shape s;
    for (const auto& p : pixels) {
      s.top = std::min(s.top, p.row), s.bottom = std::max(s.bottom, p.row);
      s.left = std::min(s.left, p.col), s.right = std::max(s.right, p.col);
      ++s.area;
    }
    return s;
  };
  const auto stands_out = [&](const Shape& shape, Pixels own) {
    const float cy = 0.5f * float(shape.top + shape.bottom), cx = 0.5f * float(shape.left + shape.right);
    const float r = 0.5f * float(std::max(shape.bottom - shape.top, shape.right - shape.left) + 1);
    const float inner = r + 1.0f, outer = inner + std::max(3.0f, 0.5f * r);
    // Two rings of sides, the second turned by half a side: a lip's corner
    // on a border between two sides takes both, and one of the other.
    std::array<std::array<std::vector<float>, kSides>, 2> side_luma, side_red;
    for (int y = int(std::floor(cy - outer)); y <= int(std::ceil(cy + outer)); ++y)
      for (int x = int(std::floor(cx - outer)); x <= int(std::ceil(cx + outer)); ++x) {
        if (y < 0 || x < 0 || y >= int(image.height) || x >= int(image.width) || flagged(y, x)) continue;
        if (on_skin && !on_skin(std::uint32_t(y), std::uint32_t(x))) continue;
        const float dy = float(y) - cy, dx = float(x) - cx, d = std::hypot(dx, dy);
        if (d < inner || d > outer) continue;
        const float turn = (std::atan2(dy, dx) + float(CV_PI)) / float(2 * CV_PI);
        const std::uint8_t* p = &image.data[(std::size_t(y) * image.width + std::size_t(x)) * 3];
        for (std::size_t set = 0; set < 2; ++set) {
          const std::size_t side = std::size_t(turn * float(kSides) + 0.5f * float(set)) % kSides;
          side_luma[set][side].push_back(luma(p)), side_red[set][side].push_back(redness(p));
        }
      }
    // The blob's darkest quarter: its rim, where the mask reached, is
    // nearly skin.
    const std::size_t core = std::max<std::size_t>(1, own.size() / 4);
    std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(core - 1), own.end(),
                     [](const auto& a, const auto& c) { return a.luma < c.luma; });
    double own_luma = 0, own_red = 0;
    Shape dark;
    for (std::size_t i = 0; i < core; ++i) {
      own_luma += own[i].luma, own_red += own[i].redness;
      dark.top = std::min(dark.top, own[i].row), dark.bottom = std::max(dark.bottom, own[i].row);
      dark.left = std::min(dark.left, own[i].col), dark.right = std::max(dark.right, own[i].col);
    }
    own_luma /= double(core), own_red /= double(core);
    // A spot on a crease flags a tail of it too: a blob reaching far past
    // its dark core is no blemish with its edge, and the spot stays whole.
    const int core_long = std::max(dark.bottom - dark.top, dark.right - dark.left) + 1;
    const int blob_long = std::max(shape.bottom - shape.top, shape.right - shape.left) + 1;
    if (float(blob_long) > kPastTheCore * float(core_long) + 4.0f) return false;
    // Sides beyond the photo's edge or off the skin are not known, and not
    // counted.
    for (std::size_t set = 0; set < 2; ++set) {
      std::vector<double> off;
      // Each side by its third most like a blemish: a side a fold or a
      // strand runs through is as dark there as the blob, however little
      // of the side it takes.
      for (std::size_t k = 0; k < kSides; ++k)
        if (!side_luma[set][k].empty())
          off.push_back(std::max(share_mean(side_luma[set][k], 3, false) - own_luma,
                                 own_red - share_mean(side_red[set][k], 3, true)));
      std::sort(off.begin(), off.end());
      if (off.size() >= kSides / 2 && off[1] >= std::max(double(kAllRoundLevels), kAllRoundShare * off.back())) return true;
    }
    return false;
  };
  std::vector<std::uint8_t> kept(blobs.size(), 0);
  // Pixels kept of a blob that did not stand out whole: its round dark
  // cores, each with a rim.
  cv::Mat kept_part(h, w, CV_8U, cv::Scalar(0));
  for (std::size_t n = 1; n < blobs.size(); ++n) {
    const Blob& b = blobs[n];
    if (b.shape.area == 0) continue;
    if (stands_out(b.shape, b.pixels)) {
      kept[n] = 1;
      continue;
    }
    if (b.pixels.size() < kLeastSplit) continue;
    for (const Pixels& part : dark_cores(b.pixels))
      if (stands_out(shape_of(part), part))
        for (const auto& p : part) kept_part.at<std::uint8_t>(p.row - int(top) + 1, p.col - int(left) + 1) = 1;
  }
  found.keep_where([&](std::uint32_t row, std::uint32_t col) {
    const int y = int(row - top) + 1, x = int(col - left) + 1;
    return kept[std::size_t(labels.at<int>(y, x))] != 0 || kept_part.at<std::uint8_t>(y, x) != 0;
  });
}

double share_mean(std::vector<float>& values, std::size_t parts, bool highest) {
  const std::size_t n = std::max<std::size_t>(1, values.size() / std::max<std::size_t>(parts, 1));
  const auto at = values.begin() + std::ptrdiff_t(n - 1);
  if (highest) std::nth_element(values.begin(), at, values.end(), std::greater<float>());
  else std::nth_element(values.begin(), at, values.end());
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += values[i];
  return sum / double(n);
}

}  // namespace zv::flaw_removal
