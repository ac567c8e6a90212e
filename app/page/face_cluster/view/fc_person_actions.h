// What the person view's items do beyond a click: the context menus of
// persons, suspected persons and photos with their confirmations, the
// copy-to-persons dialog, and dragging photos onto a person.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QPoint;

namespace zv::fc {

class FcClusteredController;

struct FcMenuEntry {
  QString text;
  bool enabled = true;
  std::function<void()> action;
  QList<FcMenuEntry> submenu;
};

// The context menu of a person (confirmed or suspected) as it opens now.
QList<FcMenuEntry> fcClusterMenuEntries(QWidget* context, FcClusteredController* controller, bool isolated);
// The context menu of a photo tile as it opens now.
QList<FcMenuEntry> fcPhotoMenuEntries(QWidget* context, FcClusteredController* controller);

// Right click on a person: selects it first when it is not selected (as a
// click with [mods]), then opens its menu at [globalPos].
void fcShowClusterContextMenu(QWidget* context, FcClusteredController* controller, const ClusterModel& cluster,
                              int index, bool isolated, Qt::KeyboardModifiers mods, const QPoint& globalPos);
// Right click on a photo: the same rule, then the photo menu.
void fcShowPhotoContextMenu(QWidget* context, FcClusteredController* controller, qint64 photoId, int index,
                            Qt::KeyboardModifiers mods, const QPoint& globalPos);

// "确定要删除 该照片 / N 张照片 吗？删除后无法撤销。"
QString fcDeletePhotosText(int selected);

// Dragging photos: the ids a drag from [photoId] carries (all selected ones
// when it is selected, else only it, which then becomes the selection).
QList<qint64> fcStartPhotoDrag(FcClusteredController* controller, qint64 photoId);
QMimeData* fcPhotoIdsMime(const QList<qint64>& ids);
QList<qint64> fcPhotoIdsOf(const QMimeData* mime);
// Whether the person [clusterId] takes a drop of [ids].
bool fcAcceptsPhotoDrop(const FcClusteredController* controller, qint64 clusterId, const QList<qint64>& ids);
// Moves the dropped photos to [clusterId] (from the unclassified photos in
// that mode, else the current person's faces on them).
void fcDropPhotos(FcClusteredController* controller, qint64 clusterId, const QList<qint64>& ids);

// The drop side of a person or scene tile: which photo-id lists it takes,
// what a drop does, and whether an acceptable drag is over it.
struct FcPhotoDropTarget {
  std::function<bool(const QList<qint64>&)> accepts;
  std::function<void(const QList<qint64>&)> drop;
  bool hover = false;
  // Each returns whether the tile should repaint.
  bool enter(QDragEnterEvent* event);
  bool leave();
  bool dropped(QDropEvent* event);
};

// A tile that takes photos dragged from a photo grid, with [drop] deciding
// which; it repaints while an acceptable drag is over it.
class FcPhotoDropTile : public QWidget {
 public:
  explicit FcPhotoDropTile(QWidget* parent = nullptr);
  FcPhotoDropTarget drop;
  bool isDropHovered() const { return drop.hover; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace zv::fc
