// The slider rows of the portrait panel as data: which fields each row shows
// and sets, its range and track, and the left/right pair rule. The panel
// builds its sliders from these tables.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {

enum class PrFaceAdjustTab { faceShape, eyebrows, eyes, nose, mouth };

inline constexpr PrFaceAdjustTab kPrFaceAdjustTabs[] = {PrFaceAdjustTab::faceShape, PrFaceAdjustTab::eyebrows,
                                                         PrFaceAdjustTab::eyes, PrFaceAdjustTab::nose,
                                                         PrFaceAdjustTab::mouth};

QString prFaceAdjustTabLabel(PrFaceAdjustTab tab);

struct PrSliderRow {
  enum class Kind { parameter, bidirectional, gradient, pair };
  Kind kind = Kind::parameter;
  QString label;
  PrDouble field{};                  // the value shown; the left side of a pair
  std::optional<PrDouble> mirror;    // set to the same value as `field`
  PrDouble right{};                  // pairs only
  PrBool linked{};                   // pairs only
  QList<QColor> gradient;            // gradient only
  std::optional<double> defaultValue;
  // Not empty: the slider cannot change the photo (its model has no
  // weights), so it is disabled and this reason is shown under it.
  QString lockReason;

  bool isPair() const { return kind == Kind::pair; }
  double min() const { return kind == Kind::parameter ? 0.0 : -1.0; }
};

QList<PrSliderRow> prSkinRows();
QList<PrSliderRow> prHairRows();
QList<PrSliderRow> prDetailRows();
QList<PrSliderRow> prBodyRows();
QList<PrSliderRow> prFaceRows(PrFaceAdjustTab tab);

// A single slider (or the left side of a pair) moved to v.
PrAdjustState prRowSetValue(const PrAdjustState& state, const PrSliderRow& row, double v);
// One side of a pair moved to v: the other side follows while linked.
PrAdjustState prPairMoveSide(const PrAdjustState& state, const PrSliderRow& row, bool leftSide, double v);
// The link flipped; unlinking copies the left value to the right.
PrAdjustState prPairToggleLink(const PrAdjustState& state, const PrSliderRow& row);

}  // namespace zv
