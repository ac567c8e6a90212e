/*
 * Chooses the square of a photo that becomes an avatar and the width at which the photo is decoded
 * for it. computeIdPhotoCropSquareLogical frames by key points, else by the box, and takes a plain
 * square around the box when that framing has no usable side. planAvatarDecode turns the square
 * and the display size into a width, snapped to a tier so that similar requests agree.
 */
#include "page/component/face_cluster/face_avatar_geometry.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr int kMaxDecodeWidth = 8192;
constexpr std::array<int, 11> kTiers = {256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192};
// Device pixels per displayed pixel of the crop, on top of the ratio.
constexpr double kDecodeMargin = 1.45;
constexpr double kMinPixelRatio = 1.5;

// Keeps the side when the square would cross the left or top edge, cuts it at
// the right or bottom edge.
struct Fitted {
  double left, top, side;
};
Fitted fitSquare(double cx, double cy, double s, double w, double h) {
  const double left = std::max(0.0, cx - s / 2);
  // Measured from the clamped left, which keeps the side at that edge. In a width of 1000, a side
  // of 200 centred on 50 spans 0 to 200; centred on 950 it spans 850 to 1000 and shrinks to 150. A
  // centre far beyond the edge gives a negative side, which computeIdPhotoCropSquareLogical
  // replaces.
  const double right = std::min(w, left + s);
  const double top = std::max(0.0, cy - s / 2);
  const double bottom = std::min(h, top + s);
  return {left, top, std::min(right - left, bottom - top)};
}

std::optional<CropSquare> fromKeyPoints(const AvatarFace& f, double W, double H) {
  const auto& le = f.points[0];
  const auto& re = f.points[1];
  const auto& nose = f.points[2];
  if (!le || !re || !nose) return std::nullopt;
  const double d = std::hypot(re->x() - le->x(), re->y() - le->y());
  // Without both mouth corners the mouth line is put 0.35 eye distances below the nose. Eyes 100
  // apart at y 500 and a nose at 550 give 585, so the frame runs from 250 to 735.
  const double mouth = f.points[3] && f.points[4] ? (f.points[3]->y() + f.points[4]->y()) / 2 : nose->y() + 0.35 * d;
  const double top = std::max(0.0, (le->y() + re->y()) / 2 - 2.5 * d);
  const double bottom = std::min(H, mouth + 1.5 * d);
  const double cx = (le->x() + re->x()) / 2;
  const double left = std::max(0.0, cx - 2 * d);
  const double right = std::min(W, cx + 2 * d);
  const double s = std::max(right - left, bottom - top);
  const double cy = (top + bottom) / 2;
  const Fitted first = fitSquare(cx, cy, s, W, H);
  // A side cut at the right or bottom is centred again and may be cut once more: 200 centred 50
  // before the right edge becomes 150, then 125.
  const Fitted second = fitSquare(cx, cy, first.side, W, H);
  return CropSquare{second.left, second.side, second.top};
}

CropSquare fromBox(const AvatarFace& f, double W, double H) {
  const QRectF& b = f.box;
  // m takes the role the eye distance has above, and 0.4 and 0.7 of the height those of the eye
  // and mouth lines. For a 100 x 130 box at y 400, m is 100 and the frame runs from 202 to 641.
  const double m = std::max(b.width(), b.height()) / 1.3;
  const double top = std::max(0.0, b.y() + 0.4 * b.height() - 2.5 * m);
  const double bottom = std::min(H, b.y() + 0.7 * b.height() + 1.5 * m);
  const double cx = b.x() + b.width() / 2;
  const double left = std::max(0.0, cx - 2 * m);
  const double right = std::min(W, cx + 2 * m);
  const double s = std::max(right - left, bottom - top);
  const Fitted fitted = fitSquare(cx, (top + bottom) / 2, s, W, H);
  return {fitted.left, fitted.side, fitted.top};
}

CropSquare fallback(const AvatarFace& f, double W, double H) {
  const QRectF& b = f.box;
  const double side = std::min(std::max(b.width(), b.height()), std::min(W, H));
  const double cx = std::clamp(b.x() + b.width() / 2, side / 2, std::max(side / 2, W - side / 2));
  const double cy = std::clamp(b.y() + b.height() / 2, side / 2, std::max(side / 2, H - side / 2));
  return {cx - side / 2, side, cy - side / 2};
}

}  // namespace

CropSquare computeIdPhotoCropSquareLogical(const AvatarFace& face, double imageWidth, double imageHeight) {
  const CropSquare framed = fromKeyPoints(face, imageWidth, imageHeight).value_or(fromBox(face, imageWidth, imageHeight));
  // A key-point framing that fails this goes straight to the fallback; the box framing is not
  // tried in between.
  if (std::isfinite(framed.size) && framed.size > 0) return framed;
  return fallback(face, imageWidth, imageHeight);
}

int snapDecodeWidthForImageCacheShareTier(int width, int imageWidth) {
  const int c = std::clamp(width, 1, std::max(1, std::min(imageWidth, kMaxDecodeWidth)));
  for (int tier : kTiers) {
    if (tier >= c) return std::min(tier, imageWidth);
  }
  return c;
}

std::optional<AvatarDecodePlan> planAvatarDecode(const CropSquare& crop, QSize photo, double displaySize,
                                                 int minDecodeWidth, double devicePixelRatio) {
  // The negated comparison refuses a NaN size too.
  if (photo.width() <= 0 || photo.height() <= 0 || !(crop.size > 0)) return std::nullopt;
  const double ratio = std::max(kMinPixelRatio, devicePixelRatio);
  // An 80-pixel avatar at ratio 1.5, showing a 600 crop of a 6000-wide photo, needs 1.5 x 80 x
  // 6000 / 600 x 1.45 = 1740, which snaps to 2048.
  const double target = std::ceil(ratio * displaySize * photo.width() / crop.size * kDecodeMargin);
  // Limited while still a double, since converting an out-of-range value to int is undefined. The
  // photo's width has the last word, even over minDecodeWidth.
  double wanted = std::min<double>(std::max<double>(minDecodeWidth, target), kMaxDecodeWidth);
  wanted = std::max(1.0, std::min<double>(wanted, photo.width()));
  const int width = snapDecodeWidthForImageCacheShareTier(int(wanted), photo.width());
  const int height = std::max(1, int(std::lround(double(photo.height()) * width / photo.width())));
  const double scale = double(width) / photo.width();
  const double shown = crop.size * scale;
  if (!std::isfinite(shown) || shown <= 0) return std::nullopt;
  return AvatarDecodePlan{QSize(width, height), scale};
}

}  // namespace zv
