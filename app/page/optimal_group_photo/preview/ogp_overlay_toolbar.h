// The 46-pixel bar over the group-photo preview: zoom and fit, the face and
// replacement counts, add-face mode, and on the right undo and redo, the
// highlight switch and face-box toggle (or the brush options), bake,
// restore-all and hold-to-compare. Absent actions remove their buttons.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "iconfont/icon_names.h"
#include "page/component/common/hover_repaint.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zv {
class AddFaceModeToggleButton;
class SettingsDialogSwitch;
}  // namespace zv

namespace zv::ogp {

struct OgpToolbarState {
  QString photoPath;
  int faceCount = 0;
  int replacedCount = 0;
  OgpRetouchTool tool = OgpRetouchTool::select;
  double scale = 1;
  bool addFaceShown = false;
  bool addFaceMode = false;
  bool addingFaces = false;
  bool highlight = false;
  bool boxesShown = true;
  bool undoRedoShown = false;
  bool canUndo = false;
  bool canRedo = false;
  bool bakeShown = false;
  bool bakeRunning = false;
  bool restoreShown = false;
  bool compareShown = false;
  bool compareHeld = false;
};

struct OgpToolbarActions {
  std::function<void()> fit;
  std::function<void()> toggleAddFace;
  std::function<void(bool)> highlightSwitched;
  std::function<void()> toggleBoxes;
  std::function<void()> undo;
  std::function<void()> redo;
  std::function<void()> bake;
  std::function<void()> restoreAll;
  std::function<void(bool)> compareHold;
};

// "D:\shoot\IMG_0001.JPG" → "IMG_0001.JPG"; a path without separators whole.
QString ogpPreviewImageFileName(const QString& path);
// round(scale × 100) followed by "%".
QString ogpZoomPercentText(double scale);

// A 26 × 26 icon button of the bar: an icon of the set or a drawn glyph,
// dimmed and inert while it has no action.
class OgpToolbarIconButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  enum class Glyph { icon, undo, redo, refresh, faceBox };
  OgpToolbarIconButton(Glyph glyph, IconNames icon, const QString& tooltip, QWidget* parent = nullptr);
  void setActive(bool active);
  bool active() const { return active_; }
  void setLook(double backgroundAlpha, double borderAlpha, double iconAlpha);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
  IconNames icon_;
  bool active_ = true;
  double background_ = 0, border_ = 0, icon_alpha_ = 1;
};

class OgpOverlayToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit OgpOverlayToolbar(OgpToolbarActions actions, QWidget* parent = nullptr);
  void setState(const OgpToolbarState& state);
  // The brush options shown in the edit tools (owned by the caller; null removes it).
  void setOptionsBar(QWidget* bar);

  QLabel* zoomLabel() const { return zoom_; }
  QLabel* countLabel() const { return count_; }
  QLabel* fileNameLabel() const { return file_name_; }
  QPushButton* fitButton() const { return fit_; }
  AddFaceModeToggleButton* addFaceButton() const { return add_face_; }
  SettingsDialogSwitch* highlightSwitch() const { return highlight_switch_; }
  OgpToolbarIconButton* faceBoxButton() const { return boxes_; }
  OgpToolbarIconButton* undoButton() const { return undo_; }
  OgpToolbarIconButton* redoButton() const { return redo_; }
  OgpToolbarIconButton* bakeButton() const { return bake_; }
  OgpToolbarIconButton* restoreButton() const { return restore_; }
  OgpToolbarIconButton* compareButton() const { return compare_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeFileName();
  OgpToolbarActions actions_;
  OgpToolbarState state_;
  QLabel* zoom_;
  QPushButton* fit_;
  QLabel* count_;
  AddFaceModeToggleButton* add_face_;
  OgpToolbarIconButton* undo_;
  OgpToolbarIconButton* redo_;
  QWidget* undo_divider_;
  QScrollArea* options_area_;
  QPointer<QWidget> options_bar_;
  QWidget* select_group_;
  SettingsDialogSwitch* highlight_switch_;
  OgpToolbarIconButton* boxes_;
  OgpToolbarIconButton* bake_;
  OgpToolbarIconButton* restore_;
  OgpToolbarIconButton* compare_;
  QLabel* file_name_;
  bool compare_pressed_ = false;
};

}  // namespace zv::ogp
