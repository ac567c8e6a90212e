/*
 * Does the preview's arithmetic without touching a widget: fitting, panning limits, hit tests,
 * zoom steps and the long strip's layout, plus the linked fields of the size form and the editing
 * of SVG artwork. In a strip one side is chosen and the other follows from the photos; the reverse
 * question is answered by a binary search over the forward one. The size form builds on both
 * directions to keep its two texts consistent and within kJigsawMaxSide.
 */
#include "page/tools/jigsaw/jigsaw_preview_math.h"

#include <QRegularExpression>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace zv::jigsaw {

namespace {

// Half away from zero.
int jigsawSizeNearest(double v) { return int(std::round(v)); }

// Empty, non-numeric and negative text gives 0, as does a number too long for 64 bits. The cap of
// a million keeps the cast to int in range and is still cut to the side limit by the callers.
int jigsawTypedNumber(const QString& text) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  if (!ok || v < 0) return 0;
  return int(std::min<qlonglong>(v, 1'000'000));
}

// Finds the side from 1 to kJigsawMaxSide whose length comes nearest to the target; length must
// not fall as the side grows. Rounded lengths can step over the target, so the best side tried is
// remembered: with lengths of twice the side and a target of 7, sides 3 and 4 are equally near and
// the one tried first stays. If all lengths are 0, the answer is 1.
template <typename Length>
int solveJigsawSideFor(int target, Length length) {
  if (target < 1) return 0;
  int best = 1;
  double bestDiff = std::abs(length(1) - target);
  int lo = 1, hi = kJigsawMaxSide;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const double v = length(mid);
    if (std::abs(v - target) < bestDiff) {
      best = mid;
      bestDiff = std::abs(v - target);
    }
    if (v < target) lo = mid + 1;
    else if (v == target) return mid;
    else hi = mid - 1;
  }
  return best;
}

}  // namespace

// The smaller of the two ratios, so the whole picture fits: 2400 x 1200 in 600 x 600 gives 0.25.
// An empty size gives 1.
double jigsawFitScale(double width, double height, double maxWidth, double maxHeight) {
  if (width <= 0 || height <= 0) return 1;
  return std::clamp(std::min(maxWidth / width, maxHeight / height), 0.05, 4.0);
}

// How far a cover-fitted photo can shift from the centre before it bares its slot. A 3000 x 2000
// photo in a 300 x 300 slot is scaled by 0.15 to 450 x 300, which leaves 75 to either side and
// nothing vertically. An unknown size is taken as the slot's own, so there is no room to move.
QPointF jigsawMaxOffset(const std::optional<PhotoSize>& size, QSizeF slot) {
  const double pw = size && size->width > 0 && size->height > 0 ? size->width : slot.width();
  const double ph = size && size->width > 0 && size->height > 0 ? size->height : slot.height();
  if (pw <= 0 || ph <= 0) return {};
  const double c = std::max(slot.width() / pw, slot.height() / ph);
  return {std::max(pw * c - slot.width(), 0.0) / 2, std::max(ph * c - slot.height(), 0.0) / 2};
}

QPointF clampJigsawOffset(QPointF offset, QPointF max) {
  return {std::clamp(offset.x(), -max.x(), max.x()), std::clamp(offset.y(), -max.y(), max.y())};
}

// Edges belong to the cell on both sides, so on a shared edge the cell listed first wins.
std::optional<int> gridCellAt(const GridLayout& layout, const GridGeometry& geometry, QPointF point) {
  for (const GridCell& c : layout.cells) {
    const QRectF r = geometry.cell(c);
    if (r.left() <= point.x() && point.x() <= r.right() && r.top() <= point.y() && point.y() <= r.bottom())
      return c.index;
  }
  return std::nullopt;
}

// Snaps the slot's edges to device pixels and pulls them in by half of one. At ratio 2 a width of
// 100.2 snaps to 100 and is then clipped from 0.25 to 99.75.
QRectF psdSlotClipRect(QSizeF size, double devicePixelRatio) {
  const double r = std::clamp(devicePixelRatio, 0.5, 16.0);
  const QRectF full(QPointF(0, 0), size);
  auto snap = [r](double e) { return std::round(e * r) / r; };
  QRectF clip = QRectF(QPointF(snap(0), snap(0)), QPointF(snap(size.width()), snap(size.height()))).intersected(full);
  if (clip.width() > 1 / r && clip.height() > 1 / r) clip.adjust(0.5 / r, 0.5 / r, -0.5 / r, -0.5 / r);
  // A slot so thin that both edges snap together would vanish, so it is left unclipped.
  if (!(clip.left() < clip.right()) || !(clip.top() < clip.bottom())) return full;
  return clip;
}

