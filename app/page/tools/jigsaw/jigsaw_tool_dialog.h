// "拼图": the jigsaw tool's dialog. The photo list on the left, the preview
// with its toolbar and size in the middle, the kind, template and layout
// settings with the export button on the right; one controller per opening,
// and every part rebuilt from it on each change.
#pragma once

#include <QPointer>

#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "page/tools/tool_dialog_frame.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace zv {
class DesktopImageDropTarget;
class DialogRoute;
}  // namespace zv

namespace zv::jigsaw {

class JigsawPictureCache;
class JigsawPreview;
class JigsawPhotoList;
class JigsawTemplateSelector;
class JigsawPsdPanel;

// Pickers and the file manager (tests swap them); the controller's own
// engine, backend and store come with [deps].
struct JigsawDialogServices {
  JigsawToolDeps deps;
  std::function<QStringList(QWidget*)> pickImages;
  std::function<QString(QWidget*)> pickImage;
  std::function<QString(QWidget*)> pickPsd;
  std::function<QString(QWidget*, const QString& suggestedName)> pickSave;
  std::function<void(const QString&)> revealFile;
};
JigsawDialogServices defaultJigsawDialogServices();

// The photos of a drop, in order: the dropped files the tools take
// (toolScreenPhotoFiles; the others are in `skipped`) and the direct JPEG and
// PNG files of dropped folders; nothing at all when a dropped folder cannot
// be listed. Reads folders: call it on a worker.
ToolPhotoIntake jigsawDroppedPhotos(const QStringList& dropped);

class JigsawToolDialog : public ToolDialogFrame {
  Q_OBJECT
 public:
  explicit JigsawToolDialog(QSize window, JigsawDialogServices services = defaultJigsawDialogServices(),
                            QWidget* parent = nullptr);
  ~JigsawToolDialog() override;

  JigsawToolController* controller() const { return controller_; }
  JigsawPreview* preview() const { return preview_; }
  JigsawPhotoList* photoList() const { return photoList_; }
  JigsawTemplateSelector* templateSelector() const { return selector_; }
  JigsawPsdPanel* psdPanel() const { return psdPanel_; }
  QPushButton* exportButton() const { return export_; }
  QLabel* sizeText() const { return sizeText_; }
  QComboBox* zoomBox() const { return zoom_; }
  QList<QPushButton*> kindSegments() const { return kinds_; }
  QList<QPushButton*> swatches() const { return swatches_; }
  QLabel* psdHint() const { return psdHint_; }
  QWidget* layoutSliders() const { return sliders_; }
  DesktopImageDropTarget* dropTarget() const { return drop_; }
  // The size dialog when the size text takes clicks; null otherwise.
  DialogRoute* openSizeDialog();
  // The close control's question, or none when it closes at once.
  std::optional<QString> closeQuestion() const;
  // Runs the export as the button does.
  QFuture<void> runExport();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void pickPhotos();
  // [picked] read on a worker; the skipped are named, [use] gets the rest.
  QFuture<void> screenPhotos(const QStringList& picked, std::function<void(const QStringList&)> use);
  bool sizeEditable() const;
  void openColorDialog();
  DialogRoute* openProgressDialog();

  JigsawDialogServices services_;
  ToolRunHooks hooks_;
  JigsawToolController* controller_;
  JigsawPictureCache* pictures_;
  QStackedWidget* leftStack_;
  DesktopImageDropTarget* drop_;
  JigsawPhotoList* photoList_;
  JigsawPreview* preview_;
  QPushButton* hand_;
  QPushButton* fullView_;
  QComboBox* zoom_;
  QLabel* sizeText_;
  QList<QPushButton*> kinds_;
  QLabel* psdHint_;
  JigsawTemplateSelector* selector_;
  JigsawPsdPanel* psdPanel_;
  QWidget* longGroup_;
  QRadioButton* vertical_;
  QRadioButton* horizontal_;
  QLabel* layoutHeading_;
  QWidget* sliders_;
  QList<QSlider*> sliderList_;
  QList<QLabel*> sliderValues_;
  QList<QPushButton*> swatches_;
  QWidget* filler_;
  QPushButton* export_;
};

}  // namespace zv::jigsaw
