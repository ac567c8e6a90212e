// What the tool dialogs run their work with: the output folder row and its
// picker, the progress under the settings, and the run button.
#pragma once

#include <QMargins>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zv {

// The system's folder picker for an export, titled [title]; empty when
// cancelled.
std::function<QString(QWidget* parent)> toolExportFolderPicker(const QString& title);

struct ToolFolderButtons {
  QPushButton* wide;
  QPushButton* icon;
};
// [caption], then the folder row ([height] high, the wide button named
// [objectName]) in [column] of [parent]; a press on either button runs
// [pick].
ToolFolderButtons addToolFolderRow(QVBoxLayout* column, QWidget* parent, QWidget* caption, const QString& objectName,
                                   int height, const std::function<void()>& pick);

// A run's progress: a line over the bar, the bar, a text under it (the line
// or the text null where a tool shows none).
struct ToolProgressBox {
  QWidget* box = nullptr;
  QLabel* line = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* text = nullptr;
};
ToolProgressBox toolProgressBox(QWidget* parent, bool withLine, bool withText, QMargins margins = {});
// Shown only while [running]; [percent] 0..100 on the bar.
void syncToolProgress(const ToolProgressBox& progress, bool running, double percent, const QString& line,
                      const QString& text);

// The filled run button named [objectName]; [height] 0 keeps the usual one.
QPushButton* toolRunButton(const QString& text, const QString& objectName, int height, QWidget* parent);
// Reads [busyText] while [running], else [idleText].
void syncToolRunButton(QPushButton* button, bool running, const QString& idleText, const QString& busyText,
                       bool enabled);

}  // namespace zv
