/*
 * Holds the panel's working crop as fractions of the photo after its quarter turns, and changes it
 * through presets, typed sizes, angles and overlay updates. Most edits set the preset, angle or
 * turn first and then refit the rectangle, because the fitting code reads those fields instead of
 * taking them as arguments. With an angle, the fit is a centred box inside the turned photo;
 * without one, a chosen preset is placed around the old centre. Pixel sizes are derived from the
 * fractions on demand, so the size texts must be rewritten after the rectangle or the turn
 * changes.
 */
#include "controller/portrait_retouch/pr_crop_tool_model.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zv {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A size that is not a number (a damaged sidecar) reads 0.
int pixels(double v) {
  // The bound of 1e9 keeps the conversion to int in range; converting a larger double would be
  // undefined.
  const double rounded = std::round(v);
  return std::isfinite(rounded) && std::abs(rounded) < 1e9 ? int(rounded) : 0;
}

}  // namespace

QString cropAspectPresetLabel(CropAspectPreset preset) {
  switch (preset) {
    case CropAspectPreset::original:
      return QStringLiteral("原始尺寸");
    case CropAspectPreset::free:
      return QStringLiteral("自由");
    case CropAspectPreset::ratio1x1:
      return QStringLiteral("1:1");
    case CropAspectPreset::ratio4x3:
      return QStringLiteral("4:3");
    case CropAspectPreset::ratio3x4:
      return QStringLiteral("3:4");
    case CropAspectPreset::ratio2x3:
      return QStringLiteral("2:3");
    case CropAspectPreset::ratio3x2:
      return QStringLiteral("3:2");
    case CropAspectPreset::ratio16x9:
      return QStringLiteral("16:9");
    case CropAspectPreset::ratio9x16:
      return QStringLiteral("9:16");
    case CropAspectPreset::ratio5x4:
      return QStringLiteral("5:4");
    case CropAspectPreset::ratio4x5:
      return QStringLiteral("4:5");
  }
  return {};
}

std::optional<double> cropAspectPresetRatio(CropAspectPreset preset) {
  switch (preset) {
    case CropAspectPreset::original:
    case CropAspectPreset::free:
      // No ratio here makes callers pick their own: lockedRatio() takes the crop's current
      // proportions, autoAdjustCropForAngle() the photo's.
      return std::nullopt;
    case CropAspectPreset::ratio1x1:
      return 1.0;
    case CropAspectPreset::ratio4x3:
      return 4.0 / 3.0;
    case CropAspectPreset::ratio3x4:
      return 0.75;
    case CropAspectPreset::ratio2x3:
      return 2.0 / 3.0;
    case CropAspectPreset::ratio3x2:
      return 1.5;
    case CropAspectPreset::ratio16x9:
      return 16.0 / 9.0;
    case CropAspectPreset::ratio9x16:
      return 0.5625;
    case CropAspectPreset::ratio5x4:
      return 1.25;
    case CropAspectPreset::ratio4x5:
      return 0.8;
  }
  return std::nullopt;
}

std::optional<double> cropStraightenFraction(double width, double height, double angle) {
  // Written as negated comparisons so that NaN is refused as well.
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Folds the angle into 0..90, where sine and cosine are not negative: -45 becomes 45 and 170
  // becomes 10. A rectangle turned by either angle covers the same area.
  double a = std::fmod(std::abs(angle), 180.0);
  if (a > 90) a = 180 - a;
  const double theta = a * M_PI / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // The tighter of the two sides decides: 6000 x 4000 at 90 degrees gives min(1.5, 0.667), so
  // 0.667.
  return clamp01(std::min(width / (width * c + height * s), height / (width * s + height * c)));
}

// A 6000 x 4000 photo gives 12 pixels; with a longer side under 1000 the floor of 2 applies.
double cropSamplingInset(double width, double height) { return std::max(2.0, 0.002 * std::max(width, height)); }

