// The body of a smart-pick project page: the photos of the current filter
// as a square grid or a masonry of columns, built only where they are in
// view; the import button while the project is empty, "无匹配照片" for an
// empty filter; files and folders dropped anywhere on it are imported.
#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "data/smart_pick/smart_pick_records.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace zv {

class AppFlyoutController;
class DesktopImageDropTarget;
class SpPhotoCell;
class SpProjectDetailController;

// The photographer's file and folder choices for an import.
struct SpImportPickers {
  std::function<QStringList(QWidget*)> photos;
  std::function<QString(QWidget*)> folder;
  static SpImportPickers system();
};

// Columns and tile width for a grid [width] wide: a 10 margin round and 10
// between tiles, each near [thumbnailSize] (200 to 600).
struct SpGridGeometry {
  int columns = 1;
  double tile = 0;
};
SpGridGeometry spGridGeometry(int width, int thumbnailSize);
// Where each photo's tile lies: squares, or a masonry filled in order into
// the shortest column, each tile as high as its photo's proportions (square
// while the size is unknown).
QList<QRectF> spGridTiles(const SpGridGeometry& geometry, const QList<SpImage>& photos, bool square);

// The import button: a dashed box whose menu offers "选择文件夹" and "选择照片".
class SpPickImageButton : public QWidget {
  Q_OBJECT
 public:
  SpPickImageButton(QString tag, SpImportPickers pickers, QWidget* parent = nullptr);
  // Opens the menu at [globalPos].
  void openMenu(const QPoint& globalPos);
  AppFlyoutController* flyout() const { return flyout_; }

 private:
  QString tag_;
  SpImportPickers pickers_;
  AppFlyoutController* flyout_;
};

class SpProjectPhotoGrid : public QWidget {
  Q_OBJECT
 public:
  SpProjectPhotoGrid(QString tag, SpImportPickers pickers, QWidget* parent = nullptr);

  // Lays out again from the controller's current state.
  void rebuild();
  QString gridKey() const { return key_; }
  DesktopImageDropTarget* dropTarget() const { return drop_; }
  QScrollArea* scrollArea() const { return scroll_; }
  SpPickImageButton* importButton() const { return import_; }
  QLabel* emptyFilterLabel() const { return no_match_; }
  // Cells built now (those in view and near it).
  QList<SpPhotoCell*> cells() const { return cells_.values(); }
  SpPhotoCell* cellFor(qint64 imageId) const { return cells_.value(imageId); }
  SpGridGeometry geometry() const { return geometry_; }
  const QList<QRectF>& tiles() const { return tiles_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFuture<void> onDrop(const QStringList& paths);
  SpProjectDetailController* controller() const;
  void placeVisibleCells();

  QString tag_;
  QStackedWidget* pages_;
  SpPickImageButton* import_;
  QLabel* no_match_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  DesktopImageDropTarget* drop_;
  QString key_;
  SpGridGeometry geometry_;
  QList<SpImage> shown_;
  QList<QRectF> tiles_;
  bool picking_ = false, fit_whole_ = true, show_info_ = false, square_ = true;
  QHash<qint64, SpPhotoCell*> cells_;
};

}  // namespace zv
