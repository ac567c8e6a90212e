// The face flyout of the group-photo page: replaces the tapped face by the
// same person's face from another shot (smart or direct), edits its
// expression with the slider column and live preview, or restores it. It
// holds a working copy of the settings; only "确定" hands them to the
// detail controller. Opened by showOgpFaceFlyout (ogp_face_flyout_open.h).
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "data/optimal_group_photo/ogp_records.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_state.h"
#include "service/model/async_task.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {
class SettingsDialogSwitch;
}

namespace zv::ogp {

class OgpDonorPickGrid;
class OgpExpressionEditPreview;
class OgpExpressionEditSliders;
class OgpFaceReplaceControls;
class OgpFlyoutPillBar;
class OgpProjectDetailController;

class OgpFaceFlyout : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kMaxHeight = 482;
  static constexpr int kDonorViewWidth = 498;
  // The preview side plus the pane insets, the divider, the slider column
  // and the border.
  static constexpr int kEditViewWidth = 581;

  // `page` is the detail page: every wait re-checks that it is still shown.
  OgpFaceFlyout(QWidget* page, OgpProjectDetailController* controller, OgpFaceModel face,
                QList<OgpFaceModel> candidates, std::optional<OgpReplacementWeights> weights,
                QWidget* parent = nullptr);
  ~OgpFaceFlyout() override;

  const OgpFaceFlyoutState& state() const { return state_; }
  const OgpFaceModel& face() const { return face_; }

  // "确定": applies the working values through the controller; the flyout
  // closes once they are applied and stays open otherwise. Completes at the end.
  QFuture<void> commitFlyout();
  // "还原": closes the flyout and restores the face.
  void restoreFace();

  void setFusionTab(int index);
  void setExpressionTab(int index);

  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* restoreButton() const { return restore_; }
  SettingsDialogSwitch* fileNameSwitch() const { return names_switch_; }
  OgpFlyoutPillBar* expressionPills() const { return expr_pills_; }
  OgpFaceReplaceControls* replaceControls() const { return replace_controls_; }
  OgpDonorPickGrid* donorGrid() const { return donor_grid_; }
  QWidget* emptyHint() const { return empty_hint_; }
  OgpExpressionEditSliders* expressionSliders() const { return expr_sliders_; }
  OgpExpressionEditPreview* expressionPreview() const { return expr_preview_; }

  // The preview's side: the body height less the pill bar, its gap and the
  // bottom inset, never below 0; within a body also at most the width left
  // beside the slider column.
  static int exprPreviewSideFromBodyHeight(int height);
  static int exprPreviewSideInBody(const QSize& bodyMax);

 private:
  void rebuild();
  // The engine reported that the installed expression model gives faces back
  // unchanged.
  bool expressionModelKeepsPixels() const;
  void pick(const OgpFaceModel& candidate);
  void toggleFileNames(bool show);
  AsyncTask<void> runCommit();

  QPointer<QWidget> page_;
  QPointer<OgpProjectDetailController> controller_;
  OgpFaceModel face_;
  QList<OgpFaceModel> candidates_;
  OgpFaceFlyoutState state_;
  bool show_names_ = false;
  bool committing_ = false;

  QPushButton* confirm_ = nullptr;
  QPushButton* restore_ = nullptr;
  SettingsDialogSwitch* names_switch_ = nullptr;
  OgpFlyoutPillBar* expr_pills_ = nullptr;
  QStackedWidget* left_stack_ = nullptr;
  QWidget* left_pane_ = nullptr;
  QWidget* edit_page_ = nullptr;
  OgpDonorPickGrid* donor_grid_ = nullptr;
  QWidget* empty_hint_ = nullptr;
  OgpExpressionEditPreview* expr_preview_ = nullptr;
  QStackedWidget* right_stack_ = nullptr;
  OgpFaceReplaceControls* replace_controls_ = nullptr;
  OgpExpressionEditSliders* expr_sliders_ = nullptr;
};

// Shows "提示" / "关闭人脸一致性增强时才可调节" over `context`.
void showOgpIdentityEnhanceSliderLockedHint(QWidget* context);
// Shows "提示" and why the installed expression model changes nothing.
void showOgpExpressionModelLockedHint(QWidget* context);
// The reason under 表情跟随, 眼部增强 and 唇部增强 when their model cannot
// change the photo.
const QString& ogpReplaceWeightsLockedText();

}  // namespace zv::ogp
