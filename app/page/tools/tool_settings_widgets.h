// The small controls the tool dialogs build their settings from, in the
// dark look of the tools.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zv {

QLabel* toolHeading(const QString& text, QWidget* parent);
QLabel* toolFieldLabel(const QString& text, QWidget* parent);
QLineEdit* toolLineEdit(const QString& placeholder, QWidget* parent);
QComboBox* toolComboBox(const QStringList& items, QWidget* parent);
QProgressBar* toolProgressBar(QWidget* parent);
QPushButton* toolFilledButton(const QString& text, QWidget* parent);
QPushButton* toolPlainButton(const QString& text, QWidget* parent);
// One half of a two-way switch; the chosen half is lighter and fully white.
QPushButton* toolSegmentButton(const QString& text, QWidget* parent);
void setToolSegmentSelected(QPushButton* segment, bool selected);
// A two-way switch in a row of its own at the foot of [column]: [first]
// and [second] receive its halves, named [firstName] and [secondName].
void addToolSegmentPair(QVBoxLayout* column, QWidget* parent, const QString& firstText, const QString& firstName,
                        QPushButton** first, const QString& secondText, const QString& secondName,
                        QPushButton** second);
// A wide button showing a folder ("未选择" when none) and a square folder
// button beside it.
QHBoxLayout* toolFolderRow(QWidget* parent, QPushButton** wide, QPushButton** icon, int height);
void setToolFolderText(QPushButton* wide, const QString& folder);
// A preview's 46-high bar: the zoom text at the left ("--" at first) and a
// "合适" button at the right.
QWidget* toolZoomBar(QWidget* parent, QLabel** zoom, QPushButton** fit);
// The scrolling upper part of a 300-wide settings side; gives the column
// the controls go into (16 apart).
QVBoxLayout* toolSettingsScroll(QWidget* side, QVBoxLayout* sideColumn, int spacing);

// The bordered square with an add sign and its caption below, for an empty
// list.
QWidget* toolEmptyDropSquare(const QString& caption, int side, std::function<void()> onClick, QWidget* parent);

}  // namespace zv