// A scale between two steps counts as the lower one: zooming in goes to the step above, zooming
// out to the one below that lower step. No value means there is nothing to change.
std::optional<int> wheelZoomStep(double scale, double delta) {
  if (delta == 0) return std::nullopt;
  const int whole = int(scale);
  int k = 0;
  if (whole > kJigsawZoomSteps.back()) {
    k = int(kJigsawZoomSteps.size()) - 1;
  } else {
    for (int i = 0; i < int(kJigsawZoomSteps.size()); ++i)
      if (kJigsawZoomSteps[size_t(i)] <= whole) k = i;
  }
  // k + 1 reaches 15 at most, so the table needs at least 16 steps for this bound to hold.
  if (delta < 0 && k <= 14) return kJigsawZoomSteps[size_t(k + 1)];
  if (delta > 0 && k >= 1) return kJigsawZoomSteps[size_t(k - 1)];
  return std::nullopt;
}

// Earlier items and their gaps come first: with a border of 10, spacing of 5 and a first length of
// 100, item 1 starts at 115.
QRectF LongImageLayout::item(int i) const {
  if (i < 0 || i >= lengths.size()) return {};
  double along = border;
  for (int j = 0; j < i; ++j) along += lengths[j] + spacing;
  return vertical ? QRectF(border, along, inner, lengths[i]) : QRectF(along, border, lengths[i], inner);
}

// Lays the photos in one row or column of equal breadth. Border and spacing are percentages of a
// fifth of the base: a vertical strip 1000 wide with border 50 has a border of 100 and an inner
// width of 800, where a 4000 x 3000 photo is 600 tall. Without any known size the layout stays
// empty.
LongImageLayout longImageLayout(const QList<std::optional<PhotoSize>>& sizes, const QList<bool>& unreadable,
                                bool vertical, int longImageWidth, int longImageHeight, double borderWidth,
                                double spacing) {
  LongImageLayout out;
  out.vertical = vertical;
  const auto first = std::find_if(sizes.begin(), sizes.end(), [](const auto& s) { return s.has_value(); });
  if (first == sizes.end()) return out;
  const int typed = vertical ? longImageWidth : longImageHeight;
  double base = typed >= 1 ? typed : (vertical ? (*first)->width : (*first)->height);
  base = std::clamp(base, 0.0, kLongImageMaxBase);
  auto lay = [&](double b) {
    out.base = b;
    out.border = borderWidth / 100 * b * 0.2;
    out.spacing = spacing / 100 * b * 0.2;
    out.inner = b - 2 * out.border;
    out.lengths.clear();
    out.placeholder.clear();
    double length = 2 * out.border;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
      const auto& s = sizes[i];
      // A photo without a usable size holds a square place, but is marked as a placeholder only
      // when it is known to be unreadable, not while its size is still coming.
      const bool hole = !s || s->width < 1 || s->height < 1;
      const double l = hole ? out.inner : vertical ? out.inner / s->width * s->height : out.inner / s->height * s->width;
      out.lengths << l;
      out.placeholder << (hole && unreadable.value(i));
      length += l;
    }
    length += double(sizes.size() - 1) * out.spacing;
    out.width = vertical ? b : length;
    out.height = vertical ? length : b;
  };
  lay(base);
  const double larger = std::max(out.width, out.height);
  // Lengths, border and spacing all grow in proportion to the base, so one second pass with a
  // smaller base is enough: a strip twice too long gets half the base. Rounding down keeps it from
  // passing the limit again.
  if (larger > kJigsawMaxSide) lay(std::clamp(std::floor(kJigsawMaxSide / larger * base), 1.0, kLongImageMaxBase));
  return out;
}

// The width of a horizontal strip of this height, rounded up; 0 while no photo's size is known.
int longImageWidthFor(int height, const JigsawSizeInputs& in) {
  const bool any = std::any_of(in.sizes.begin(), in.sizes.end(), [](const auto& s) { return s.has_value(); });
  if (in.sizes.isEmpty() || !any) return 0;
  return int(std::ceil(followingStripSide(in.sizes, height, in.borderWidth, in.spacing, false)));
}

int longImageHeightFor(int width, const JigsawSizeInputs& in) {
  const bool any = std::any_of(in.sizes.begin(), in.sizes.end(), [](const auto& s) { return s.has_value(); });
  if (in.sizes.isEmpty() || !any) return 0;
  return int(std::ceil(followingStripSide(in.sizes, width, in.borderWidth, in.spacing, true)));
}

