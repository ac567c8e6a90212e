// The frame of a photo tool dialog: the photo panel on the left (an empty
// square to pick photos from, the grid once there are some, both taking
// dropped photos) and the 300-wide settings panel on the right.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

#include "page/tools/tool_photo_grid.h"

class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace zv {

class DesktopImageDropTarget;
class ToolDialogFrame;

struct ToolPhotoStack {
  QStackedWidget* stack = nullptr;  // 0: the empty square, 1: the grid
  ToolPhotoGrid* grid = nullptr;
  DesktopImageDropTarget* drop = nullptr;
};

// Adds the photo stack to [column], the layout of [panel], stretching: the
// square says [emptyText] at [emptySide] pixels and runs [pick] on a click;
// dropped files go to [add], which judges them (the drop ends with its
// future); dropped folders are passed over.
ToolPhotoStack addToolPhotoStack(QWidget* panel, QVBoxLayout* column, const QString& emptyText, int emptySide,
                                 std::function<void()> pick, const ToolPhotoGridOptions& options,
                                 std::function<QFuture<void>(const QStringList&)> add);

// Lays [frame]'s body out as [photos] (stretching), a divider, and a new
// settings panel, whose column it returns; [settings] receives the panel.
QVBoxLayout* toolSplitBody(ToolDialogFrame* frame, QWidget* photos, QWidget** settings);

}  // namespace zv
