// "一键合成最佳合照": the options of one run of the one-click best group
// photo — the base (automatic, a preset, or picked in the grid) and the
// replacement weights. "开始合成" closes the dialog and starts the run
// without waiting for it; the run shows its own progress and outcome.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog_state.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zv {
class CustomSlider;
class DialogRoute;
}  // namespace zv

namespace zv::ogp {

class OgpAutoBestBaseGrid;
class OgpProjectDetailController;

struct OgpAutoBestDialogConfig {
  OgpAutoBestDialogState state;
  QString projectFolder;
  // The installed expression model gives faces back unchanged: 人脸一致性增强,
  // the expression sliders and the automatic face edits cannot act.
  bool expressionModelKeepsPixels = false;
  std::function<void(const OgpAutoBestOptions&)> onStart;
  std::function<void(const OgpImageModel&)> onPreview;
  std::function<void()> close;
};

class OgpAutoBestDialog : public QWidget {
  Q_OBJECT
 public:
  explicit OgpAutoBestDialog(OgpAutoBestDialogConfig config, QWidget* parent = nullptr);

  const OgpAutoBestDialogState& state() const { return config_.state; }
  QCheckBox* autoSelectBox() const { return auto_select_; }
  QCheckBox* identityBox() const { return identity_; }
  QCheckBox* autoEditBox() const { return auto_edit_; }
  // Why the expression sliders cannot move, and why the automatic face
  // edits are off; hidden when they can.
  QLabel* sliderLockReason() const { return slider_reason_; }
  QLabel* autoEditReason() const { return auto_edit_reason_; }
  // 0 替换范围, 1 人脸清晰度, 2 表情跟随, 3 眼部增强, 4 唇部增强.
  CustomSlider* slider(int index) const { return sliders_.value(index); }
  OgpAutoBestBaseGrid* baseGrid() const { return grid_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The model was found, after opening, to give faces back unchanged: the
  // same locks and reasons as when known on opening. Never unlocks.
  void setExpressionModelKeepsPixels(bool keepsPixels);

 private:
  QWidget* checkRow(QCheckBox* box, const QString& help, std::function<void(bool)> onToggle);
  void refresh();
  void applyModelLock();
  void start();

  OgpAutoBestDialogConfig config_;
  QCheckBox* auto_select_ = nullptr;
  QCheckBox* identity_ = nullptr;
  QCheckBox* auto_edit_ = nullptr;
  QLabel* slider_reason_ = nullptr;
  QLabel* auto_edit_reason_ = nullptr;
  QWidget* base_section_ = nullptr;
  OgpAutoBestBaseGrid* grid_ = nullptr;
  QList<CustomSlider*> sliders_;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Opens the dialog over [context]'s window for [config]; null when the state
// has no images. [config.close] is filled in.
DialogRoute* showOgpAutoBestDialog(QWidget* context, OgpAutoBestDialogConfig config);

// The page's "一键合成最佳": the controller's photos at this moment, its
// selected photo, and [presetManualBase] when opened from a thumbnail's menu;
// "开始合成" starts [run] and hands its future to [onRunStarted]. Nothing
// opens without photos.
DialogRoute* ogpShowAutoBestOneClickDialog(QWidget* context, OgpProjectDetailController* controller,
                                           OgpAutoBestGroupRun* run,
                                           std::optional<OgpImageModel> presetManualBase = std::nullopt,
                                           std::function<void(QFuture<void>)> onRunStarted = {});

}  // namespace zv::ogp
