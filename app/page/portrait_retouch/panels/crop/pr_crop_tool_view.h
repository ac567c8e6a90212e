// The crop tool panel of the retouch page's right column in crop mode: the
// "裁剪" section (aspect presets, pixel sizes with the ratio lock) and the
// "旋转" section (quarter turns, flips, straightening angle), then "取消"
// and "确认". It edits a working copy that the overlay and the preview follow
// through "panel" crop updates; only "确认" hands the geometry to the page.
#pragma once

#include <QMap>
#include <QWidget>

#include <functional>

#include "controller/portrait_retouch/pr_crop_tool_model.h"
#include "utils/event_bus.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zv {

class CustomSlider;
class PrHoverScrollArea;
class PrSectionBody;
class PrSectionHeader;

class PrCropToolView : public QWidget {
  Q_OBJECT
 public:
  PrCropToolView(std::function<void(const CropConfirmResult&)> onConfirm, std::function<void()> onCancel,
                 QWidget* parent = nullptr);
  ~PrCropToolView() override;

  // The committed state and the photo's size before quarter turns; the
  // working copy is read again when the state's geometry or the size
  // differs from the last inputs, or when `reload` asks for it.
  void setInputs(const PrAdjustState& state, int imageWidth, int imageHeight, bool reload = false);

  const PrCropToolModel& model() const { return model_; }
  QComboBox* aspectBox() const { return aspect_; }
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QToolButton* lockButton() const { return lock_; }
  CustomSlider* angleSlider() const { return slider_; }
  PrSectionHeader* cropHeader() const { return crop_header_; }
  PrSectionHeader* rotateHeader() const { return rotate_header_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The four buttons of the rotate section, by tooltip order: "逆时针90°",
  // "顺时针90°", "水平翻转", "垂直翻转".
  QToolButton* rotateButton(int index) const { return turn_buttons_[index]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildCropBody();
  QWidget* buildRotateBody();
  QWidget* buildButtonBar();
  // Runs one edit of the panel; a due update goes out after the redraw.
  void edit(const std::function<bool()>& change);
  void refresh();
  void rebuildSliderIfNeeded();
  void onCropRectUpdate(const std::any& payload);
  void emitCropUpdate();

  std::function<void(const CropConfirmResult&)> on_confirm_;
  std::function<void()> on_cancel_;
  PrCropToolModel model_;
  PrCropTransform input_crop_;
  bool has_inputs_ = false;
  QString slider_key_;
  int shown_text_revision_ = -1;
  QMap<QString, bool> expanded_{{QStringLiteral("crop"), true}, {QStringLiteral("rotate"), true}};
  EventBus::Handle listener_ = 0;

  PrHoverScrollArea* scroll_ = nullptr;
  PrSectionHeader* crop_header_ = nullptr;
  PrSectionBody* crop_body_ = nullptr;
  PrSectionHeader* rotate_header_ = nullptr;
  PrSectionBody* rotate_body_ = nullptr;
  QComboBox* aspect_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QToolButton* lock_ = nullptr;
  QToolButton* turn_buttons_[4] = {nullptr, nullptr, nullptr, nullptr};
  QVBoxLayout* slider_slot_ = nullptr;
  CustomSlider* slider_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace zv
