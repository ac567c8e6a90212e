/*
 * Supplies the context menus of persons and photos, and the drag and drop that moves photos onto a
 * person. The menu builders read the controller's selection once, so the code that opens a menu
 * settles the selection first and builds the entries afterwards. A drag carries photo ids as mime
 * data; the drop target decodes them, asks its accepts callback and passes them to its drop
 * callback. Most work here starts later than the call that set it up, so callbacks hold guarded
 * pointers and check them when they run.
 */
#include "page/face_cluster/view/fc_person_actions.h"
#include "service/errors/error_format.h"

#include "controller/face_cluster/fc_clustered_controller.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/face_cluster/view/copy_to_persons_dialog.h"
#include "utils/data_errors.h"
#include "page/face_cluster/view/fc_view_helpers.h"
#include "page/component/controls/menu_entry.h"

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDataStream>
#include <QIODevice>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace zv::fc {

namespace {

// fcPhotoIdsMime writes under this name and fcPhotoIdsOf looks for it, so drags that carry other
// data yield no ids.
const QString kPhotoIdsMime = QStringLiteral("application/x-zv-fc-photo-ids");

void errorBar(QWidget* context, const QString& content) {
  InfoBarOptions bar;
  bar.title = QStringLiteral("错误");
  bar.content = content;
  bar.severity = InfoBarSeverity::error;
  bar.context = QPointer<QWidget>(context);
  ViewUtil::showInfoBar(bar);
}

// A confirmation whose confirm runs [act] on the controller, if it is still there.
std::function<void()> confirmed(QWidget* context, FcClusteredController* controller, const QString& title,
                                const QString& content, std::function<QFuture<void>(FcClusteredController*)> act) {
  QPointer<QWidget> ctx(context);
  QPointer<FcClusteredController> c(controller);
  // Nothing opens here; the returned callback does that when the entry is chosen. Title and
  // content are copied now, so a count in the text is the one from when the menu was built. The
  // controller is checked once more on confirming, since it may go away while the dialog is open.
  return [ctx, c, title, content, act] {
    if (!ctx) return;
    ConfirmDialogOptions o;
    o.content = content;
    showConfirmDialog(
        ctx,
        [c, act] {
          if (c) act(c);
        },
        title, o);
  };
}

void popup(QWidget* context, const QList<FcMenuEntry>& entries, const QPoint& globalPos) {
  auto* menu = new QMenu(context);
  styleMenuFlyout(menu);
  menu->setObjectName(QStringLiteral("fcContextMenu"));
  // popup() returns while the menu is still open, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // A std::function because the lambda calls itself for submenus. Capturing it by reference holds
  // only because all filling ends before this function returns; the triggered handlers below must
  // not capture it.
  std::function<void(QMenu*, const QList<FcMenuEntry>&)> fill = [&fill](QMenu* m, const QList<FcMenuEntry>& list) {
    for (const FcMenuEntry& e : list) {
      // An entry without an action becomes a submenu even when its list is empty, so "移动到" without
      // targets still shows, disabled.
      if (!e.submenu.isEmpty() || !e.action) {
        QMenu* sub = m->addMenu(e.text);
        sub->setEnabled(e.enabled);
        fill(sub, e.submenu);
        continue;
      }
      QAction* a = m->addAction(e.text);
      a->setEnabled(e.enabled);
      // A copy, because the entries can be gone when the item is triggered. Queued on qApp rather
      // than on the menu, the call still runs after the menu has deleted itself.
      const auto act = e.action;
      // The menu closes before the action runs.
      QObject::connect(a, &QAction::triggered, m, [act] { QMetaObject::invokeMethod(qApp, act, Qt::QueuedConnection); });
    }
  };
  fill(menu, entries);
  menu->popup(globalPos);
}

}  // namespace

// 0 and 1 both read "该照片"; 3 reads "3 张照片".
QString fcDeletePhotosText(int selected) {
  return QStringLiteral("确定要删除 ") + (selected <= 1 ? QStringLiteral("该照片") : QStringLiteral("%1 张照片").arg(selected)) +
         QStringLiteral(" 吗？删除后无法撤销。");
}