std::optional<std::pair<double, double>> cropFitInsideTurned(double width, double height, double angle, double ratio,
                                                             double inset) {
  // Both sides must exceed the inset, or the box height computed below would be zero or negative.
  if (!(width > 0) || !(height > 0) || !(ratio > 0) || !(width > inset) || !(height > inset)) return std::nullopt;
  double a = std::fmod(std::abs(angle), 180.0);
  if (a > 90) a = 180 - a;
  const double theta = a * M_PI / 180.0;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // A centred w x h box seen from the turned photo spans
  // (w c + h s) x (w s + h c); with w = ratio h both must fit W x H.
  const double h = std::min((width - inset) / (ratio * c + s), (height - inset) / (ratio * s + c));
  // Back from pixels to fractions: ratio 1 on an unturned 6000 x 4000 photo without inset has h =
  // 4000, giving 0.667 and 1.
  return std::make_pair(clamp01(ratio * h / width), clamp01(h / height));
}

// Going through text yields the same double as the typed decimal, so 12.3456 equals 12.35 exactly.
// 0.004 becomes 0 and then counts as not straightened.
double cropRoundAngle(double angle) { return QString::number(angle, 'f', 2).toDouble(); }

// The stored rectangle is taken as it is, without a refit, even when the state has an angle.
void PrCropToolModel::load(const PrAdjustState& state, int imageWidth, int imageHeight) {
  crop_ = PrCropTransform::of(state);
  image_width_ = imageWidth;
  image_height_ = imageHeight;
  preset_ = CropAspectPreset::original;
  locked_ = true;
  updateTextFields();
}

// An odd number of quarter turns swaps the sides.
int PrCropToolModel::effectiveImageWidth() const { return (crop_.rotation90 & 1) ? image_height_ : image_width_; }

int PrCropToolModel::effectiveImageHeight() const { return (crop_.rotation90 & 1) ? image_width_ : image_height_; }

int PrCropToolModel::cropPixelWidth() const {
  return pixels((crop_.right - crop_.left) * effectiveImageWidth());
}

int PrCropToolModel::cropPixelHeight() const {
  return pixels((crop_.bottom - crop_.top) * effectiveImageHeight());
}

std::optional<double> PrCropToolModel::lockedRatio() const {
  if (!locked_) return std::nullopt;
  if (const std::optional<double> ratio = cropAspectPresetRatio(preset_)) return ratio;
  // With `original` the lock holds the box's present shape, not the photo's: a 3000 x 1000 crop
  // gives 3. An empty box gives none, which also avoids dividing by zero.
  const int w = cropPixelWidth();
  const int h = cropPixelHeight();
  if (w > 0 && h > 0) return double(w) / h;
  return std::nullopt;
}

void PrCropToolModel::updateTextFields() {
  width_text_ = QString::number(cropPixelWidth());
  height_text_ = QString::number(cropPixelHeight());
  // Grows even when the texts stay equal, so that a refused entry such as "12a" is replaced in the
  // panel.
  ++text_revision_;
}

void PrCropToolModel::setFullFrame() {
  crop_.left = crop_.top = 0;
  crop_.right = crop_.bottom = 1;
}

void PrCropToolModel::autoAdjustCropForAngle() {
  // A chosen ratio holds through every turn, so the drop-down keeps naming
  // the box's real proportions; otherwise the photo's own.
  if (const std::optional<double> ratio = cropAspectPresetRatio(preset_)) {
    fitCentred(*ratio);
    return;
  }
  if (crop_.angle == 0) {
    setFullFrame();
    updateTextFields();
    return;
  }
  // With an unknown photo size the rectangle and the texts stay as they are.
  if (effectiveImageHeight() > 0) fitCentred(double(effectiveImageWidth()) / effectiveImageHeight());
}

