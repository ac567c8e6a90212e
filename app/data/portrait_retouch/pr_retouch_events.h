// Payloads of the retouch events on the event bus. Each is an immutable
// record sent as std::shared_ptr<const T>; a listener reads it with
// prEventPayload<T>() and ignores an event whose payload is of another type.
#pragma once

#include <QString>

#include <any>
#include <array>
#include <memory>
#include <optional>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_retouch_params.h"

namespace zv {

// The crop geometry of a photo: fractions of the photo after its quarter
// turns (full frame 0, 0, 1, 1), angle in degrees, flips, quarter turns.
struct PrCropTransform {
  double left = 0, top = 0, right = 1, bottom = 1, angle = 0;
  bool flipH = false, flipV = false;
  int rotation90 = 0;

  static PrCropTransform of(const PrAdjustState& state);
  // Every value equal; a value that is not a number always differs.
  bool operator==(const PrCropTransform& other) const;
  bool isFullRect() const { return left == 0 && top == 0 && right == 1 && bottom == 1; }
  bool hasTransform() const { return flipH || flipV || rotation90 != 0 || angle != 0; }
};

struct PrCropModeEvent {
  bool active = false;
  PrCropTransform crop;
};

struct PrCropRectEvent {
  PrCropTransform crop;  // flips and turns are not known to the overlay
  QString source;  // "panel" or "overlay"
};

struct PrApplyPresetEvent {
  PrAdjustState state;  // crop fields at their defaults
  qint64 presetId = 0;
};

struct PrPreviewUpdateEvent {
  std::optional<QString> imagePath;  // none with the id when no photo is shown
  std::optional<qint64> imageId;
  RetouchParams params;
  QString cacheDir;
  std::optional<qint64> appliedPresetId;
  PrCropTransform crop;
  bool colorOnly = false;
  bool skipThumb = false;
  bool force = false;
};

// Pixel counts per 8-bit value of each channel; alpha is not counted.
struct PrHistogramData {
  std::array<qint64, 256> red{};
  std::array<qint64, 256> green{};
  std::array<qint64, 256> blue{};
};

template <typename T>
std::any prEventPayload(T value) {
  return std::make_shared<const T>(std::move(value));
}

// The record carried by `payload`, or null for another or no payload.
template <typename T>
const T* prEventPayload(const std::any& payload) {
  const auto* held = std::any_cast<std::shared_ptr<const T>>(&payload);
  return held && *held ? held->get() : nullptr;
}

}  // namespace zv
