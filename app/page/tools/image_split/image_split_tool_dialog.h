// "图片分割": one photo opened or dropped, the way it is cut (strips side by
// side or one above the other, even or by pixels, or a grid), the preview
// with its guides, and the export of the tiles as numbered JPEG files.
#pragma once

#include <QFuture>
#include <QPointer>

#include <memory>
#include <optional>

#include "controller/image_split/split_lines.h"
#include "page/tools/tool_dialog_frame.h"
#include "service/image_split/split_tile_export.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace zv {

class DesktopImageDropTarget;
class ImageSplitPreview;
class SplitCountCard;

struct ImageSplitDialogServices {
  std::function<QString(QWidget*)> pickImage;
  std::function<QString(QWidget*)> pickFolder;
  // Usage events; the tracking service when empty.
  std::function<void(const QString& event, const QString& module, const TrackOptions& options)> track;
};
ImageSplitDialogServices defaultImageSplitDialogServices();

class ImageSplitToolDialog : public ToolDialogFrame {
  Q_OBJECT
 public:
  explicit ImageSplitToolDialog(QSize window, ImageSplitDialogServices services = defaultImageSplitDialogServices(),
                                QWidget* parent = nullptr);
  ~ImageSplitToolDialog() override;

  // Reads and decodes the photo on a worker; finishes when it is shown or
  // refused.
  QFuture<void> loadPath(const QString& path);
  // Picked or dropped files read first: the skipped are named, the first
  // one the decoders take is loaded.
  QFuture<void> takeFiles(const QStringList& files);
  // Finishes when the tiles are written or the export stopped.
  QFuture<void> exportTiles();

  const SplitSettings& settings() const { return settings_; }
  SplitLines effectiveLines() const;
  bool busy() const { return busy_; }
  bool hasPhoto() const { return raster_ != nullptr; }
  const QString& sourcePath() const { return sourcePath_; }
  ImageSplitPreview* preview() const { return preview_; }
  QLineEdit* preciseField() const { return precise_; }
  void change(const std::function<void(SplitSettings&)>& edit);
  void dragGuide(bool vertical, int index, double delta);
  int gridPreset() const { return gridPreset_; }
  void setGridPreset(int tiles, int rows, int cols);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void notice(InfoBarNotice::Severity severity, const QString& text);

  ImageSplitDialogServices services_;
  ToolRunHooks hooks_;
  std::shared_ptr<const SplitRaster> raster_;
  QString sourcePath_;
  std::optional<QList<double>> manualVertical_;
  std::optional<QList<double>> manualHorizontal_;
  SplitSettings settings_;
  int gridPreset_ = 4;
  bool busy_ = false;
  bool enterRecorded_ = false;

  QStackedWidget* workspace_;
  DesktopImageDropTarget* drop_;
  ImageSplitPreview* preview_;
  QList<QPushButton*> tabs_;
  QWidget* stripBox_;
  QWidget* gridBox_;
  QPushButton* equal_;
  QPushButton* preciseRadio_;
  QWidget* equalBox_;
  QWidget* preciseBox_;
  QList<SplitCountCard*> countCards_;
  QLabel* countText_;
  QPushButton* countMinus_;
  QPushButton* countPlus_;
  QLineEdit* precise_;
  QList<SplitCountCard*> presetCards_;
  QLabel* rowsText_;
  QLabel* colsText_;
  QList<QPushButton*> gridSteps_;
  QPushButton* export_;
};

}  // namespace zv
