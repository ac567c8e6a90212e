// The rules of the full-screen pick viewers and the slide show that hold no
// widget: keys to marks, zoom and double-click targets, the strip's offset,
// the compare set and the slide-show effects, so that the pages only draw.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <optional>

#include "controller/pick_photo/local_photo.h"

namespace zv {

inline constexpr double kPickViewerMaxScale = 5.0;
inline constexpr double kPickViewerMinWheelScale = 0.8;
inline constexpr int kPickViewerAnimationMs = 300;
inline constexpr int kPickCompareMax = 4;

// A star value (1..5) or a flag (1 accept, 2 reject) a key asks for.
struct PickKeyMark {
  int stars = 0;
  int flag = 0;
  bool operator==(const PickKeyMark&) const = default;
};

// From the logical key (digits 1..5, P, X), else the physical key (the main
// row's digits, P and X wherever the layout puts other letters on them),
// else the typed character. A star wins over a flag.
std::optional<PickKeyMark> pickKeyMark(int qtKey, quint32 nativeScanCode, const QString& text);
// The physical keys' scan codes on this platform, for tests and the check.
quint32 pickScanCodeOfDigit(int digit);
quint32 pickScanCodeOfP();
quint32 pickScanCodeOfX();

// The value a press of n (stars) or f (flag) sets: the same value clears.
inline int pickToggledValue(int current, int pressed) { return current == pressed ? 0 : pressed; }

// The largest axis scale of a view transform.
double pickViewerScaleOf(const QTransform& t);
// One zoom step from `scale` about the viewport's centre; not clamped.
QTransform pickViewerZoomTarget(double scale, bool zoomIn, QSizeF viewport);
// Three times about `p` from the identity, back to the identity otherwise.
QTransform pickViewerDoubleClickTarget(const QTransform& current, QPointF p);
// A wheel turn of `dy` logical pixels about `anchor`, kept within 0.8..5.
QTransform pickViewerWheelZoom(const QTransform& current, QPointF anchor, double dy);
// The straight blend of two transforms at t (0..1), for the animation.
QTransform pickViewerBlend(const QTransform& from, const QTransform& to, double t);
inline bool pickViewerCanZoomOut(double scale) { return scale > 1.0 + 1e-9; }
inline bool pickViewerCanZoomIn(double scale) { return scale < kPickViewerMaxScale - 1e-9; }

// The thumbnail strip's target offset that brings thumbnail i to about the
// middle of a window `windowWidth` wide, before the scroll range bounds it.
double pickStripOffset(int index, double windowWidth);
// The index a viewer of picked photos shows after unpicking the current one.
inline int pickIndexAfterUnpick(int index) { return index > 0 ? index - 1 : index; }

// The shortcut help, one line each.
QStringList pickViewerHelpLines(bool pickedViewer, int pickMode);

// The ordered photos of compare mode: none, or 2..4 after every change.
class PickCompareSet {
 public:
  enum class Toggle { changed, full, ended };
  // Adds or removes `photo`; the current photo joins first. `ended`: one
  // photo was left, it is `lastLeft()` and the set is empty again.
  Toggle toggle(const LocalPhotoPtr& photo, const LocalPhotoPtr& current);
  // The unpick flow's removal: fewer than two left empties the set.
  void removeUnpicked(const LocalPhotoPtr& photo);
  void clear() { photos_.clear(); }
  bool active() const { return !photos_.isEmpty(); }
  bool contains(const LocalPhotoPtr& photo) const { return photos_.contains(photo); }
  const QList<LocalPhotoPtr>& photos() const { return photos_; }
  const LocalPhotoPtr& lastLeft() const { return last_left_; }

 private:
  QList<LocalPhotoPtr> photos_;
  LocalPhotoPtr last_left_;
};

// Width to height of each of n compare cells in a W × H window.
double pickCompareCellAspect(double windowWidth, double windowHeight, int n, bool stripShown);

// The slide show's effects in their fixed order; the index moves on before
// each advance, so the first transition is "fade".
const QStringList& pickSlideEffects();
inline int pickSlideNextEffect(int index) { return (index + 1) % 5; }

// How one page is drawn at offset x (0 at rest, 1..0 coming in, 0..−1
// going out) under an effect, in the page's own coordinates.
struct PickSlidePageLook {
  bool blank = false;      // nothing is drawn
  bool blackPage = false;  // a black page stands in for the photo
  double opacity = 1.0;
  QTransform transform;    // applied about the page as the effect says
};
PickSlidePageLook pickSlidePageLook(const QString& effect, double x, QSizeF page);

}  // namespace zv
