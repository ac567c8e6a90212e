// "API 设置": per model the vendor of the outside image service, a custom
// vendor's name and base URL, and the key ("令牌"). Edits a draft; the
// stored settings change only when "保存" succeeds.
#pragma once

#include "controller/ai_image/ai_image_api_settings_draft.h"

#include <QFuture>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zv {

class AiImageApiSettingsDialog : public QWidget {
  Q_OBJECT
 public:
  AiImageApiSettingsDialog(const AiImageApiSettings& settings, AiImageModelPreset preset, QWidget* parent = nullptr);

  AiImageApiSettingsDraft& draft() { return draft_; }
  QPushButton* tabButton(AiImageModelPreset preset) const;
  QComboBox* vendorBox() const { return vendor_box_; }
  QLineEdit* apiKeyField() const { return key_field_; }
  QLineEdit* nameField() const { return name_field_; }
  QLineEdit* baseUrlField() const { return url_field_; }
  QPushButton* deleteButton() const { return delete_button_; }
  QPushButton* saveButton() const { return save_button_; }
  QPushButton* cancelButton() const { return cancel_button_; }
  QLabel* hintLabel() const { return hint_label_; }

  // The vendor list entry: the name, "中转站" for relays, and the host.
  static QString vendorEntryText(const AiImageApiVendor& vendor);

 signals:
  // Settings were stored; the dialog should close with true.
  void saved();
  void cancelled();

 private:
  void rebuild();
  void focusKeyIfEmpty();
  void onSave();
  void onDelete();

  AiImageApiSettingsDraft draft_;
  QPushButton* tabs_[2] = {nullptr, nullptr};
  QComboBox* vendor_box_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QWidget* custom_box_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  QLineEdit* url_field_ = nullptr;
  QLabel* hint_label_ = nullptr;
  QLineEdit* key_field_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  bool rebuilding_ = false;
  bool saving_ = false;
};

// Loads the stored settings, shows the dialog modally over `context`'s
// window and completes with true exactly when it closed after a save.
QFuture<bool> showAiImageApiSettingsDialog(QWidget* context, AiImageModelPreset preset);

}  // namespace zv
