// Makes a page or pane accept files and folders dragged from the desktop,
// with a highlight while something is over it, and only while its page is on
// top (no dialog route or modal window over it).
#pragma once

#include <QFuture>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;

namespace zv {

class DesktopImageDropTarget : public QWidget {
  Q_OBJECT
 public:
  // [onDrop] receives every dropped path (files and folders, unfiltered).
  using DropHandler = std::function<QFuture<void>(const QStringList& paths)>;

  // [enable] absent counts as on.
  DesktopImageDropTarget(QWidget* child, DropHandler onDrop, std::optional<bool> enable = std::nullopt,
                         QWidget* parent = nullptr);

  void setEnabledForDrops(bool enable);
  bool isDragging() const { return dragging_; }
  QWidget* highlight() const { return highlight_; }
  // Whether the page is the topmost route right now.
  bool acceptsNow() const;

  // The local paths a drag carries (empty for anything else).
  static QStringList pathsOf(const QMimeData* mime);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDragging(bool dragging);
  DropHandler onDrop_;
  bool enable_;
  bool dragging_ = false;
  QWidget* highlight_;
};

}  // namespace zv
