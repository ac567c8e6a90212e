// Small pieces the face-clustering dialogs share: section labels, rows of
// radio buttons whose selected caption is white, and the close action of a
// dialog route.
#pragma once

#include <QString>

#include <functional>

class QLabel;
class QRadioButton;
class QWidget;

namespace zv {

class DialogRoute;

// A 12-point label in the secondary text colour.
QLabel* fcSectionLabel(const QString& text);
// A row for radio buttons, 20 apart.
QWidget* fcRadioRow();
// A 16-high radio button with a 12-point caption.
QRadioButton* fcRadio(const QString& text);
// White caption when selected, the secondary colour otherwise.
void fcStyleRadio(QRadioButton* button);
// Pops [route] once, if it is still open.
std::function<void()> fcRouteCloser(DialogRoute* route);

}  // namespace zv
