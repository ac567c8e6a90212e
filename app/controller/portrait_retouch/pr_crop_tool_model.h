// The crop tool panel's working copy of a photo's geometry and every edit
// the panel offers on it: aspect presets, typed pixel sizes with the ratio
// lock, straightening, quarter turns, flips, resets and the edits that
// arrive from the overlay. Nothing here reaches the photo's state before the
// page takes confirmResult().
#pragma once

#include <QString>

#include <optional>
#include <utility>

#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_retouch_events.h"

namespace zv {

enum class CropAspectPreset {
  original,
  free,
  ratio1x1,
  ratio4x3,
  ratio3x4,
  ratio2x3,
  ratio3x2,
  ratio16x9,
  ratio9x16,
  ratio5x4,
  ratio4x5,
};
inline constexpr int kCropAspectPresetCount = 11;

QString cropAspectPresetLabel(CropAspectPreset preset);
// Width over height in pixels; none for `original` and `free`.
std::optional<double> cropAspectPresetRatio(CropAspectPreset preset);

// The eight values the panel hands to the page on confirmation, in the
// order of the photo's crop fields.
using CropConfirmResult = PrCropTransform;

// The largest centred rectangle with the picture's own proportions that
// stays inside the picture turned by `angle` degrees: the side fraction s,
// the rectangle being (1 - s) / 2 .. (1 + s) / 2 on both axes. None when a
// side of the picture is not above 0.
std::optional<double> cropStraightenFraction(double width, double height, double angle);

// The relative width and height of the largest centred box of `ratio`
// (width over height in pixels) inside the picture turned by `angle`
// degrees, kept `inset` pixels inside it. None when a side or the ratio is
// not above 0, or a side not above the inset.
std::optional<std::pair<double, double>> cropFitInsideTurned(double width, double height, double angle, double ratio,
                                                             double inset = 0);
// The pixels a box on a straightened picture keeps off its edge: the
// export fills a turned picture's outermost pixels with black.
double cropSamplingInset(double width, double height);

// The angle as the panel keeps it: two decimals.
double cropRoundAngle(double angle);

class PrCropToolModel {
 public:
  // Reads the geometry of `state`; the preset returns to `original` with
  // the ratio locked and the size fields are refreshed. `imageWidth` and
  // `imageHeight` are the photo's size before quarter turns.
  void load(const PrAdjustState& state, int imageWidth, int imageHeight);

  const PrCropTransform& crop() const { return crop_; }
  CropAspectPreset aspectPreset() const { return preset_; }
  bool ratioLocked() const { return locked_; }
  int imageWidth() const { return image_width_; }
  int imageHeight() const { return image_height_; }

  // The photo's size after the quarter turns.
  int effectiveImageWidth() const;
  int effectiveImageHeight() const;
  // The crop's size in pixels, rounded half away from zero.
  int cropPixelWidth() const;
  int cropPixelHeight() const;
  // Width over height kept by typed sizes, or none while unlocked.
  std::optional<double> lockedRatio() const;

  // The texts the two size fields show, and a count that grows each time
  // they are written (the panel then rewrites its fields).
  QString widthText() const { return width_text_; }
  QString heightText() const { return height_text_; }
  int textRevision() const { return text_revision_; }

  // Every edit below returns true when a "panel" update is due.
  bool choosePreset(CropAspectPreset preset);
  bool setAngle(double value);
  bool rotateLeft();
  bool rotateRight();
  bool flipHorizontal();
  bool flipVertical();
  bool resetTransform();
  bool resetCropRect();
  // A typed size: a whole number of at least 1 sets that side (cut at the
  // picture's edge) and, with a locked ratio, the other side; anything else
  // only writes the current size back into the fields.
  bool submitWidth(const QString& text);
  bool submitHeight(const QString& text);
  // Only the lock changes; nothing is sent.
  void toggleRatioLock() { locked_ = !locked_; }
  // An update from elsewhere ("panel" ones are the panel's own and are
  // ignored): takes rectangle and angle, refits to a new angle, and asks to
  // send the refitted rectangle back when the angle changed.
  bool takeUpdate(const PrCropRectEvent& event);

  bool isCropRectModified() const;
  bool isTransformModified() const;
  CropConfirmResult confirmResult() const { return crop_; }

 private:
  void updateTextFields();
  void autoAdjustCropForAngle();
  void applyCropRatio(double ratio);
  void fitCentred(double ratio);
  void refitAfterQuarterTurn();
  bool submitSize(const QString& text, bool width);
  void setFullFrame();

  PrCropTransform crop_;
  int image_width_ = 0;
  int image_height_ = 0;
  CropAspectPreset preset_ = CropAspectPreset::original;
  bool locked_ = true;
  QString width_text_;
  QString height_text_;
  int text_revision_ = 0;
};

}  // namespace zv
