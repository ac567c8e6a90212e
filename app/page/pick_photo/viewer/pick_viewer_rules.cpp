/*
 * Holds the arithmetic and decisions behind the viewers as functions without widgets, so the
 * results depend on the arguments alone. Keys become star or flag marks, zoom requests become
 * transforms, and a slide-show offset becomes the look of one page. Transforms are composed left
 * to right, as QTransform multiplies: the leftmost acts on a point first. PickCompareSet is the
 * one part with state, and its changes never leave a single photo in the set.
 */
#include "page/pick_photo/viewer/pick_viewer_rules.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Physical keys: X11 and Wayland give evdev codes + 8, Windows set-1 scan
// codes; macOS virtual key codes.
#if defined(Q_OS_WIN)
constexpr quint32 kPickScanDigit1 = 0x02, kPickScanP = 0x19, kPickScanX = 0x2D;
#elif defined(Q_OS_MACOS)
constexpr quint32 kPickScanDigit1 = 0, kPickScanP = 0x23, kPickScanX = 0x07;
#else
// The Windows numbers plus 8: 0x19 is 25 and gives 33, 0x2D is 45 and gives 53.
constexpr quint32 kPickScanDigit1 = 10, kPickScanP = 33, kPickScanX = 53;
#endif

std::optional<PickKeyMark> pickMarkOfScanCode(quint32 code) {
#if defined(Q_OS_MACOS)
  // A table, because the codes do not run on: 0x15 is followed by 0x17.
  static const quint32 digits[] = {0x12, 0x13, 0x14, 0x15, 0x17};
  for (int d = 1; d <= 5; ++d) {
    if (code == digits[d - 1]) return PickKeyMark{d, 0};
  }
#else
  // The lower bound is tested first, so the unsigned subtraction cannot wrap. With a base of 10,
  // code 12 gives 3 stars.
  if (code >= kPickScanDigit1 && code < kPickScanDigit1 + 5) return PickKeyMark{int(code - kPickScanDigit1) + 1, 0};
#endif
  if (code == kPickScanP) return PickKeyMark{0, 1};
  if (code == kPickScanX) return PickKeyMark{0, 2};
  return std::nullopt;
}

QTransform pickAboutCentre(const QTransform& t, QSizeF page) {
  const QPointF c(page.width() / 2, page.height() / 2);
  // Moves the centre to the origin, applies t and moves back. At half scale on an 800 × 600 page
  // the corner (0, 0) lands on (200, 150) and the centre stays.
  return QTransform::fromTranslate(-c.x(), -c.y()) * t * QTransform::fromTranslate(c.x(), c.y());
}

// A turn about the vertical axis seen in perspective, about `pivot`.
QTransform pickTurnY(double radians, QPointF pivot) {
  QTransform turn;
  turn.rotateRadians(radians, Qt::YAxis);
  return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * turn * QTransform::fromTranslate(pivot.x(), pivot.y());
}

}  // namespace

quint32 pickScanCodeOfDigit(int digit) {
#if defined(Q_OS_MACOS)
  static const quint32 digits[] = {0x12, 0x13, 0x14, 0x15, 0x17};
  // Out-of-range digits are pulled in, so the table is never read past its ends: 0 acts as 1 and 9
  // as 5.
  return digits[std::clamp(digit, 1, 5) - 1];
#else
  return kPickScanDigit1 + quint32(std::clamp(digit, 1, 5) - 1);
#endif
}
quint32 pickScanCodeOfP() { return kPickScanP; }
quint32 pickScanCodeOfX() { return kPickScanX; }

