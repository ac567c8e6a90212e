/*
 * Puts a tool's photos beside its settings. The photo side is a stack of two pages inside one drop
 * target, which filters what is dropped before passing it on. Callers switch pages themselves
 * through the pointers returned.
 */
#include "page/tools/tool_photo_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/tools/tool_dialog_frame.h"
#include "page/tools/tool_settings_widgets.h"

namespace zv {

ToolPhotoStack addToolPhotoStack(QWidget* panel, QVBoxLayout* column, const QString& emptyText, int emptySide,
                                 std::function<void()> pick, const ToolPhotoGridOptions& options,
                                 std::function<QFuture<void>(const QStringList&)> add) {
  ToolPhotoStack made;
  made.stack = new QStackedWidget(panel);
  // The order of the two addWidget calls fixes the page numbers that syncPhotoList switches
  // between.
  made.stack->addWidget(toolEmptyDropSquare(emptyText, emptySide, std::move(pick), panel));
  made.grid = new ToolPhotoGrid(options, panel);
  made.stack->addWidget(made.grid);
  made.drop = new DesktopImageDropTarget(
      made.stack,
      [add = std::move(add)](const QStringList& paths) {
        // Folders are not opened; the files go to the tool, which names
        // those it cannot take.
        QStringList files;
        for (const QString& p : paths) {
          if (!QFileInfo(p).isDir()) files << p;
        }
        // A drop of folders alone never reaches add and ends at once with a finished future; two
        // folders and one photo give add a list of one.
        return files.isEmpty() ? QtFuture::makeReadyFuture() : add(files);
      },
      true, panel);
  column->addWidget(made.drop, 1);
  return made;
}

QVBoxLayout* toolSplitBody(ToolDialogFrame* frame, QWidget* photos, QWidget** settings) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  frame->body()->addLayout(row, 1);
  row->addWidget(photos, 1);
  row->addWidget(toolDivider(true, frame));
  *settings = new QWidget(frame);
  (*settings)->setFixedWidth(300);
  auto* column = columnLayout(*settings, {16, 14, 16, 16}, 10);
  row->addWidget(*settings);
  return column;
}

}  // namespace zv