QList<FcMenuEntry> fcClusterMenuEntries(QWidget* context, FcClusteredController* controller, bool isolated) {
  QList<FcMenuEntry> out;
  if (!isolated) {
    // Merging needs at least two persons, so with n = 1 the entry is shown but disabled.
    const int n = int(controller->selectedClusterIds().size());
    out << FcMenuEntry{QStringLiteral("合并"), n > 1,
                       confirmed(context, controller, QStringLiteral("确认合并"),
                                 QStringLiteral("确定要合并选中的 %1 个人物吗？合并后无法撤销。").arg(n),
                                 [](FcClusteredController* c) { return c->mergeClusters(); }),
                       {}};
    out << FcMenuEntry{QStringLiteral("删除"), true,
                       confirmed(context, controller, QStringLiteral("确认删除"),
                                 QStringLiteral("确定要删除选中的 %1 个人物吗？删除后无法撤销。").arg(n),
                                 [](FcClusteredController* c) { return c->deleteClusters(); }),
                       {}};
    return out;
  }
  // Only the selected suspected persons count.
  QSet<qint64> suspected;
  for (const ClusterModel& c : controller->allClusters()) {
    if (c.isIsolated) suspected.insert(c.id);
  }
  int n = 0;
  // With 2, 5 and 8 selected and only 5 and 8 isolated, n is 2: both merge entries are enabled and
  // the texts say 2.
  for (qint64 id : controller->selectedClusterIds()) n += suspected.contains(id) ? 1 : 0;
  out << FcMenuEntry{QStringLiteral("合并"), n > 1,
                     confirmed(context, controller, QStringLiteral("确认合并"),
                               QStringLiteral("确定要合并选中的 %1 个疑似分类吗？合并后无法撤销。").arg(n),
                               [](FcClusteredController* c) { return c->mergeIsolatedClusters(); }),
                     {}};
  out << FcMenuEntry{QStringLiteral("删除"), true,
                     confirmed(context, controller, QStringLiteral("确认删除"),
                               QStringLiteral("确定要删除选中的 %1 个疑似分类吗？删除后无法撤销。").arg(n),
                               [](FcClusteredController* c) { return c->deleteIsolatedClusters(); }),
                     {}};
  out << FcMenuEntry{QStringLiteral("转为确定分类"), true,
                     confirmed(context, controller, QStringLiteral("确认转为确定分类"),
                               QStringLiteral("确定要将选中的 %1 个疑似分类转为确定分类吗？").arg(n),
                               [](FcClusteredController* c) { return c->convertIsolatedToConfirmed(); }),
                     {}};
  out << FcMenuEntry{QStringLiteral("合并后转为确定分类"), n > 1,
                     confirmed(context, controller, QStringLiteral("确认合并并转为确定分类"),
                               QStringLiteral("确定要合并选中的 %1 个疑似分类并转为确定分类吗？").arg(n),
                               [](FcClusteredController* c) { return c->mergeAndConvertIsolatedToConfirmed(); }),
                     {}};
  return out;
}

QList<FcMenuEntry> fcPhotoMenuEntries(QWidget* context, FcClusteredController* controller) {
  QPointer<QWidget> ctx(context);
  QPointer<FcClusteredController> c(controller);
  // Fixed while the menu is built: it decides which entries exist and which of the two move calls
  // a target uses.
  const bool unclassified = controller->isUnclassifiedSelected();
  const std::optional<qint64> current = controller->lastSelectedClusterId();
  QList<FcMenuEntry> out;
  if (!unclassified) {
    out << FcMenuEntry{QStringLiteral("设为封面"), true, [ctx, c] {
                         if (!c) return;
                         c->setRepresentativeFaceFromSelectedImage()
                             .then(c.data(),
                                   [ctx] {
                                     InfoBarOptions bar;
                                     bar.title = QStringLiteral("成功");
                                     bar.content = QStringLiteral("已设为封面");
                                     bar.severity = InfoBarSeverity::success;
                                     bar.context = ctx;
                                     ViewUtil::showInfoBar(bar);
                                   })
                             .onFailed(c.data(), [ctx](const std::exception& e) {
                               if (ctx) errorBar(ctx, formatUserError(e));
                             });
                       }, {}};
  }
  FcMenuEntry move{QStringLiteral("移动到"), true, {}, {}};
  for (const ClusterModel& person : controller->clusters()) {
    // The current person is no target for its own photos. While the unclassified entry is
    // selected, no person is left out.
    if (!unclassified && current == person.id) continue;
    const qint64 id = person.id;
    move.submenu << FcMenuEntry{personName(person), true, [c, id, unclassified] {
                                  if (!c) return;
                                  if (unclassified) {
                                    c->moveUnclassifiedToCluster(id);
                                  } else {
                                    c->moveImagesToCluster(id);
                                  }
                                }, {}};
  }
  move.enabled = !move.submenu.isEmpty();
  out << move;
  if (!unclassified) {
    out << FcMenuEntry{QStringLiteral("复制到…"), true, [ctx, c] {
                         if (ctx && c) showCopyToPersonsDialog(ctx, c);
                       }, {}};
  }
  // Counted now, for the text only; the delete call itself is given no ids.
  const int n = int(controller->selectedImageIds().size());
  out << FcMenuEntry{QStringLiteral("删除"), true, [ctx, c, n] {
                       if (!ctx) return;
                       ConfirmDialogOptions o;
                       o.content = fcDeletePhotosText(n);
                       showConfirmDialog(
                           ctx,
                           [ctx, c] {
                             if (!c) return;
                             c->deleteSelectedImages().onFailed(c.data(), [ctx](const std::exception& e) {
                               if (ctx) errorBar(ctx, formatUserError(QStringLiteral("删除照片失败: "), e));
                             });
                           },
                           QStringLiteral("确认删除"), o);
                     }, {}};
  return out;
}