// The reverse of longImageWidthFor(), by search, so the width it leads to may differ slightly from
// the one asked for.
int solveHeightByTargetWidth(int width, const JigsawSizeInputs& in) {
  return solveJigsawSideFor(width, [&in](int h) { return double(longImageWidthFor(h, in)); });
}

int solveWidthByTargetHeight(int height, const JigsawSizeInputs& in) {
  return solveJigsawSideFor(height, [&in](int w) { return double(longImageHeightFor(w, in)); });
}

// The ratio is fixed from the opening size and the edits do not update it, so rounding does not
// build up from one keystroke to the next.
JigsawSizeForm::JigsawSizeForm(const JigsawSizeInputs& in, int jigsawWidth, int jigsawHeight) : in_(in) {
  const int w = jigsawWidth < 1 ? 1200 : jigsawWidth, h = jigsawHeight < 1 ? 1200 : jigsawHeight;
  widthText = QString::number(w);
  heightText = QString::number(h);
  ratio_ = double(w) / h;
}

// The typed text is left as it is unless a limit forces another number. Locked at 1200 x 600,
// typing 1000 sets the height to 500; if the height would pass the limit, it stops there and the
// width is worked back from it.
void JigsawSizeForm::editWidth(const QString& text) {
  widthText = text;
  int v = jigsawTypedNumber(text);
  if (v > kJigsawMaxSide) {
    v = kJigsawMaxSide;
    widthText = QString::number(v);
  }
  if (!in_.longImage) {
    if (!ratioLocked) return;
    int h = ratio_ != 0 ? jigsawSizeNearest(v / ratio_) : 0;
    if (h > kJigsawMaxSide && ratio_ > 0) {
      v = jigsawSizeNearest(ratio_ * kJigsawMaxSide);
      widthText = QString::number(v);
      h = kJigsawMaxSide;
    }
    heightText = QString::number(h < 1 ? 0 : h);
    return;
  }
  // A half-typed or empty field leaves the other side alone.
  if (v <= 0) return;
  int h = in_.vertical ? longImageHeightFor(v, in_) : solveHeightByTargetWidth(v, in_);
  if (h > kJigsawMaxSide) {
    const int fit = in_.vertical ? solveWidthByTargetHeight(kJigsawMaxSide, in_) : longImageWidthFor(kJigsawMaxSide, in_);
    widthText = QString::number(std::min(kJigsawMaxSide, fit));
    h = kJigsawMaxSide;
  }
  heightText = QString::number(h);
}

// The mirror of editWidth(): here the horizontal strip is computed directly and the vertical one
// needs the search.
void JigsawSizeForm::editHeight(const QString& text) {
  heightText = text;
  int v = jigsawTypedNumber(text);
  if (v > kJigsawMaxSide) {
    v = kJigsawMaxSide;
    heightText = QString::number(v);
  }
  if (!in_.longImage) {
    if (!ratioLocked) return;
    int w = jigsawSizeNearest(v * ratio_);
    if (w > kJigsawMaxSide && ratio_ != 0) {
      v = jigsawSizeNearest(kJigsawMaxSide / ratio_);
      heightText = QString::number(v);
      w = kJigsawMaxSide;
    }
    widthText = QString::number(w < 1 ? 0 : w);
    return;
  }
  if (v <= 0) return;
  int w = in_.vertical ? solveWidthByTargetHeight(v, in_) : longImageWidthFor(v, in_);
  if (w > kJigsawMaxSide) {
    const int fit = in_.vertical ? longImageHeightFor(kJigsawMaxSide, in_) : solveHeightByTargetWidth(kJigsawMaxSide, in_);
    heightText = QString::number(std::min(kJigsawMaxSide, fit));
    w = kJigsawMaxSide;
  }
  widthText = QString::number(w);
}

// Returns the reason when the lock cannot be changed, nothing when it was. Locking again
// recomputes the height from the width at the opening ratio: opened at 1200 x 600 and edited to
// 1000 x 900, it goes back to 1000 x 500.
std::optional<QString> JigsawSizeForm::toggleLock() {
  if (!in_.longImage && in_.svgTemplate) return QStringLiteral("不规则模板不支持调整比例");
  if (in_.longImage) return QStringLiteral("长图模式不支持调整比例");
  ratioLocked = !ratioLocked;
  if (ratioLocked) {
    const int w = jigsawTypedNumber(widthText);
    if (w > 0) {
      const int h = ratio_ != 0 ? jigsawSizeNearest(w / ratio_) : 0;
      heightText = QString::number(h < 1 ? 0 : h);
    }
  }
  return std::nullopt;
}

