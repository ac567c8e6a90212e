// The section bodies of the colour panel built here (the curve and the
// colour grading come from pr_color_panel_parts.h).
#pragma once

#include <QColor>
#include <QList>

#include "page/portrait_retouch/panels/color/pr_color_panel_edits.h"

class QBoxLayout;
class QLabel;

namespace zv {

PrColorSectionBody* buildPrWhiteBalanceSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrToneSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrHslSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrColorEditorSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrDetailSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrGrainSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrLensSection(PrColorPanelEdits& edits, QWidget* parent);
PrColorSectionBody* buildPrCalibrationSection(PrColorPanelEdits& edits, QWidget* parent);

// The colour editor's hue-shift track: the hues 30 degrees before, at and
// after the centre; and its readout line.
QList<QColor> prColorEditorHueGradient(double hueCenter);
QString prColorEditorReadout(double hueCenter, double hueRange);

// Layout pieces shared by the bodies: a column without spacing of its own,
// a rounded dark card holding such a column, a small caption.
QBoxLayout* prColorColumn(QWidget* owner, int margin = 0);
QWidget* prColorCard(QWidget* parent, QBoxLayout** column);
QLabel* prColorCaption(const QString& text, QWidget* parent);

}  // namespace zv
