// The right column of the face flyout's donor view: the pill bar of smart
// and direct replacement and the controls of the chosen one. Changes go
// straight into the flyout's working state, then the flyout refreshes.
#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace zv {
class CustomSlider;
}

namespace zv::ogp {

class OgpFaceFlyoutState;
class OgpFlyoutPillBar;

class OgpFaceReplaceControls : public QWidget {
  Q_OBJECT
 public:
  // `onChanged` runs after every change of the state; `onLockedTap` when a
  // locked slider is tapped.
  OgpFaceReplaceControls(OgpFaceFlyoutState* state, std::function<void()> onChanged,
                         std::function<void()> onLockedTap, QWidget* parent = nullptr);

  // Shows the state's values, locks and rows.
  void refresh();
  // With a reason, 表情跟随, 眼部增强 and 唇部增强 are disabled because their
  // model cannot change the photo, and the reason shows under them; an empty
  // reason enables them again. Taps on them then run `onModelLockedTap`.
  void setModelLock(const QString& reason, std::function<void()> onModelLockedTap = {});
  QLabel* modelLockReason() const { return model_reason_; }

  OgpFlyoutPillBar* pillBar() const { return pills_; }
  CustomSlider* rangeSlider() const { return range_; }
  CustomSlider* sharpnessSlider() const { return sharpness_; }
  CustomSlider* followSlider() const { return follow_; }
  CustomSlider* eyeSlider() const { return eye_; }
  CustomSlider* lipSlider() const { return lip_; }
  QCheckBox* identityCheck() const { return identity_; }
  QWidget* identityRow() const { return identity_row_; }
  QRadioButton* fullFaceRadio() const { return full_face_; }
  QRadioButton* eyesOnlyRadio() const { return eyes_only_; }
  QLabel* directNote() const { return note_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutRows();

  OgpFaceFlyoutState* state_;
  std::function<void()> on_changed_;
  std::function<void()> on_locked_tap_;
  OgpFlyoutPillBar* pills_ = nullptr;
  CustomSlider* range_ = nullptr;
  CustomSlider* sharpness_ = nullptr;
  CustomSlider* follow_ = nullptr;
  CustomSlider* eye_ = nullptr;
  CustomSlider* lip_ = nullptr;
  QWidget* identity_row_ = nullptr;
  QCheckBox* identity_ = nullptr;
  QLabel* identity_label_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* model_reason_ = nullptr;
  QString model_lock_;
  std::function<void()> on_model_locked_tap_;
  QWidget* radios_ = nullptr;
  QRadioButton* full_face_ = nullptr;
  QRadioButton* eyes_only_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  int laid_out_tab_ = -1;
};

}  // namespace zv::ogp