std::optional<PickKeyMark> pickKeyMark(int qtKey, quint32 nativeScanCode, const QString& text) {
  if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_5) return PickKeyMark{qtKey - Qt::Key_1 + 1, 0};
  if (qtKey == Qt::Key_P) return PickKeyMark{0, 1};
  if (qtKey == Qt::Key_X) return PickKeyMark{0, 2};
  // Reached when the layout gives another logical key: on a French layout the unshifted 1 key
  // types "&", yet its scan code still means one star. A code of 0 carries no key and is skipped.
  if (nativeScanCode != 0) {
    if (std::optional<PickKeyMark> physical = pickMarkOfScanCode(nativeScanCode)) return physical;
  }
  if (text.size() == 1) {
    const QChar c = text.at(0);
    if (c >= QLatin1Char('1') && c <= QLatin1Char('5')) return PickKeyMark{c.unicode() - '0', 0};
    if (c == QLatin1Char('p') || c == QLatin1Char('P')) return PickKeyMark{0, 1};
    if (c == QLatin1Char('x') || c == QLatin1Char('X')) return PickKeyMark{0, 2};
  }
  return std::nullopt;
}

double pickViewerScaleOf(const QTransform& t) {
  // The lengths of the transformed unit axes, so a rotation does not count as zoom.
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// The shift keeps the centre in place: from scale 1 in an 800 px wide viewport, s = 2 and dx =
// -400, so x = 400 maps to 800 - 400. An earlier pan is dropped. From 1 a step out would give
// scale 0, so callers check the range first.
QTransform pickViewerZoomTarget(double scale, bool zoomIn, QSizeF viewport) {
  const double s = zoomIn ? scale + 1 : scale - 1;
  return QTransform(s, 0, 0, s, -(viewport.width() / 2) * (s - 1), -(viewport.height() / 2) * (s - 1));
}

QTransform pickViewerDoubleClickTarget(const QTransform& current, QPointF p) {
  // A pan alone also counts as changed, so a double-click then fits the photo again. Otherwise p
  // stays under the pointer, as 3p - 2p = p.
  if (!current.isIdentity()) return {};
  return QTransform(3, 0, 0, 3, -2 * p.x(), -2 * p.y());
}

QTransform pickViewerWheelZoom(const QTransform& current, QPointF anchor, double dy) {
  const double scale = pickViewerScaleOf(current);
  // The limit applies to the resulting scale, not the factor: at 5 a further turn in gives factor
  // 1 and the view does not drift. From 2, dy = 100 gives about 1.64.
  const double wanted = std::clamp(scale * std::exp(-dy / 500.0), kPickViewerMinWheelScale, kPickViewerMaxScale);
  const double factor = wanted / scale;
  return current * QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(factor, factor) *
         QTransform::fromTranslate(anchor.x(), anchor.y());
}

QTransform pickViewerBlend(const QTransform& a, const QTransform& b, double t) {
  // Blends the six affine entries one by one; perspective entries are not carried over. Halfway
  // from scale 1 to 3 is 2.
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m21(), b.m21()), mix(a.m22(), b.m22()),
                    mix(a.dx(), b.dx()), mix(a.dy(), b.dy()));
}

// Thumbnails are 80 px with 5 px gaps, and 40 is half of one. Index 10 in a 1000 px window gives
// 800 + 45 - 500 + 40 = 385; index 0 gives -465, which the scroll range has to bound.
double pickStripOffset(int index, double windowWidth) { return 80.0 * index + 5.0 * (index - 1) - windowWidth / 2 + 40; }

QStringList pickViewerHelpLines(bool pickedViewer, int pickMode) {
  QStringList lines{QStringLiteral("方向键“← →”：翻看照片")};
  if (pickedViewer || pickMode == 0) {
    lines << QStringLiteral("空格键：选择/取消选择");
  } else {
    lines << QStringLiteral("数字键 1-5：设置星标（再按取消）") << QStringLiteral("P 键：切换旗标 ✓")
          << QStringLiteral("X 键：切换旗标 ✗");
  }
  lines << QStringLiteral("回车键：添加标签和备注") << QStringLiteral("鼠标滚轮：放大缩小") << QStringLiteral("ESC：退出预览");
  return lines;
}

