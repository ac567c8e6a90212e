// The photo strip under the preview: a toolbar (add, filter, sort, counts,
// effect-mode bar, hold-to-compare) and the tiles of the visible photos in
// the visible order. It reads the page's session and reports the visible
// order back to it after each frame in which that order changed. A tile
// lives as long as its photo is shown: a change of the session updates,
// adds, removes or moves only the tiles it concerns.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

#include "controller/portrait_retouch/pr_crop_display_info.h"
#include "controller/portrait_retouch/pr_photo_order.h"

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QToolButton;

namespace zv {

class PrEffectModeBar;
class PrPhotoItem;
class PrProjectSession;
class PrShowOriginalButton;

class PrPhotoListView : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(int index, Qt::KeyboardModifiers modifiers)> onTap;
    std::function<void()> onClearSelection;
    std::function<void(int index)> onDelete;
    std::function<void()> onRealtimeSelected;
    // An arrow key chose the photo at `index` (a plain move, no selection).
    std::function<void(int index)> onStep;
  };
  PrPhotoListView(PrProjectSession* session, Callbacks callbacks, QWidget* parent = nullptr);
  ~PrPhotoListView() override;

  PrPhotoOrder& order() { return order_; }
  // The visible photo indices in display order.
  QList<int> visibleIndices();
  QList<PrPhotoItem*> tiles() const { return tiles_; }
  QString countText() const;
  QString currentFileName() const;
  bool effectModeBarShown() const;
  QToolButton* filterButton() const { return filter_button_; }
  QToolButton* sortButton() const { return sort_button_; }
  QToolButton* addButton() const { return add_button_; }

  void setFilter(PrListFilter filter);
  void setSort(std::optional<PrSortField> field, std::optional<bool> ascending);
  // A press on the strip at `x` (strip coordinates, without the scroll).
  void handlePointerDown(int x, Qt::KeyboardModifiers modifiers);
  // Left (-1) or Right (1): the photo beside the current one in the strip
  // becomes current and its tile is scrolled into view. Each call moves
  // from the current photo as it is now, so a burst of presses moves one
  // photo per press while the photos before still load. False when there
  // is no photo that way or the page is busy.
  bool step(int direction);
  // The thumbnail the strip holds decoded for photo `id` (before its crop),
  // null when its tile has none in memory.
  QImage shownThumbnail(qint64 id) const;
  // The key is Left or Right without Ctrl, Alt, Meta or Shift.
  static int stepOfKey(const QKeyEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A hidden strip tells no order; once shown it tells the one it missed.
  void showEvent(QShowEvent* event) override;

 private:
  // What a tile's thumbnail shows; a tile whose source stays keeps its
  // thumbnail (and its decoded picture) across rebuilds.
  struct ThumbSource {
    QString file;
    bool embeddedRaw = false;
    int version = 0;
    std::optional<CropDisplayInfo> crop;
    bool operator==(const ThumbSource&) const = default;
  };
  struct Tile {
    PrPhotoItem* tile = nullptr;
    ThumbSource source;
  };

  void onSessionChanged();
  ThumbSource thumbSourceOf(const PrImage& photo);
  QWidget* makeThumbnail(const PrImage& photo, const ThumbSource& source);
  // With `newTilesLater` photos without a tile get theirs from the next turn on.
  void rebuild(bool newTilesLater = false);
  void scheduleRebuild();
  void scheduleNotification();
  void syncVisibleOrderNotification();
  QWidget* buildToolbar();
  void showAddMenu();
  void showFilterMenu();
  void showSortMenu();

  PrProjectSession* session_;
  Callbacks callbacks_;
  PrPhotoOrder order_;
  QList<PrImage> last_images_;
  QSet<qint64> last_edited_;
  std::optional<QList<int>> last_notified_;
  QHash<qint64, int> thumb_versions_;
  std::shared_ptr<QHash<QString, QImage>> thumb_cache_ = std::make_shared<QHash<QString, QImage>>();
  QList<PrPhotoItem*> tiles_;
  QHash<qint64, Tile> tiles_by_id_;
  // The cached thumbnail file of a photo as found at a thumbnail version.
  QHash<qint64, std::pair<int, std::optional<QString>>> resolved_thumbs_;
  QToolButton* add_button_;
  QToolButton* filter_button_;
  QToolButton* sort_button_;
  QLabel* count_;
  QLabel* file_name_;
  PrEffectModeBar* effect_bar_;
  PrShowOriginalButton* show_original_;
  QScrollArea* scroll_;
  QWidget* strip_;
  QHBoxLayout* strip_row_;
  quint64 thumb_listener_ = 0;
  bool notify_scheduled_ = false;
  bool rebuild_scheduled_ = false;
};

}  // namespace zv
