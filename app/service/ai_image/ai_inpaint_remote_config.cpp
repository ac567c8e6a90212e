/*
 * Turns the backend's system configuration into a switch and vendor lists per model preset, and
 * answers vendor questions from them. apply() rebuilds that state from scratch, keeping a list
 * only when it has a usable entry. vendorsFor() then picks the backend list or the built-in one,
 * and lookup, default choice, resolution and the option list all go through it. Base URLs are
 * compared in normalised form, so blanks around them and trailing slashes do not create separate
 * vendors.
 */
#include "service/ai_image/ai_inpaint_remote_config.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/ai_image/ai_image_url_policy.h"
#include "service/api/json_readers.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace zv {

namespace {

// The backend writes the flag as true, 1 or "1".
bool readOfficialFlag(const QJsonValue& v) {
  // The match is strict: the number 2 and the text "true" both count as not official, as does a
  // missing value.
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() == 1.0;
  if (v.isString()) return v.toString() == QLatin1String("1");
  return false;
}

QList<AiImageApiVendor> readVendorList(const QJsonArray& entries) {
  QList<AiImageApiVendor> vendors;
  for (const QJsonValue& entry : entries) {
    // A bad entry is skipped on its own, so the remaining vendors of the list are still used.
    if (!entry.isObject()) continue;
    const QJsonObject o = entry.toObject();
    const QString name = json::anyAsText(o.value(QStringLiteral("vendor")));
    const QString baseUrl = json::anyAsText(o.value(QStringLiteral("baseUrl")));
    if (name.isEmpty() || baseUrl.isEmpty()) continue;
    // Keys and photos go to these addresses: a plain-http one is refused,
    // and only the built-in hosts may carry the "official" mark.
    if (!aiImageUrlIsSecure(baseUrl)) {
      qWarning().noquote() << "[AI重绘] backend vendor without https dropped:" << name;
      continue;
    }
    // The flag alone is not enough: the address must also be on an official host. Otherwise the
    // vendor is kept but loses the mark.
    const bool official =
        readOfficialFlag(o.value(QStringLiteral("isOfficial"))) && aiImageUrlIsOfficialHost(baseUrl);
    vendors << AiImageApiVendor(name, baseUrl, official, false);
  }
  return vendors;
}

}  // namespace

AiInpaintRemoteConfig& AiInpaintRemoteConfig::instance() {
  static AiInpaintRemoteConfig config;
  return config;
}

void AiInpaintRemoteConfig::apply(const QMap<QString, QString>& systemConfig) {
  // An absent key yields an empty string and therefore switches the feature off. This is set
  // before the vendor text is read, so broken vendor JSON does not affect it.
  enabled_ = systemConfig.value(QLatin1String(kEnableKey)) == QLatin1String("1");
  // Must come before the early returns below; otherwise a missing or malformed text would leave
  // the previous lists in force.
  vendors_by_preset_.clear();
  const QString text = systemConfig.value(QLatin1String(kVendorsKey));
  if (text.isEmpty()) return;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    qWarning().noquote() << "[AI重绘]" << kVendorsKey << "is not a JSON object; the built-in vendors stay in use";
    return;
  }
  const QJsonObject byPreset = doc.object();
  // Walks the known presets rather than the JSON keys, so unknown preset names are ignored.
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    const QJsonValue list = byPreset.value(presetName(preset));
    if (!list.isArray()) continue;
    const QList<AiImageApiVendor> vendors = readVendorList(list.toArray());
    // An empty list is not stored, so a preset whose entries were all dropped falls back to the
    // built-in vendor.
    if (!vendors.isEmpty()) vendors_by_preset_.insert(presetName(preset), vendors);
  }
}

