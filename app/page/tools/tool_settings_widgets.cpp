/*
 * Makes the styled widgets and small layouts that the tool dialogs are put together from. Most
 * factories size a widget, give it a style sheet of its own and leave it owned by the parent
 * passed in. Those that make several widgets hand the extra ones back through pointer arguments,
 * which must not be null. Nothing is remembered here: later changes go through
 * setToolSegmentSelected and setToolFolderText, called on the widgets the caller kept.
 */
#include "page/tools/tool_settings_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"

namespace zv {

namespace {

// A button [height] high with the pointing hand, in the look [styleSheet]
// gives it (none: the caller styles it).
QPushButton* toolButton(const QString& text, int height, const QString& styleSheet, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFixedHeight(height);
  b->setCursor(Qt::PointingHandCursor);
  // With an empty sheet the button keeps the default look until the caller styles it, as
  // toolSegmentButton does straight away.
  if (!styleSheet.isEmpty()) b->setStyleSheet(styleSheet);
  return b;
}

}  // namespace

QLabel* toolHeading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
  return l;
}

QLabel* toolFieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  return l;
}

QLineEdit* toolLineEdit(const QString& placeholder, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setPlaceholderText(placeholder);
  e->setFixedHeight(40);
  // Only the border colour changes on focus, so the field keeps its size and the text does not
  // shift.
  e->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #2A2A2D; border: 1px solid rgba(255,255,255,20); "
                                  "border-radius: 6px; padding: 0 10px; font-size: 13px; }"
                                  "QLineEdit:focus { border-color: #00E64B; }"));
  return e;
}

QComboBox* toolComboBox(const QStringList& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  c->setFixedHeight(40);
  // The drop-down list is a view of its own, so it needs its own rule to be dark like the closed
  // box.
  c->setStyleSheet(QStringLiteral("QComboBox { color: white; background: #2A2A2D; border: 1px solid rgba(255,255,255,20); "
                                  "border-radius: 6px; padding: 0 10px; } QComboBox QAbstractItemView { color: white; "
                                  "background: #2A2A2D; selection-background-color: #3A3A3D; }"));
  return c;
}

QProgressBar* toolProgressBar(QWidget* parent) {
  auto* p = new QProgressBar(parent);
  // syncToolProgress passes percentages straight to setValue, so this range has to match them;
  // QProgressBar ignores values outside it.
  p->setRange(0, 100);
  p->setTextVisible(false);
  p->setFixedHeight(6);
  // The radius of 3 is half the fixed height of 6, which makes the ends fully round; change the
  // two together.
  p->setStyleSheet(QStringLiteral("QProgressBar { background: #2A2A2D; border: none; border-radius: 3px; }"
                                  "QProgressBar::chunk { background: #00E64B; border-radius: 3px; }"));
  return p;
}

QPushButton* toolFilledButton(const QString& text, QWidget* parent) {
  // The disabled rule is what shows that a run button cannot be pressed; without it the button
  // would stay bright green after syncToolRunButton disables it.
  return toolButton(text, 40,
                    QStringLiteral("QPushButton { color: black; background: #00E64B; border: none; border-radius: 6px; "
                                   "font-size: 14px; font-weight: 600; } QPushButton:hover { background: #33EB6F; }"
                                   "QPushButton:disabled { color: rgba(0,0,0,120); background: rgba(0,230,75,90); }"),
                    parent);
}

QPushButton* toolPlainButton(const QString& text, QWidget* parent) {
  return toolButton(
      text, 32,
      QStringLiteral("QPushButton { color: white; background: #2A2A2D; border: 1px solid rgba(255,255,255,20); "
                     "border-radius: 6px; padding: 0 12px; font-size: 13px; }"
                     "QPushButton:hover { background: #333336; } QPushButton:disabled { color: rgba(255,255,255,80); }"),
      parent);
}

QPushButton* toolSegmentButton(const QString& text, QWidget* parent) {
  auto* b = toolButton(text, 36, QString(), parent);
  // Both halves of a switch start unselected, so the dialog has to select one before it is shown.
  setToolSegmentSelected(b, false);
  return b;
}

void addToolSegmentPair(QVBoxLayout* column, QWidget* parent, const QString& firstText, const QString& firstName,
                        QPushButton** first, const QString& secondText, const QString& secondName,
                        QPushButton** second) {
  auto* row = new QHBoxLayout;
  // Without a gap the halves touch and read as one switch.
  row->setSpacing(0);
  *first = toolSegmentButton(firstText, parent);
  *second = toolSegmentButton(secondText, parent);
  (*first)->setObjectName(firstName);
  (*second)->setObjectName(secondName);
  // Nothing links the halves to each other: the caller connects both and, on a change, calls
  // setToolSegmentSelected once with true and once with false.
  row->addWidget(*first);
  row->addWidget(*second);
  column->addLayout(row);
}

