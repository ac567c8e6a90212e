// "拼版导出": the photos in ID-photo mode, a live picture of the selected
// photo's sheet with its rendered tile, and the layout settings (paper,
// orientation, grid, turn, gaps, margins, guides), remembered between
// sessions. Rendering and writing are the page's: the dialog only calls
// the two callbacks it is given.
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "controller/portrait_matting/pm_id_photo_records.h"
#include "data/id_photo/id_photo_print_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class CustomSlider;
class ZoomableViewport;

struct IdPhotoLayoutDialogCallbacks {
  // JPEG bytes of an item's tile; empty or failed: no tile.
  std::function<QFuture<QByteArray>(const IdPhotoLayoutPreviewItem& item)> loadTile;
  // The export of every sheet with these settings.
  std::function<QFuture<void>(const IdPhotoLayoutSettings& settings)> onExport;
};

class IdPhotoLayoutExportDialog : public QWidget {
  Q_OBJECT
 public:
  // `settings` as read from storage; items must not be empty.
  IdPhotoLayoutExportDialog(QList<IdPhotoLayoutPreviewItem> items, int initialIndex, IdPhotoLayoutSettings settings,
                            IdPhotoLayoutDialogCallbacks callbacks, QWidget* parent = nullptr);

  const IdPhotoLayoutSettings& settings() const { return settings_; }
  void setSettings(IdPhotoLayoutSettings next);
  int selectedIndex() const { return selected_; }
  void selectPhoto(int index);
  bool tileReady() const { return tile_ready_; }
  bool loadingTile() const { return loading_tile_; }
  bool exporting() const { return exporting_; }
  const QImage& tileImage() const { return tile_; }
  IdPhotoLayoutGeometry geometry() const;
  QPushButton* confirmButton() const { return confirm_; }
  ZoomableViewport* viewport() const { return viewport_; }
  void confirmExport();
  // The fixed size it is given (a share of the window), not its layout's.
  QSize sizeHint() const override { return minimumSize().isEmpty() ? QWidget::sizeHint() : minimumSize(); }
  // Keeps the dialog at 96 % of the width and 94 % of the height of `area`
  // (the route over the window) as that area changes size.
  void followShareOf(QWidget* area);

 signals:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildSettingsColumn(QVBoxLayout* column);
  void loadTile();
  void refresh();
  const IdPhotoLayoutPreviewItem& item() const { return items_[selected_]; }

  QPointer<QWidget> share_of_;
  QList<IdPhotoLayoutPreviewItem> items_;
  int selected_ = 0;
  IdPhotoLayoutSettings settings_;
  IdPhotoLayoutDialogCallbacks callbacks_;
  bool loading_tile_ = false;
  bool tile_ready_ = false;
  bool exporting_ = false;
  QImage tile_;
  int tile_seq_ = 0;
  QString zoom_label_text_ = QStringLiteral("—");

  QLabel* preview_title_;
  QPushButton* confirm_;
  QList<QWidget*> thumbs_;
  QLabel* zoom_label_;
  QLabel* grid_hint_;
  ZoomableViewport* viewport_;
  QWidget* dimmer_;
  QLabel* spec_line_;
  QLabel* spec_mm_;
  QComboBox* paper_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
  QCheckBox* auto_;
  QLabel* cols_value_;
  QLabel* rows_value_;
  QPushButton* cols_minus_;
  QPushButton* cols_plus_;
  QPushButton* rows_minus_;
  QPushButton* rows_plus_;
  QCheckBox* rotate_;
  QList<CustomSlider*> sliders_;
  QCheckBox* crop_lines_;
};

// Shows the dialog over the window of `context`; a click beside it does
// not close it. Reads the stored settings when it opens and writes them
// when it closes; throws StateError when the storage is not open.
QFuture<void> showIdPhotoLayoutExportDialog(QWidget* context, int initialIndex, QList<IdPhotoLayoutPreviewItem> items,
                                            IdPhotoLayoutDialogCallbacks callbacks);

}  // namespace zv