QString AiInpaintRemoteConfig::normalizeBaseUrl(const QString& text) {
  QString url = text.trimmed();
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

QList<AiImageApiVendor> AiInpaintRemoteConfig::defaultVendors(AiImageModelPreset preset) {
  switch (preset) {
    case AiImageModelPreset::image2:
      return {AiImageApiVendor(QStringLiteral("OpenAI"), QString::fromLatin1(kOpenAiOfficialBaseUrl), true, false)};
    case AiImageModelPreset::nanoBanana:
      return {
          AiImageApiVendor(QStringLiteral("Google AI"), QString::fromLatin1(kGoogleAiOfficialBaseUrl), true, false)};
  }
  return {};
}

AiImageApiVendor AiInpaintRemoteConfig::newCustomPlaceholder() {
  return AiImageApiVendor(QStringLiteral("自定义服务商..."), QString::fromLatin1(kNewCustomPlaceholderBaseUrl), false,
                          true);
}

QList<AiImageApiVendor> AiInpaintRemoteConfig::vendorsFor(AiImageModelPreset preset) const {
  const auto it = vendors_by_preset_.constFind(presetName(preset));
  if (it != vendors_by_preset_.constEnd() && !it->isEmpty()) return *it;
  return defaultVendors(preset);
}

std::optional<AiImageApiVendor> AiInpaintRemoteConfig::vendorForBaseUrl(AiImageModelPreset preset,
                                                                        const QString& baseUrl) const {
  const QString wanted = normalizeBaseUrl(baseUrl);
  // Blank means blank after normalisation, so " // " also finds nothing.
  if (wanted.isEmpty()) return std::nullopt;
  for (const AiImageApiVendor& v : vendorsFor(preset)) {
    if (v.normalizedBaseUrl() == wanted) return v;
  }
  return std::nullopt;
}

bool AiInpaintRemoteConfig::isPresetVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor) const {
  // The placeholder is ruled out before the lookup, so the answer does not depend on what
  // addresses the list holds.
  if (vendor.isNewCustomPlaceholder()) return false;
  return vendorForBaseUrl(preset, vendor.baseUrl()).has_value();
}

AiImageApiVendor AiInpaintRemoteConfig::defaultVendorFor(AiImageModelPreset preset) const {
  const QList<AiImageApiVendor> vendors = vendorsFor(preset);
  for (const AiImageApiVendor& v : vendors) {
    if (v.isOfficial()) return v;
  }
  // first() needs a non-empty list, which vendorsFor provides for both presets.
  return vendors.first();
}

AiImageApiVendor AiInpaintRemoteConfig::resolveVendorWithCustom(AiImageModelPreset preset, const QString& baseUrl,
                                                                const QString& vendorName,
                                                                const QList<AiImageApiVendor>& customVendors) const {
  // Preset vendors are tried before custom ones, so a custom vendor with the same address is shown
  // under the preset's name and flags.
  if (std::optional<AiImageApiVendor> known = vendorForBaseUrl(preset, baseUrl)) return *known;
  const QString normalized = normalizeBaseUrl(baseUrl);
  if (normalized.isEmpty()) return defaultVendorFor(preset);
  for (const AiImageApiVendor& v : customVendors) {
    if (v.normalizedBaseUrl() == normalized) return v;
  }
  const QString name = vendorName.trimmed();
  // The address is passed on as stored, not normalised, so showing a connection does not alter its
  // text.
  return AiImageApiVendor(name.isEmpty() ? QStringLiteral("自定义") : name, baseUrl, false, true);
}

QList<AiImageApiVendor> AiInpaintRemoteConfig::vendorOptionsFor(AiImageModelPreset preset,
                                                                const QList<AiImageApiVendor>& customVendors) const {
  QList<AiImageApiVendor> options = vendorsFor(preset);
  // Each vendor is compared with the growing list, so two custom vendors sharing an address also
  // collapse into the first.
  for (const AiImageApiVendor& v : customVendors) {
    // contains() compares normalised base URLs.
    if (v.isNewCustomPlaceholder() || options.contains(v)) continue;
    options << v;
  }
  // Added after the loop, which skips placeholders in the input, so the list has one such entry
  // and it is last.
  options << newCustomPlaceholder();
  return options;
}

QString AiInpaintRemoteConfig::officialNetworkHint(const AiImageApiVendor& vendor) {
  return QStringLiteral("请确保您的网络能访问到 ") + vendor.vendor() +
         QStringLiteral(" 官方，如果您在中国大陆，建议选择其他中转站");
}

}  // namespace zv
