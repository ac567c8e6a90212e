// Where a face avatar is cut from its photo, and at which width the photo is
// decoded for it, so that avatars of one photo at similar sizes share one
// decoded image.
#pragma once

#include <QRectF>
#include <QSize>

#include <array>
#include <optional>

namespace zv {

// The face as the avatar needs it, in photo pixels: the box and the five key
// points (left eye, right eye, nose, left and right mouth corner), each
// point present only when both of its coordinates are.
struct AvatarFace {
  QRectF box;
  std::array<std::optional<QPointF>, 5> points{};
};

// The square to show, in photo pixels.
struct CropSquare {
  double left = 0;
  double size = 0;
  double top = 0;
};

// An ID-photo framing, from well above the eyes to below the mouth: from the
// eyes and nose when both are present, else from the box; a framing whose
// side is not a positive number falls back to the box's longer side centred
// on the box. The square always lies inside the [imageWidth] x [imageHeight]
// photo.
CropSquare computeIdPhotoCropSquareLogical(const AvatarFace& face, double imageWidth, double imageHeight);

// [width] limited to 1..min(imageWidth, 8192) and snapped up to the first of
// 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192 (never above
// the photo's width).
int snapDecodeWidthForImageCacheShareTier(int width, int imageWidth);

// How an avatar of [displaySize] logical pixels decodes a [photo]-sized photo
// to show [crop]: the decoded size and the scale from photo to decoded
// pixels. None when the crop does not fit a finite positive square.
struct AvatarDecodePlan {
  QSize decoded;
  double scale = 0;  // decoded width / photo width
};
std::optional<AvatarDecodePlan> planAvatarDecode(const CropSquare& crop, QSize photo, double displaySize,
                                                 int minDecodeWidth, double devicePixelRatio);

}  // namespace zv