// A right click on a selected person keeps the selection, so the menu can act on several.
// Otherwise the click first selects like a left click with the same modifiers, and the menu opens
// once that future has finished. The entries are built inside open because their counts and
// enabled states depend on the new selection.
void fcShowClusterContextMenu(QWidget* context, FcClusteredController* controller, const ClusterModel& cluster,
                              int index, bool isolated, Qt::KeyboardModifiers mods, const QPoint& globalPos) {
  QPointer<QWidget> ctx(context);
  QPointer<FcClusteredController> c(controller);
  auto open = [ctx, c, isolated, globalPos] {
    if (ctx && c) popup(ctx, fcClusterMenuEntries(ctx, c, isolated), globalPos);
  };
  if (controller->isClusterSelected(cluster.id)) {
    open();
    return;
  }
  const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
  // The index goes into one of two slots: for index 3 a confirmed person passes (3, nullopt), a
  // suspected one (nullopt, 3).
  controller
      ->toggleClusterSelection(cluster, ctrl, isolated ? std::nullopt : std::optional<int>(index),
                               isolated ? std::optional<int>(index) : std::nullopt, mods & Qt::ShiftModifier)
      .then(controller, open);
}

void fcShowPhotoContextMenu(QWidget* context, FcClusteredController* controller, qint64 photoId, int index,
                            Qt::KeyboardModifiers mods, const QPoint& globalPos) {
  // As with persons, a photo that is already selected keeps the whole selection; the entries are
  // built only after this step.
  if (!controller->isImageSelected(photoId)) {
    controller->toggleSelection(photoId, index, controller->displayedClusterImages(),
                                mods & (Qt::ControlModifier | Qt::MetaModifier), mods & Qt::ShiftModifier);
  }
  popup(context, fcPhotoMenuEntries(context, controller), globalPos);
}

// Gives the ids the drag will carry. With photos 4, 9, 2 displayed and 2 and 4 selected, dragging
// either selected one gives 4, 2. Dragging 9 makes it the sole selection and gives just 9.
QList<qint64> fcStartPhotoDrag(FcClusteredController* controller, qint64 photoId) {
  if (controller->isImageSelected(photoId)) {
    QList<qint64> ids;
    // In display order.
    for (const ImageModel& m : controller->displayedClusterImages()) {
      if (controller->isImageSelected(m.id)) ids << m.id;
    }
    return ids;
  }
  // The anchor stays where it was.
  controller->selectedImageIds() = {photoId};
  // The set was written directly, so the change has to be announced here.
  emit controller->changed();
  return {photoId};
}

QMimeData* fcPhotoIdsMime(const QList<qint64>& ids) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << ids;
  auto* mime = new QMimeData;
  mime->setData(kPhotoIdsMime, bytes);
  return mime;
}

QList<qint64> fcPhotoIdsOf(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(kPhotoIdsMime)) return {};
  QList<qint64> ids;
  QDataStream in(mime->data(kPhotoIdsMime));
  in >> ids;
  // A payload that breaks off early gives an empty list, not the part that was read.
  return in.status() == QDataStream::Ok ? ids : QList<qint64>();
}

// Photos can't be dropped on the person they are shown under. With no current person the
// comparison is true for any target.
bool fcAcceptsPhotoDrop(const FcClusteredController* controller, qint64 clusterId, const QList<qint64>& ids) {
  return !ids.isEmpty() && controller->lastSelectedClusterId() != clusterId;
}

void fcDropPhotos(FcClusteredController* controller, qint64 clusterId, const QList<qint64>& ids) {
  if (!fcAcceptsPhotoDrop(controller, clusterId, ids)) return;
  // The move calls take only the target, so the dropped ids are handed over as the selection,
  // which must be set first.
  controller->selectedImageIds() = QSet<qint64>(ids.begin(), ids.end());
  if (controller->isUnclassifiedSelected()) {
    controller->moveUnclassifiedToCluster(clusterId);
  } else if (controller->lastSelectedClusterId()) {
    controller->moveImagesToCluster(clusterId);
  }
}

// On refusal the event is not accepted and hover stays as it was; the false tells the tile that no
// repaint is needed.
bool FcPhotoDropTarget::enter(QDragEnterEvent* event) {
  if (!accepts || !accepts(fcPhotoIdsOf(event->mimeData()))) return false;
  hover = true;
  event->acceptProposedAction();
  return true;
}

bool FcPhotoDropTarget::leave() {
  hover = false;
  return true;
}

// The ids are decoded and checked again here, independently of enter. The result is true even for
// a refused drop, because hover was cleared and the tile must repaint without its mark.
bool FcPhotoDropTarget::dropped(QDropEvent* event) {
  hover = false;
  const QList<qint64> ids = fcPhotoIdsOf(event->mimeData());
  if (accepts && accepts(ids) && drop) {
    event->acceptProposedAction();
    drop(ids);
  }
  return true;
}

// Qt delivers drag and drop events only to widgets that accept drops.
FcPhotoDropTile::FcPhotoDropTile(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void FcPhotoDropTile::dragEnterEvent(QDragEnterEvent* event) {
  if (drop.enter(event)) update();
}

void FcPhotoDropTile::dragLeaveEvent(QDragLeaveEvent*) {
  if (drop.leave()) update();
}

void FcPhotoDropTile::dropEvent(QDropEvent* event) {
  if (drop.dropped(event)) update();
}

}  // namespace zv::fc