// Refuses sizes below 1 and leaves the fields untouched then; otherwise the fields are rewritten
// to what is saved.
std::optional<JigsawSizeForm::Saved> JigsawSizeForm::save() {
  int w = jigsawTypedNumber(widthText), h = jigsawTypedNumber(heightText);
  if (w < 1 || h < 1) return std::nullopt;
  if (ratioLocked && ratio_ > 0) h = jigsawSizeNearest(w / ratio_);
  Saved out;
  // In a strip the side across it is what counts: the other is recomputed from the photos,
  // whatever its field says.
  if (in_.longImage && in_.vertical) {
    w = std::min(w, kJigsawMaxSide);
    h = longImageHeightFor(w, in_);
    if (h > kJigsawMaxSide) {
      w = solveWidthByTargetHeight(kJigsawMaxSide, in_);
      h = kJigsawMaxSide;
    }
    out.longImageWidth = w;
  } else if (in_.longImage) {
    h = std::min(h, kJigsawMaxSide);
    w = longImageWidthFor(h, in_);
    if (w > kJigsawMaxSide) {
      h = solveHeightByTargetWidth(kJigsawMaxSide, in_);
      w = kJigsawMaxSide;
    }
    out.longImageHeight = h;
  } else {
    // With the ratio locked the width leads, and the height gives way to it unless the height
    // passes the limit.
    if (ratioLocked) {
      w = std::min(w, kJigsawMaxSide);
      if (ratio_ > 0) h = jigsawSizeNearest(w / ratio_);
      if (h >= kJigsawMaxSide + 1) {
        if (ratio_ > 0) w = jigsawSizeNearest(ratio_ * kJigsawMaxSide);
        h = kJigsawMaxSide;
      }
    } else {
      w = std::min(w, kJigsawMaxSide);
      h = std::min(h, kJigsawMaxSide);
    }
    out.templateWidth = w;
    out.templateHeight = h;
  }
  widthText = QString::number(w);
  heightText = QString::number(h);
  out.width = w;
  out.height = h;
  return out;
}

// Copies the artwork token by token and changes just the elements that stand for slots: filled
// ones turn invisible so that the photo shows, empty ones lose their opacity and show in full.
// Text with a DTD or broken XML yields nothing rather than a partial copy.
std::optional<QString> svgWithSlotPlaceholders(const QString& svgText, const QSet<QString>& filledIds) {
  static const QSet<QString> candidates{QStringLiteral("path"),    QStringLiteral("rect"),     QStringLiteral("circle"),
                                        QStringLiteral("ellipse"), QStringLiteral("image"),    QStringLiteral("polygon"),
                                        QStringLiteral("polyline"), QStringLiteral("g"),       QStringLiteral("use")};
  static const QRegularExpression slotRef(QStringLiteral("#(slot-\\d+)"));
  QXmlStreamReader in(svgText);
  // Prefixed names such as xlink:href are then copied as written, and a prefix without a
  // declaration is no error.
  in.setNamespaceProcessing(false);
  QString out;
  QXmlStreamWriter w(&out);
  while (!in.atEnd()) {
    const auto token = in.readNext();
    if (token == QXmlStreamReader::DTD) return std::nullopt;
    if (token == QXmlStreamReader::Invalid) break;
    if (token != QXmlStreamReader::StartElement) {
      w.writeCurrentToken(in);
      continue;
    }
    const QString name = in.qualifiedName().toString();
    const QString local = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    const QXmlStreamAttributes attrs = in.attributes();
    QString ref;
    if (candidates.contains(local)) {
      // A clip-path such as url(#slot-3) names the slot first; the element's own id is a fallback.
      const auto m = slotRef.match(attrs.value(QLatin1String("clip-path")));
      if (m.hasMatch()) ref = m.captured(1);
      else if (attrs.value(QLatin1String("id")).startsWith(QLatin1String("slot-"))) ref = attrs.value(QLatin1String("id")).toString();
    }
    if (ref.isEmpty()) {
      w.writeCurrentToken(in);
      continue;
    }
    const bool filled = filledIds.contains(ref);
    w.writeStartElement(name);
    for (const QXmlStreamAttribute& a : attrs) {
      const QString key = a.qualifiedName().toString();
      // A filled slot gets its own fill and opacity below, and an attribute written twice would
      // make the XML invalid.
      if (key == QLatin1String("opacity") || (filled && key == QLatin1String("fill"))) continue;
      w.writeAttribute(key, a.value().toString());
    }
    if (filled) {
      w.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
      w.writeAttribute(QStringLiteral("opacity"), QStringLiteral("0"));
    }
  }
  if (in.hasError()) return std::nullopt;
  return out;
}

}  // namespace zv::jigsaw
