// The backend's switch and vendor lists for the cloud AI region edit, and
// the vendor choices derived from them. One process-wide instance, filled
// from the system configuration at start-up and on every refresh.
#pragma once

#include "service/ai_image/ai_image_api_vendor.h"
#include "service/ai_image/ai_image_model_preset.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

class AiInpaintRemoteConfig {
 public:
  // System configuration keys (spelled as the backend spells them).
  static constexpr const char* kEnableKey = "ai_inpait_enable";
  static constexpr const char* kVendorsKey = "ai_inpait_vendors";
  static constexpr const char* kNewCustomPlaceholderBaseUrl = "__custom_new__";

  // Disabled, no backend vendors. The program uses instance(); tests may
  // make their own.
  AiInpaintRemoteConfig() = default;

  static AiInpaintRemoteConfig& instance();

  // Whether the AI region edit is offered.
  bool enabled() const { return enabled_; }
  // Backend vendor lists by preset name; a preset is present only with a
  // non-empty list.
  const QMap<QString, QList<AiImageApiVendor>>& vendorsByPreset() const { return vendors_by_preset_; }

  // Replaces the switch and the vendor lists from the system configuration
  // map. Enabled exactly when "ai_inpait_enable" is "1"; a missing,
  // malformed or non-object "ai_inpait_vendors" leaves no backend lists.
  // Never throws.
  void apply(const QMap<QString, QString>& systemConfig);

  // Trimmed, then every trailing "/" removed.
  static QString normalizeBaseUrl(const QString& text);

  // The backend list of the preset, else the built-in one; never empty.
  QList<AiImageApiVendor> vendorsFor(AiImageModelPreset preset) const;
  // The first vendor of vendorsFor whose normalised base URL equals the
  // normalised argument; none for a blank argument or no match.
  std::optional<AiImageApiVendor> vendorForBaseUrl(AiImageModelPreset preset, const QString& baseUrl) const;
  // False for the placeholder; else whether vendorsFor holds its base URL.
  bool isPresetVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor) const;
  // The first official vendor of vendorsFor, else its first.
  AiImageApiVendor defaultVendorFor(AiImageModelPreset preset) const;
  // The vendor to show for a stored connection: a preset vendor with that
  // base URL; the default vendor for a blank one; a matching custom vendor;
  // else a new custom vendor named `vendorName` trimmed ("自定义" when
  // blank) carrying `baseUrl` unchanged.
  AiImageApiVendor resolveVendorWithCustom(AiImageModelPreset preset, const QString& baseUrl, const QString& vendorName,
                                           const QList<AiImageApiVendor>& customVendors) const;
  // The choice list: vendorsFor, then custom vendors whose base URL is not
  // in the list yet (placeholder excluded), then the placeholder.
  QList<AiImageApiVendor> vendorOptionsFor(AiImageModelPreset preset,
                                           const QList<AiImageApiVendor>& customVendors) const;

  static QString officialNetworkHint(const AiImageApiVendor& vendor);
  static QList<AiImageApiVendor> defaultVendors(AiImageModelPreset preset);
  static AiImageApiVendor newCustomPlaceholder();

 private:
  bool enabled_ = false;
  QMap<QString, QList<AiImageApiVendor>> vendors_by_preset_;
};

}  // namespace zv
