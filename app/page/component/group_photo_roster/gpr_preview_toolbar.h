// The bar over the roster's group photo, left to right: the zoom, "合适",
// the face counts ("共 N 人，" and "M人无姓名", red while any face lacks a
// name), a slot for the add-face toggle, then at the right the "排连线"
// switch (once faces have rows), the link to the removed faces and the row
// count with its "修正" link. It holds no roster data: the preview feeds it.
#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zv {

class SettingsDialogSwitch;

class GprPreviewToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit GprPreviewToolbar(QWidget* parent = nullptr);

  // The zoom [scale] (1 = one photo pixel a screen pixel) as "125%". False,
  // and nothing redrawn, when it is within 1e-4 of the last one and the
  // label already reads it.
  bool setZoom(double scale);
  double lastScale() const { return last_scale_; }
  void setCounts(int faces, int unnamed);
  void setRowLines(bool offered, bool on);
  void setRecycledCount(int count);
  // [rows] none hides the count; "修正" shows only with [remedy].
  void setRowCount(std::optional<int> rows, bool remedy);
  void setAddFaceToggle(QWidget* toggle);

  QLabel* zoomLabel() const { return zoom_; }
  QPushButton* fitButton() const { return fit_; }
  QLabel* unnamedLabel() const { return unnamed_; }
  SettingsDialogSwitch* rowLinesSwitch() const { return lines_switch_; }
  QPushButton* recycleLink() const { return recycle_link_; }
  QLabel* rowCountLabel() const { return rows_; }
  QPushButton* remedyLink() const { return remedy_; }
  // The counts as they read, "共 17 人，2 人无姓名".
  QString countText() const;

 signals:
  void fitRequested();
  void rowLinesToggled(bool on);
  void recycleRequested();
  void remedyRequested();

 private:
  QHBoxLayout* row_;
  QLabel* zoom_;
  QPushButton* fit_;
  QLabel* total_;
  QLabel* unnamed_;
  int add_face_at_;
  QLabel* lines_label_;
  SettingsDialogSwitch* lines_switch_;
  QPushButton* recycle_link_;
  QWidget* recycle_separator_;
  QLabel* rows_;
  QPushButton* remedy_;
  double last_scale_ = 1;
};

}  // namespace zv
