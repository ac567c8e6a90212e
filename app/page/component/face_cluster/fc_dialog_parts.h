// Small pieces the face-clustering dialogs share: headings, section labels,
// rows of radio buttons whose selected caption is white, the cancel and
// confirm row, the loading / empty / grid body of the list dialogs, and the
// close action of a dialog route.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QWidget;

namespace zv {

class DialogRoute;

// A dialog's heading row: [title] in 16-point semibold white and [count]
// beside it on the bottom line; the caller adds what stands on the right.
QHBoxLayout* fcDialogHeading(const QString& title, QLabel* count);
// A 12-point label in the secondary text colour.
QLabel* fcSectionLabel(const QString& text);
// A row for radio buttons, 20 apart.
QWidget* fcRadioRow();
// A 16-high radio button with a 12-point caption.
QRadioButton* fcRadio(const QString& text);
// A row of [buttons] as one exclusive group, then a stretch and [trailing].
QWidget* fcRadioGroupRow(const QList<QRadioButton*>& buttons, QWidget* trailing = nullptr);
// White caption when selected, the secondary colour otherwise.
void fcStyleRadio(QRadioButton* button);
// Adds the bottom row to [column]: "取消", which runs [close], and the filled
// [confirmText], 40 high, sharing the width; returns the confirm button.
QPushButton* fcDialogActions(QBoxLayout* column, const QString& confirmText, std::function<void()> close);
// [inner] in a frameless, transparent scroll area that sizes it.
QScrollArea* fcScrolled(QWidget* inner);
// The body of a list dialog: page 0 a progress ring, page 1 [empty], page 2
// a scrolled grid whose layout ([gap] apart, from the top left) is [grid].
QStackedWidget* fcGridBody(QWidget* empty, int gap, QGridLayout*& grid);
// Pops [route] once, if it is still open.
std::function<void()> fcRouteCloser(DialogRoute* route);

}  // namespace zv
