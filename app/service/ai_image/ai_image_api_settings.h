// The stored connections of the AI image models: per preset a base URL and
// an API key, the custom vendors the user added, and the key remembered for
// each vendor. Keys are secrets: stored protected (ai_image_key_protector.h),
// never logged.
#pragma once

#include "service/ai_image/ai_image_api_vendor.h"
#include "service/ai_image/ai_image_model_preset.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

struct AiImageModelConnection {
  QString baseUrl;
  QString apiKey;
  // Set only for a custom vendor.
  QString vendorName;

  // Base URL and key both non-blank.
  bool isConfigured() const;
  // None when configured; else what is missing, in the user's words.
  std::optional<QString> configurationHint() const;
  bool operator==(const AiImageModelConnection&) const = default;
};

// Model labels and the ids sent to the services.
QString presetLabel(AiImageModelPreset preset);
QString presetModelId(AiImageModelPreset preset);

class AiImageApiSettings {
 public:
  using VendorLists = QMap<AiImageModelPreset, QList<AiImageApiVendor>>;
  using KeyMaps = QMap<AiImageModelPreset, QMap<QString, QString>>;

  // Missing connections are empty; custom vendors are copied with isCustom
  // set; every preset is present in every map.
  explicit AiImageApiSettings(std::optional<AiImageModelConnection> image2 = std::nullopt,
                              std::optional<AiImageModelConnection> nanoBanana = std::nullopt,
                              const VendorLists& customVendors = {}, const KeyMaps& vendorApiKeys = {});

  // The stored settings with plain keys. Reads "ai_image_api_settings", else
  // the legacy key. Whatever was found with a key in plain text (and the
  // legacy key) is rewritten protected at once and the legacy key removed.
  // Fails with the storage's error while it is not open.
  static QFuture<AiImageApiSettings> load();
  // Writes the settings with protected keys; completes once stored.
  QFuture<void> save() const;

  // The stored form with keys as given (plain or protected: the caller's
  // choice); fromJson takes that form back.
  static AiImageApiSettings fromJson(const QJsonObject& map);
  QJsonObject toJson() const;

  AiImageModelConnection connectionFor(AiImageModelPreset preset) const { return connections_.value(preset); }
  bool isConfiguredFor(AiImageModelPreset preset) const { return connectionFor(preset).isConfigured(); }
  std::optional<QString> configurationHintFor(AiImageModelPreset preset) const {
    return connectionFor(preset).configurationHint();
  }
  const VendorLists& customVendors() const { return custom_vendors_; }
  const KeyMaps& vendorApiKeys() const { return vendor_api_keys_; }

  static AiImageApiVendor copyCustomVendor(const AiImageApiVendor& vendor);

 private:
  QMap<AiImageModelPreset, AiImageModelConnection> connections_;
  VendorLists custom_vendors_;
  KeyMaps vendor_api_keys_;
};

// The configuration of one call.
struct AiImageApiConfig {
  QString baseUrl;
  QString apiKey;
  AiImageModelPreset preset = AiImageModelPreset::nanoBanana;

  static AiImageApiConfig fromSettings(const AiImageApiSettings& settings, AiImageModelPreset preset);
  bool isConfigured() const;
  // Trimmed, without trailing "/".
  QString normalizedBaseUrl() const;
};

}  // namespace zv
