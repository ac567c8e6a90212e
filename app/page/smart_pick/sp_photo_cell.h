// One tile of the smart-pick photo grid: the thumbnail (the embedded JPEG
// of a RAW file), the chips of its marks, the waiting and analysing
// overlays of a run, the optional file-information bar, a hover preview
// and the mark menu that sets or clears each mark by hand.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "data/smart_pick/smart_pick_records.h"

class QMenu;
class QToolButton;

namespace zv {

class AppFlyoutController;
class PhotoHoverPreview;
class ProgressRing;

// "闭眼" … "重复" for each set mark, in that order; "分析失败" last when the
// analysis failed.
QStringList spChipTexts(const SpImage& photo);
bool spIsMarked(const SpImage& photo);
// The overlay of a running pick: "挑图中" while analysed, "排队中" while
// waiting, nothing once ended or when no pick runs.
QString spPickOverlayText(const SpImage& photo, bool picking);
// "6000×4000 · 2.41 MB"; "—" for unknown dimensions.
QString spPhotoInfoLine(const SpImage& photo);

class SpPhotoCell : public QWidget {
  Q_OBJECT
 public:
  SpPhotoCell(QString tag, QWidget* parent = nullptr);
  ~SpPhotoCell() override;

  // A new photo or new flags; the thumbnail is kept while id and path stay.
  void setPhoto(const SpImage& photo, bool picking, bool fitWhole, bool showInfo);
  const SpImage& photo() const { return photo_; }
  QString overlayText() const { return spPickOverlayText(photo_, picking_); }
  bool showsInfo() const { return show_info_; }
  QWidget* thumbnail() const { return thumb_; }
  QToolButton* moreButton() const { return more_; }
  // The chip block's rectangle within the tile.
  QRect chipsRect() const;
  QRect infoBarRect() const;
  // Opens the mark menu with its corner at [globalPos]; null when the photo
  // has left its controller's list.
  QMenu* openMarkMenu(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuildThumbnail();
  void place();

  QString tag_;
  SpImage photo_;
  bool picking_ = false;
  bool fit_whole_ = true;
  bool show_info_ = false;
  bool hovered_ = false;
  QString thumb_key_;
  QWidget* thumb_ = nullptr;
  QWidget* decor_;
  ProgressRing* ring_;
  QToolButton* more_;
  AppFlyoutController* menu_flyout_;
  PhotoHoverPreview* preview_;
};

}  // namespace zv
