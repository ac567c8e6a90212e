/*
 * Makes the controls around a tool's run and updates them as it goes. The factories return plain
 * pointers to widgets; the two sync functions then write the caller's state into them and keep
 * nothing themselves.
 */
#include "page/tools/tool_run_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/file_pickers.h"
#include "page/tools/tool_settings_widgets.h"

namespace zv {

std::function<QString(QWidget* parent)> toolExportFolderPicker(const QString& title) {
  // The title is captured by value, so the picker may outlive the string passed in.
  return [title](QWidget* parent) { return pickFolder(parent, PickerPurpose::exportFolder, title); };
}

ToolFolderButtons addToolFolderRow(QVBoxLayout* column, QWidget* parent, QWidget* caption, const QString& objectName,
                                   int height, const std::function<void()>& pick) {
  ToolFolderButtons buttons{};
  column->addWidget(caption);
  // This call fills both button pointers, so it must come before the naming and connecting below.
  column->addLayout(toolFolderRow(parent, &buttons.wide, &buttons.icon, height));
  buttons.wide->setObjectName(objectName);
  for (QPushButton* b : {buttons.wide, buttons.icon}) QObject::connect(b, &QPushButton::clicked, parent, pick);
  return buttons;
}

ToolProgressBox toolProgressBox(QWidget* parent, bool withLine, bool withText, QMargins margins) {
  ToolProgressBox progress;
  progress.box = new QWidget(parent);
  auto* column = columnLayout(progress.box, margins);
  if (withLine) progress.line = toolFieldLabel(QString(), progress.box);
  progress.bar = toolProgressBar(progress.box);
  if (withText) progress.text = toolFieldLabel(QString(), progress.box);
  // The order puts the line above the bar and the text below it; a label that was not asked for is
  // null and skipped.
  for (QWidget* w : std::initializer_list<QWidget*>{progress.line, progress.bar, progress.text}) {
    if (w) column->addWidget(w);
  }
  return progress;
}

void syncToolProgress(const ToolProgressBox& progress, bool running, double percent, const QString& line,
                      const QString& text) {
  progress.box->setVisible(running);
  if (progress.line) progress.line->setText(line);
  // The cast drops the fraction, so 99.9 shows as 99 and the bar fills only at 100.
  progress.bar->setValue(int(percent));
  if (progress.text) progress.text->setText(text);
}

QPushButton* toolRunButton(const QString& text, const QString& objectName, int height, QWidget* parent) {
  QPushButton* button = toolFilledButton(text, parent);
  button->setObjectName(objectName);
  // At 0 the height of 40 set by toolFilledButton stays.
  if (height > 0) button->setFixedHeight(height);
  return button;
}

void syncToolRunButton(QPushButton* button, bool running, const QString& idleText, const QString& busyText,
                       bool enabled) {
  button->setText(running ? busyText : idleText);
  // running changes only the text; a caller that wants presses blocked during a run must pass
  // enabled as false.
  button->setEnabled(enabled);
}

}  // namespace zv
