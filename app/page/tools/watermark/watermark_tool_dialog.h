// "水印": the photo list with its drop area, the live preview, and the
// settings of the watermark, its layout and the export; everything is read
// from and sent to the dialog's own controller.
#pragma once

#include <optional>

#include <QPointer>

#include "controller/tools/watermark_tool_controller.h"
#include "page/tools/tool_dialog_frame.h"
#include "page/tools/tool_run_controls.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QStackedWidget;

namespace zv {

class DesktopImageDropTarget;
class ToolPhotoGrid;
class WatermarkToolPreview;
class WmNineGridAnchor;

// The engine, the pickers and the colour dialog the tool uses (tests swap
// them).
struct WatermarkToolDialogServices {
  WatermarkToolDeps deps;
  std::function<QStringList(QWidget*)> pickImages;
  std::function<QString(QWidget*)> pickImage;
  std::function<QString(QWidget*)> pickPng;
  std::function<QString(QWidget*)> pickFolder;
  // The chosen colour as ARGB, none when cancelled.
  std::function<void(QWidget*, quint32 current, std::function<void(quint32)> chosen)> pickColour;
};
WatermarkToolDialogServices defaultWatermarkToolDialogServices();

// "文字颜色": the hue-ring picker started at [current]; "确定" hands the
// chosen colour to [chosen] as ARGB, "取消" nothing.
ToolDialogFrame* buildWmTextColourDialog(quint32 current, std::function<void(quint32)> chosen,
                                         QWidget* parent = nullptr);

class WatermarkToolDialog : public ToolDialogFrame {
  Q_OBJECT
 public:
  explicit WatermarkToolDialog(QSize window,
                               WatermarkToolDialogServices services = defaultWatermarkToolDialogServices(),
                               QWidget* parent = nullptr);
  ~WatermarkToolDialog() override;

  WatermarkToolController* controller() const { return controller_; }
  WatermarkToolPreview* preview() const { return preview_; }
  QLineEdit* textBox() const { return text_; }

 private:
  void sync();
  void syncProgress();
  // Picked or dropped files read on a worker; the decoders' ones join.
  QFuture<void> addPicked(const QStringList& files);
  std::optional<ToolRunHooks> intakeHooks_;
  QWidget* sliderRow(const QString& label, int min, int max, const QString& suffix, QSlider** slider,
                     QLabel** value, std::function<void(int)> onChange, QWidget* parent);

  WatermarkToolDialogServices services_;
  WatermarkToolController* controller_;
  QStackedWidget* left_;
  QLabel* count_;
  ToolPhotoGrid* list_;
  QPushButton* add_;
  WatermarkToolPreview* preview_;
  DesktopImageDropTarget* drop_;
  QPushButton* kindText_;
  QPushButton* kindImage_;
  QStackedWidget* kindStack_;
  QLineEdit* text_;
  QLabel* textLimit_;  // shown while the text is at its limit
  QPushButton* colour_;
  QSlider* textScale_;
  QLabel* textScaleValue_;
  QPushButton* addPng_;
  QLabel* pngShown_;
  QPushButton* changePng_;
  QSlider* imageScale_;
  QLabel* imageScaleValue_;
  QSlider* opacity_;
  QLabel* opacityValue_;
  QSlider* angle_;
  QLabel* angleValue_;
  QButtonGroup* layouts_;
  QWidget* gridBox_;
  WmNineGridAnchor* grid_;
  ToolFolderButtons folder_;
  ToolProgressBox progress_;
  QPushButton* export_;
  QString pngKey_;
};

}  // namespace zv