void setToolSegmentSelected(QPushButton* segment, bool selected) {
  // The choice shows only in the style sheet, which is replaced whole each time. The button's
  // checked state is not touched, so the caller must keep the choice itself.
  segment->setStyleSheet(selected ? QStringLiteral("QPushButton { color: white; background: #3A3A3D; border: none; font-size: 13px; }")
                                  : QStringLiteral("QPushButton { color: rgba(255,255,255,128); background: #232325; border: none; "
                                                   "font-size: 13px; }"));
}

QHBoxLayout* toolFolderRow(QWidget* parent, QPushButton** wide, QPushButton** icon, int height) {
  // The row is made without a parent; the caller must add it to a layout, as addToolFolderRow
  // does, for it to be owned and placed.
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  *wide = toolButton(QString(), height,
                     QStringLiteral("QPushButton { text-align: left; padding: 0 10px; color: white; background: #2A2A2D; "
                                    "border: 1px solid rgba(255,255,255,20); border-radius: 6px; font-size: 12px; }"),
                     parent);
  *icon = new QPushButton(QStringLiteral("…"), parent);
  (*icon)->setFixedSize(height, height);
  (*icon)->setCursor(Qt::PointingHandCursor);
  (*icon)->setStyleSheet(QStringLiteral("QPushButton { background: #2A2A2D; border: 1px solid rgba(255,255,255,20); "
                                        "border-radius: 6px; }"));
  // Only the wide button stretches; the other stays a square of height by height.
  row->addWidget(*wide, 1);
  row->addWidget(*icon);
  return row;
}

void setToolFolderText(QPushButton* wide, const QString& folder) {
  if (folder.isEmpty()) {
    wide->setText(QStringLiteral("未选择"));
    wide->setProperty("chosen", false);
    return;
  }
  // Padding and border take 22 pixels, 10 and 1 on each side, which the 24 covers: a button 260
  // wide leaves 236 for the text. The floor of 40 keeps the room positive on a very narrow button.
  // The width is read at the time of the call, so the text is cut to fit that width.
  const int room = std::max(40, wide->width() - 24);
  // Cutting in the middle keeps the start of the path and its last folder readable; the tooltip
  // holds the whole path.
  wide->setText(wide->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
  wide->setToolTip(folder);
}

QWidget* toolEmptyDropSquare(const QString& caption, int side, std::function<void()> onClick, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  // This stretch and the equal one at the end keep the square and its caption centred in height.
  column->addStretch(1);
  auto* square = new QPushButton(QStringLiteral("＋"), box);
  square->setObjectName(QStringLiteral("toolEmptyAdd"));
  square->setFixedSize(side, side);
  square->setCursor(Qt::PointingHandCursor);
  square->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,150); font-size: 40px; background: transparent; "
                                       "border: 1px dashed rgba(255,255,255,60); border-radius: 10px; }"
                                       "QPushButton:hover { border-color: rgba(0,230,75,140); color: white; }"));
  // onClick is called unchecked, so it must hold a function. With box as the context, the
  // connection ends when box is destroyed.
  QObject::connect(square, &QPushButton::clicked, box, [onClick = std::move(onClick)] { onClick(); });
  column->addWidget(square, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  auto* text = toolFieldLabel(caption, box);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace zv

namespace zv {

QWidget* toolZoomBar(QWidget* parent, QLabel** zoom, QPushButton** fit) {
  auto* bar = new QWidget(parent);
  bar->setFixedHeight(46);
  auto* row = rowLayout(bar, {12, 0, 12, 0});
  *zoom = toolFieldLabel(QStringLiteral("--"), bar);
  *fit = toolPlainButton(QStringLiteral("合适"), bar);
  row->addWidget(*zoom);
  row->addStretch(1);
  row->addWidget(*fit);
  return bar;
}

QVBoxLayout* toolSettingsScroll(QWidget* side, QVBoxLayout* sideColumn, int spacing) {
  auto* scroll = new QScrollArea(side);
  scroll->setFrameShape(QFrame::NoFrame);
  // The panel follows the width of the visible area instead of keeping its own, which matters
  // because the horizontal scroll bar is off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // No parent is needed, as setWidget below gives the panel to the scroll area, which then deletes
  // it.
  auto* panel = new QWidget;
  // A rule without a selector also reaches the controls inside the panel; those whose own sheet
  // sets a background keep theirs.
  panel->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* column = columnLayout(panel, {16, 14, 16, 10}, spacing);
  // The layout has to be on the panel before this call, or QScrollArea may not show the panel;
  // controls can still be added to the column afterwards.
  scroll->setWidget(panel);
  // The scroll area takes the spare height, so whatever the caller adds to sideColumn next stays
  // below it and does not scroll.
  sideColumn->addWidget(scroll, 1);
  return column;
}

}  // namespace zv
