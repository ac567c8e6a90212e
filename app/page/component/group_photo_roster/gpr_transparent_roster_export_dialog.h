// The transparent roster export dialog: the sheet previewed live on a
// checkerboard at the left, its style controls at the right, "确认导出" in the
// header. The style is read from the application storage when the dialog
// opens and written back when it closes, however it closes.
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "data/group_photo_roster/gpr_models.h"
#include "utils/gpr_roster_transparent_export.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

class CustomSlider;
class DialogRoute;
class FlatTripleSwitch;
class GprFontPickerField;
class GprRosterExportController;
class ZoomableViewport;

// Writes the style; the saved path or none.
using GprTransparentRosterConfirm = std::function<QFuture<std::optional<QString>>(const GprTransparentRosterStyle&)>;

class GprTransparentRosterExportDialog : public QWidget {
  Q_OBJECT
 public:
  // `route` is closed with the saved path; none in tests.
  GprTransparentRosterExportDialog(QList<GprGroupFace> faces, GprTransparentRosterConfirm onConfirm,
                                   DialogRoute* route, QWidget* parent = nullptr);
  ~GprTransparentRosterExportDialog() override;

  const GprTransparentRosterStyle& style() const { return style_; }
  void setStyle(const GprTransparentRosterStyle& style);
  bool hasPlacedFaces() const { return !placed_.empty(); }
  bool fontReady() const { return fontReady_; }
  bool exporting() const { return exporting_; }
  QString errorText() const { return errorText_; }
  QString sizeText() const;
  // The last preview drawn off the event loop (null before the first).
  QImage previewImage() const { return preview_; }
  int previewRequests() const { return previewRequest_; }
  // The shown preview answers the latest request.
  bool previewCurrent() const { return !preview_.isNull() && previewShown_ == previewRequest_; }

  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* fitButton() const { return fit_; }
  GprFontPickerField* fontField() const { return fontField_; }
  QCheckBox* shadowBox() const { return shadowBox_; }
  QCheckBox* rowNumberBox() const { return rowNumberBox_; }
  CustomSlider* slider(const QString& label) const;
  ZoomableViewport* viewport() const { return viewport_; }

  void onFontFamilyChanged(const QString& family);
  void confirmExport();

  // 96 % of the width and 94 % of the height of the route it sits in.
  QSize sizeHint() const override;

 signals:
  void previewRendered();

 private:
  void build();
  void rebuild();
  void initFonts();
  void ensureCurrentFontLoaded(bool fitViewport);
  void requestPreview();
  void pickColour(bool shadow);
  void onViewportScale(double scale);
  CustomSlider* addSlider(QVBoxLayout* layout, const QString& label, double min, double max, int decimals,
                          std::function<double(const GprTransparentRosterStyle&)> get,
                          std::function<void(GprTransparentRosterStyle&, double)> set,
                          std::optional<double> doubleTapValue, bool bidirectional, bool needsFaces);

  QList<GprGroupFace> faces_;
  std::vector<GprRosterOutputFace> placed_;
  GprTransparentRosterConfirm onConfirm_;
  QPointer<DialogRoute> route_;
  GprTransparentRosterStyle style_;
  bool exporting_ = false;
  QString zoomLabel_ = QStringLiteral("—");
  double previewScale_ = 1.0;
  QStringList families_;
  bool fontsLoading_ = true;
  bool fontReady_ = false;
  QString errorText_;
  QImage preview_;
  int previewRequest_ = 0;
  int previewShown_ = 0;

  QLabel* zoom_ = nullptr;
  QPushButton* fit_ = nullptr;
  QLabel* size_ = nullptr;
  QPushButton* confirm_ = nullptr;
  ZoomableViewport* viewport_ = nullptr;
  QLabel* noSeats_ = nullptr;
  GprFontPickerField* fontField_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* fontSwatch_ = nullptr;
  QCheckBox* shadowBox_ = nullptr;
  QWidget* shadowGroup_ = nullptr;
  QPushButton* shadowSwatch_ = nullptr;
  QCheckBox* rowNumberBox_ = nullptr;
  QWidget* rowNumberGroup_ = nullptr;
  QVBoxLayout* directionHolder_ = nullptr;
  FlatTripleSwitch* direction_ = nullptr;
  struct SliderBinding {
    CustomSlider* slider;
    std::function<double(const GprTransparentRosterStyle&)> get;
    std::function<void(GprTransparentRosterStyle&, double)> set;
    bool needsFaces;
  };
  std::vector<SliderBinding> sliders_;
};

// Opens the dialog over the window of `context` with the faces (unplaced
// ones are ignored); gives the saved path, or none when it closed without.
QFuture<std::optional<QString>> showGprTransparentRosterExportDialog(QWidget* context, GprTransparentRosterConfirm onConfirm,
                                                                     QList<GprGroupFace> faces);

// The hook the roster page hands its export menu for "导出透明图片".
std::function<QFuture<std::optional<QString>>(QWidget*, QList<GprGroupFace>)> gprTransparentRosterExportHook(
    GprRosterExportController* exports);

}  // namespace zv