// Replaces the rectangle by the largest centred one; its former place and size are lost. The angle
// must already be set.
void PrCropToolModel::fitCentred(double ratio) {
  const double w = effectiveImageWidth();
  const double h = effectiveImageHeight();
  // A turned photo's edge pixels are not filled up to the very edge: the
  // box keeps a few pixels off it.
  const std::optional<std::pair<double, double>> fit =
      cropFitInsideTurned(w, h, crop_.angle, ratio, crop_.angle != 0 ? cropSamplingInset(w, h) : 0);
  if (!fit) return;
  crop_.left = (1 - fit->first) / 2;
  crop_.right = (1 + fit->first) / 2;
  crop_.top = (1 - fit->second) / 2;
  crop_.bottom = (1 + fit->second) / 2;
  updateTextFields();
}

void PrCropToolModel::applyCropRatio(double ratio) {
  const double w = effectiveImageWidth();
  const double h = effectiveImageHeight();
  // Without the picture's size no rectangle of that ratio can be placed.
  if (!(w > 0) || !(h > 0)) return;
  // On a straightened photo only a centred box keeps the corners inside it.
  if (crop_.angle != 0) {
    fitCentred(ratio);
    return;
  }
  double width = 1;
  double height = 1;
  // A ratio wider than the photo takes the full width: 16:9 on 6000 x 4000 leaves a height of
  // 0.84375. Otherwise the full height is kept.
  if (ratio > w / h) {
    height = w / ratio / h;
  } else {
    width = h * ratio / w;
  }
  // Keeps the old centre, then shifts the box back inside: a crop 0.8..1.0 made 0.667 wide would
  // span 0.567..1.233 and moves to 0.333..1.
  double left = (crop_.left + crop_.right) / 2 - width / 2;
  double top = (crop_.top + crop_.bottom) / 2 - height / 2;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (left + width > 1) left = 1 - width;
  if (top + height > 1) top = 1 - height;
  crop_.left = clamp01(left);
  crop_.top = clamp01(top);
  crop_.right = clamp01(left + width);
  crop_.bottom = clamp01(top + height);
  updateTextFields();
}

bool PrCropToolModel::choosePreset(CropAspectPreset preset) {
  // Set before any refit, since autoAdjustCropForAngle() reads it.
  preset_ = preset;
  if (preset == CropAspectPreset::original) {
    locked_ = true;
    setFullFrame();
    updateTextFields();
    // Straightened, the full frame would show corners outside the photo.
    if (crop_.angle != 0) autoAdjustCropForAngle();
    return true;
  }
  if (preset == CropAspectPreset::free) {
    locked_ = false;
    return false;
  }
  locked_ = true;
  // The preset and the lock stay chosen even though no rectangle can be placed yet.
  if (effectiveImageWidth() <= 0 || effectiveImageHeight() <= 0) return false;
  applyCropRatio(*cropAspectPresetRatio(preset));
  return true;
}

bool PrCropToolModel::setAngle(double value) {
  crop_.angle = cropRoundAngle(value);
  autoAdjustCropForAngle();
  return true;
}

bool PrCropToolModel::rotateLeft() {
  // Three turns right equal one left. The second modulo keeps the result in 0..3 for a negative
  // stored value: -6 gives 1.
  crop_.rotation90 = ((crop_.rotation90 + 3) % 4 + 4) % 4;
  refitAfterQuarterTurn();
  return true;
}

bool PrCropToolModel::rotateRight() {
  crop_.rotation90 = ((crop_.rotation90 + 1) % 4 + 4) % 4;
  refitAfterQuarterTurn();
  return true;
}

void PrCropToolModel::refitAfterQuarterTurn() {
  // The full frame also remains as the result when the refit finds no photo size.
  setFullFrame();
  updateTextFields();
  // The full frame of a straightened photo, or of one with a chosen ratio,
  // would show the corners outside the photo or another ratio.
  if (crop_.angle != 0 || cropAspectPresetRatio(preset_)) autoAdjustCropForAngle();
}

bool PrCropToolModel::flipHorizontal() {
  crop_.flipH = !crop_.flipH;
  return true;
}