PickCompareSet::Toggle PickCompareSet::toggle(const LocalPhotoPtr& photo, const LocalPhotoPtr& current) {
  Toggle outcome = Toggle::changed;
  if (photos_.contains(photo)) {
    photos_.removeAll(photo);
  } else {
    // With an empty set and A current, toggling B gives A, B. Toggling A itself adds it once,
    // leaving one photo, so the result is ended.
    if (photos_.isEmpty() && current) photos_ << current;
    if (photos_.size() >= kPickCompareMax) {
      outcome = Toggle::full;
    } else if (!photos_.contains(photo)) {
      photos_ << photo;
    }
  }
  // Covers both a removal from a pair and a first photo with no partner. The photo is saved before
  // the clear, as lastLeft() is read afterwards.
  if (photos_.size() == 1) {
    last_left_ = photos_.first();
    photos_.clear();
    return Toggle::ended;
  }
  return outcome;
}

// Unlike toggle, this leaves last_left_ unchanged; a photo outside the set changes nothing.
void PickCompareSet::removeUnpicked(const LocalPhotoPtr& photo) {
  if (!photos_.removeAll(photo)) return;
  if (photos_.size() < 2) photos_.clear();
}

double pickCompareCellAspect(double w, double h, int n, bool stripShown) {
  const double t = stripShown ? 86 : 0;
  const double height = h - 144 - t;
  // Keeps the division below from a zero or negative divisor. Two cells at 1920 × 1080 with the
  // strip are 930 wide and 850 high, about 1.09.
  if (n < 1 || height <= 0) return 1.0;
  return ((w - 40 - 20.0 * (n - 1)) / n) / height;
}

const QStringList& pickSlideEffects() {
  // pickSlideNextEffect wraps at 5, so the length of this list and that number must agree.
  static const QStringList effects{QStringLiteral("cube"), QStringLiteral("fade"), QStringLiteral("slide"),
                                   QStringLiteral("zoom"), QStringLiteral("flip")};
  return effects;
}

PickSlidePageLook pickSlidePageLook(const QString& effect, double x, QSizeF page) {
  PickSlidePageLook look;
  const double ax = std::abs(x);
  if (effect == QLatin1String("cube")) {
    // One full page away the turn is 1.5 radians, about 86°, so the page is almost edge-on.
    look.transform = pickTurnY(1.5 * x, QPointF(page.width() / 2, page.height() / 2));
  } else if (effect == QLatin1String("fade")) {
    if (ax > 1) return {true, false, 0.0, {}};
    look.opacity = std::clamp(1 - ax, 0.0, 1.0);
    // At x = 0.5 the opacity is 0.5 and the scale 0.75; the page never shrinks below half.
    const double s = std::clamp((1 - ax) * 0.5 + 0.5, 0.5, 1.0);
    look.transform = pickAboutCentre(QTransform::fromScale(s, s), page);
  } else if (effect == QLatin1String("slide")) {
    look.transform = QTransform::fromTranslate(x * page.width(), 0);
  } else if (effect == QLatin1String("zoom")) {
    if (ax > 1) return {true, false, 0.0, {}};
    const double s = std::clamp(1 - ax, 0.0, 1.0);
    look.opacity = s;
    QTransform t;
    t.rotateRadians(0.5 * x);
    t.scale(s, s);
    look.transform = pickAboutCentre(t, page);
  } else if (effect == QLatin1String("flip")) {
    if (ax > 1) return {true, false, 0.0, {}};
    // An incoming page swings on its left edge, an outgoing one on its right. Past halfway, at
    // about 45°, the black page replaces the photo.
    const QPointF pivot(x > 0 ? 0.0 : page.width(), page.height() / 2);
    look.transform = pickTurnY(1.57 * x, pivot);
    look.blackPage = ax > 0.5;
  }
  // An unknown effect name ends here with the default look: opaque and unmoved.
  return look;
}

}  // namespace zv
