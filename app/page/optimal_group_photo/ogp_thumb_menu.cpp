/*
 * Builds the context menu of one thumbnail and runs its delete action behind a confirmation. Menu
 * and dialog callbacks run later, so they hold the controller through a QPointer and do nothing
 * once it is gone. Rating and best-group entries carry the photo's id, while deletion starts from
 * the tile's index and lets the controller turn it into ids.
 */
#include "page/optimal_group_photo/ogp_thumb_menu.h"

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"

#include <QPointer>
#include <QWidget>

namespace zv::ogp {

// A count of 3 gives "确定要删除 3 张照片 吗？删除后无法撤销。".
QString ogpDeleteThumbQuestion(int count) {
  const QString what = count == 1 ? QStringLiteral("该照片") : QString::number(count) + QStringLiteral(" 张照片");
  return QStringLiteral("确定要删除 ") + what + QStringLiteral(" 吗？删除后无法撤销。");
}

void confirmOgpDeleteThumb(QWidget* context, OgpProjectDetailController* controller, int index) {
  if (!controller) return;
  // The ids are fixed before the question opens, so the number it names is the number deleted,
  // even if the selection changes meanwhile.
  const QList<qint64> ids = controller->imageIdsToDeleteForItem(index);
  if (ids.isEmpty()) return;
  QPointer<OgpProjectDetailController> c(controller);
  ConfirmDialogOptions options;
  options.content = ogpDeleteThumbQuestion(int(ids.size()));
  // The controller reports its own failures; the future only ends the request.
  showConfirmDialog(
      context,
      [c, ids] {
        if (c) c->deleteImageIds(ids);
      },
      QStringLiteral("确认删除"), options);
}

QList<MenuEntry> ogpThumbMenuEntries(QWidget* context, OgpProjectDetailController* controller, int index,
                                     std::function<void(qint64 imageId)> bestGroupFrom) {
  if (!controller || index < 0 || index >= controller->images().size()) return {};
  const OgpImageModel image = controller->images()[index];
  // A non-empty source path wins, so the folder opened is that of the user's own file and not of a
  // working copy.
  const QString file = image.sourcePath && !image.sourcePath->isEmpty() ? *image.sourcePath : image.path;
  QPointer<OgpProjectDetailController> c(controller);
  QPointer<QWidget> where(context);
  const qint64 id = image.id;
  const int current = image.starRating;
  QList<MenuEntry> entries;
  entries << MenuEntry::subMenu(QStringLiteral("星标"), [c, id, current] {
    QList<MenuEntry> stars;
    for (int rating = 0; rating <= 5; ++rating) {
      // Repeats the star character: rating 3 gives "★★★".
      const QString text = rating == 0 ? QStringLiteral("无") : QString(rating, QChar(0x2605));
      stars << MenuEntry::item(
          text,
          [c, id, rating] {
            if (c) c->setImageStarRating(id, rating);
          },
          rating == current);
    }
    return stars;
  });
  // An empty std::function would throw when called, so the entry is left out.
  if (bestGroupFrom) {
    entries << MenuEntry::item(QStringLiteral("一键合成最佳"), [bestGroupFrom, id] { bestGroupFrom(id); });
  }
  entries << MenuEntry::item(QStringLiteral("打开所在文件夹"), [file] { ViewUtil::revealFile(file); });
  entries << MenuEntry::item(QStringLiteral("删除"), [where, c, index] {
    if (where && c) confirmOgpDeleteThumb(where, c, index);
  });
  return entries;
}

}  // namespace zv::ogp
