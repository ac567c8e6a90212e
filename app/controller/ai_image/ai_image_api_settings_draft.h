// What the "API 设置" dialog edits: per model a working copy of the stored
// connection, the chosen vendor, the custom vendors and the key remembered
// per vendor. No widgets; the dialog shows the texts it holds and reports
// every edit here. Nothing is stored until save() yields settings.
#pragma once

#include "service/ai_image/ai_image_api_settings.h"
#include "service/ai_image/ai_inpaint_remote_config.h"

#include <QMap>
#include <QString>

#include <map>
#include <optional>
#include <variant>

namespace zv {

class AiImageApiSettingsDraft {
 public:
  AiImageApiSettingsDraft(const AiImageApiSettings& settings, AiImageModelPreset activeModel,
                          const AiInpaintRemoteConfig& remote = AiInpaintRemoteConfig::instance());

  AiImageModelPreset activeModel() const { return active_; }
  // The working copy; the key field's text reaches it on a switch of vendor
  // or model, a deletion or a save.
  const AiImageModelConnection& draft(AiImageModelPreset preset) const { return draft_.at(preset); }
  bool isConfigured(AiImageModelPreset preset) const { return draft_.at(preset).isConfigured(); }
  bool useCustomVendor() const { return use_custom_.at(active_); }
  const AiImageApiVendor& activeVendor() const { return vendors_.at(active_); }

  // Field texts of the active model.
  QString apiKeyText() const { return key_text_.at(active_); }
  QString customNameText() const { return name_text_.at(active_); }
  QString customBaseUrlText() const { return url_text_.at(active_); }

  // The drop-down: preset vendors, new custom vendors, the placeholder; and
  // the entry shown as chosen.
  QList<AiImageApiVendor> vendorOptions() const;
  AiImageApiVendor selectedOption() const;
  bool isDeletableCustomVendor() const;
  // Banner texts of the active model (none when not shown).
  std::optional<QString> officialHint() const;
  std::optional<QString> relayServiceBHint() const;

  void switchModel(AiImageModelPreset preset);
  void changeVendor(const AiImageApiVendor& vendor);
  void editApiKey(const QString& text);
  void editCustomName(const QString& text) { name_text_[active_] = text; }
  void editCustomBaseUrl(const QString& text);
  // The name the deletion's question shows.
  QString deletionName();
  void deleteActiveCustomVendor();

  // Settings to store, or the warning to show (the dialog stays open).
  std::variant<AiImageApiSettings, QString> save();

 private:
  void applyVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor);
  void upsertCustomVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor);
  void rememberApiKey(AiImageModelPreset preset, const AiImageApiVendor& vendor, const QString& text);
  std::optional<QString> cachedApiKey(AiImageModelPreset preset, const AiImageApiVendor& vendor) const;
  void setApiKey(AiImageModelPreset preset, const QString& key);
  void restoreApiKeyForVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor);
  void syncActiveFromCtrls();
  void syncModelFromCtrls(AiImageModelPreset preset);
  std::optional<QString> validateCustomVendor(AiImageModelPreset preset) const;

  const AiInpaintRemoteConfig& remote_;
  AiImageModelPreset active_;
  std::map<AiImageModelPreset, AiImageModelConnection> draft_;
  std::map<AiImageModelPreset, QList<AiImageApiVendor>> custom_;
  std::map<AiImageModelPreset, AiImageApiVendor> vendors_;
  std::map<AiImageModelPreset, bool> use_custom_;
  std::map<AiImageModelPreset, QString> key_text_;
  std::map<AiImageModelPreset, QString> name_text_;
  std::map<AiImageModelPreset, QString> url_text_;
  std::map<AiImageModelPreset, QMap<QString, QString>> key_cache_;
};

}  // namespace zv
