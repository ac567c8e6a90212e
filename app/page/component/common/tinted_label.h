// A label of one font size and text colour on a transparent background, as
// the tool dialogs set their titles, hints and counts.
#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace zv {

QLabel* tintedLabel(const QString& text, double size, const QColor& colour, QWidget* parent = nullptr);

}  // namespace zv