bool PrCropToolModel::flipVertical() {
  crop_.flipV = !crop_.flipV;
  return true;
}

bool PrCropToolModel::resetTransform() {
  crop_.angle = 0;
  crop_.flipH = crop_.flipV = false;
  crop_.rotation90 = 0;
  // Undoing an odd turn swaps the photo's sides, so the pixel sizes change although the fractions
  // do not.
  updateTextFields();
  return true;
}

bool PrCropToolModel::resetCropRect() {
  setFullFrame();
  // Must precede the refit below, which would otherwise fit the old preset's ratio.
  preset_ = CropAspectPreset::original;
  locked_ = true;
  updateTextFields();
  if (crop_.angle != 0) autoAdjustCropForAngle();
  return true;
}

bool PrCropToolModel::submitWidth(const QString& text) { return submitSize(text, true); }

bool PrCropToolModel::submitHeight(const QString& text) { return submitSize(text, false); }

bool PrCropToolModel::submitSize(const QString& text, bool width) {
  // Read before an edge moves, because it may come from the current box: typing width 1500 into a
  // 3000 x 1000 crop must give height 500.
  const std::optional<double> ratio = lockedRatio();
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  const QString trimmed = text.trimmed();
  const double along = width ? effectiveImageWidth() : effectiveImageHeight();
  const double across = width ? effectiveImageHeight() : effectiveImageWidth();
  // Read as a real so that an overlong number is cut at the picture's edge
  // like any other too large size; a picture of unknown size takes none.
  const double typed = digits.match(trimmed).hasMatch() ? trimmed.toDouble() : 0;
  if (typed < 1 || !(along > 0) || !(across > 0)) {
    updateTextFields();
    return false;
  }
  // The left and top edges stay fixed, so the photo's edge may cut further: from left 0.25, a
  // typed 6000 ends at 4500.
  const double size = std::clamp(std::floor(typed), 1.0, along);
  if (width) {
    crop_.right = clamp01(crop_.left + size / along);
    // This side is cut on its own: 1:1 with width 3500 from top 0.25 of 4000 pixels gets height
    // 3000.
    if (ratio) crop_.bottom = clamp01(crop_.top + (size / *ratio) / across);
  } else {
    crop_.bottom = clamp01(crop_.top + size / along);
    if (ratio) crop_.right = clamp01(crop_.left + (size * *ratio) / across);
  }
  updateTextFields();
  return true;
}

bool PrCropToolModel::takeUpdate(const PrCropRectEvent& event) {
  if (event.source == QStringLiteral("panel")) return false;
  // Compared before the angle is overwritten below.
  const bool changed = event.crop.angle != crop_.angle;
  crop_.left = event.crop.left;
  crop_.top = event.crop.top;
  crop_.right = event.crop.right;
  crop_.bottom = event.crop.bottom;
  crop_.angle = event.crop.angle;
  if (changed) {
    autoAdjustCropForAngle();
  } else if (const std::optional<double> ratio = cropAspectPresetRatio(preset_)) {
    // A drag that gave the box other proportions: the drop-down says so.
    const int w = cropPixelWidth();
    const int h = cropPixelHeight();
    // The 1% tolerance absorbs rounding to whole pixels. For 4:5 it is 0.008, so a 1200 x 1800
    // box, 0.667, switches to `free`.
    if (w > 0 && h > 0 && std::abs(double(w) / h - *ratio) > *ratio * 0.01) {
      preset_ = CropAspectPreset::free;
      locked_ = false;
    }
  }
  updateTextFields();
  return changed;
}

bool PrCropToolModel::isCropRectModified() const {
  // Negating the whole test makes a NaN edge count as modified.
  return !(crop_.left == 0 && crop_.top == 0 && crop_.right == 1 && crop_.bottom == 1);
}

bool PrCropToolModel::isTransformModified() const {
  return crop_.angle != 0 || crop_.flipH || crop_.flipV || crop_.rotation90 != 0;
}

}  // namespace zv
