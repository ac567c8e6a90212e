// The context menu of a thumbnail tile: star rating, the one-click best group
// photo from this shot, its folder, and deleting it (or the selection it is in).
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace zv {
struct MenuEntry;
}

namespace zv::ogp {

class OgpProjectDetailController;

// "确定要删除 该照片 吗？删除后无法撤销。" for one photo, else with the count.
QString ogpDeleteThumbQuestion(int count);

// The entries for tile [index]; [bestGroupFrom] (the tile's image id) is
// left out of the menu when unset.
QList<MenuEntry> ogpThumbMenuEntries(QWidget* context, OgpProjectDetailController* controller, int index,
                                     std::function<void(qint64 imageId)> bestGroupFrom);

// Asks before deleting the photos a "删除" on tile [index] concerns; nothing
// when the index no longer names a photo.
void confirmOgpDeleteThumb(QWidget* context, OgpProjectDetailController* controller, int index);

}  // namespace zv::ogp
