// The thumbnail strip of the group-photo page: one tile per photo with its
// badges ("最佳", "瑕疵最少", stars, edited), the current photo framed green
// and the further selected ones white, an info button with the photo's
// details, and "添加" below. Tile widgets are built only for the rows in
// reach of the view, as it scrolls; thumbnails are decoded on a worker
// thread, and only for tiles that have been shown.
#pragma once

#include <QList>
#include <QPoint>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/optimal_group_photo/ogp_records.h"
#include "page/optimal_group_photo/ogp_thumb_texts.h"

class QScrollArea;

namespace zv {
class CachedPhotoSlot;
}

namespace zv::ogp {

struct OgpStripState {
  QString projectFolder;
  QList<OgpImageModel> images;
  int current = 0;
  QSet<int> others;
  std::optional<qint64> bestBaseId;
  std::optional<qint64> fewestIssuesId;
  QSet<qint64> editedIds;
  // Per photo, what its picture last changed to (an edit, a bake, a
  // restore), under a key of this page's own: the decoded thumbnails are
  // cached process-wide, so a photo shows its pre-edit picture only until
  // the next change.
  QString editSession;
  QHash<qint64, int> editEpochs;
};

struct OgpStripActions {
  std::function<void(int index, Qt::KeyboardModifiers modifiers)> tap;
  std::function<void(int index, const QPoint& globalPos)> menu;
  std::function<void()> add;  // none: no "添加" button
};

class OgpThumbTile;

class OgpThumbStrip : public QWidget {
  Q_OBJECT
 public:
  explicit OgpThumbStrip(OgpStripActions actions, QWidget* parent = nullptr);
  // Tiles are kept for photos that stay, so their pictures are not decoded again.
  void setState(const OgpStripState& state);
  int tileCount() const { return int(tiles_.size()); }
  // Builds the tile if the view has not reached it yet.
  OgpThumbTile* tile(int index);
  // None for a tile not built yet.
  OgpThumbTile* builtTile(int index) const { return tiles_.value(index); }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyStateTo(int index);
  void buildTilesInReach();
  void placeTile(int index);

  OgpStripActions actions_;
  QScrollArea* scroll_;
  QWidget* list_;
  OgpStripState state_;
  QList<OgpThumbTile*> tiles_;  // one per photo, none where not built
};

// One tile: the 80 by 80 thumbnail with its badges, then the file name.
class OgpThumbTile : public QWidget {
  Q_OBJECT
 public:
  OgpThumbTile(const OgpStripActions& actions, QWidget* parent = nullptr);
  // `editKey` names the state of the photo's edits; a new key decodes the
  // picture again.
  void setPhoto(int index, const QString& projectFolder, const OgpImageModel& image, OgpThumbFlags flags,
                int border /* 0 none, 1 current, 2 selected */, const QString& editKey = {});
  const OgpImageModel& image() const { return image_; }
  // What the tile shows, for tests and the tooltip.
  QString badgeText() const;
  int border() const { return border_; }
  QString infoText() const { return formatOgpImageInfo(image_, flags_); }
  bool pictureRequested() const;
  // The decode has ended (the picture, or nothing for an unreadable file).
  bool pictureShown() const;
  QImage shownPicture() const;
  QWidget* infoButton() const { return info_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const OgpStripActions& actions_;
  CachedPhotoSlot* picture_;
  QWidget* info_;
  int index_ = -1;
  OgpImageModel image_;
  QString source_key_;
  OgpThumbFlags flags_;
  int border_ = 0;
};

}  // namespace zv::ogp
