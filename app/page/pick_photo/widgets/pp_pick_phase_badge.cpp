/*
 * Turns a phase number into a label and three colours, then paints them as a small rounded badge.
 * PpPickPhaseLook holds no state, and its functions pass the number through ppKnownPhase() first.
 * PpPickPhaseBadge calls them in setPhase() to rebuild its text and style sheet, so the two change
 * together.
 */
#include "page/pick_photo/widgets/pp_pick_phase_badge.h"

#include "constants/theme.h"

namespace zv {

namespace {

// Alpha of p % opacity, rounded half up.
QColor ppPhaseAt(QColor c, int percent) {
  // Adding 50 before the integer division rounds: 50 % gives 12800 / 100 = 128, where plain
  // truncation would give 127.
  c.setAlpha((percent * 255 + 50) / 100);
  return c;
}

// Numbers outside 0 to 3 take the look of phase 0.
int ppKnownPhase(int phase) { return phase >= 0 && phase <= 3 ? phase : 0; }

const QColor kPpPickingColor{0xFF, 0xB5, 0x47};
const QColor kPpDoneColor{0x5E, 0xB8, 0xFF};

}  // namespace

QString PpPickPhaseLook::label(int phase) {
  switch (ppKnownPhase(phase)) {
    case 1: return QStringLiteral("选片中");
    case 2: return QStringLiteral("已选片");
    case 3: return QStringLiteral("已完成");
    default: return QStringLiteral("待选片");
  }
}

QColor PpPickPhaseLook::labelColor(int phase) {
  switch (ppKnownPhase(phase)) {
    case 1: return kPpPickingColor;
    case 2: return theme::kAccentGreen;
    case 3: return kPpDoneColor;
    default: return ppPhaseAt(Qt::white, 50);
  }
}

QColor PpPickPhaseLook::badgeBorderColor(int phase) {
  switch (ppKnownPhase(phase)) {
    case 1: return ppPhaseAt(kPpPickingColor, 55);
    case 2: return ppPhaseAt(theme::kAccentGreen, 72);
    case 3: return ppPhaseAt(kPpDoneColor, 60);
    default: return ppPhaseAt(Qt::white, 18);
  }
}

QColor PpPickPhaseLook::badgeBackgroundColor(int phase) {
  switch (ppKnownPhase(phase)) {
    case 1: return ppPhaseAt(kPpPickingColor, 20);
    case 2: return ppPhaseAt(theme::kAccentGreen, 28);
    case 3: return ppPhaseAt(kPpDoneColor, 22);
    default: return ppPhaseAt(Qt::white, 10);
  }
}

PpPickPhaseBadge::PpPickPhaseBadge(int phase, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("ppPickPhaseBadge"));
  setFont(theme::font(11));
  setPhase(phase);
}

void PpPickPhaseBadge::setPhase(int phase) {
  // The number is kept as given: after setPhase(7), phase() returns 7 while the badge looks like
  // phase 0.
  phase_ = phase;
  setText(PpPickPhaseLook::label(phase));
  auto css = [](const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
  };
  setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border:1px solid %3;border-radius:4px;padding:0 5px;}")
                    .arg(css(PpPickPhaseLook::labelColor(phase)), css(PpPickPhaseLook::badgeBackgroundColor(phase)),
                         css(PpPickPhaseLook::badgeBorderColor(phase))));
}

}  // namespace zv

#include "moc_pp_pick_phase_badge.cpp"
