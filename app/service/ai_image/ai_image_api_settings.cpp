/*
 * Holds the AI image connections, custom vendors and remembered keys, and moves them between
 * memory, JSON and the app store. In memory and in toJson the keys are plain; save seals them just
 * before writing, and load opens them before parsing. Both wait for the key protector to be ready
 * and continue on the application object's thread. Loading also carries an older single-connection
 * entry over to the current form, so it can write to the store as well as read from it.
 */
#include "service/ai_image/ai_image_api_settings.h"

#include "service/ai_image/ai_image_key_protector.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/json_readers.h"
#include "storage/key_value_store.h"
#include "storage/storage_keys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>

namespace zv {

namespace {

QString settingsText(const QJsonObject& o, const char* key) { return json::anyAsText(o.value(QLatin1String(key))); }

// Accepts true, the number 1 and the string "1". Everything else, including the string "true",
// counts as not official.
bool settingsOfficialFlag(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() == 1.0;
  if (v.isString()) return v.toString() == QLatin1String("1");
  return false;
}

AiImageModelConnection connectionFromJson(const QJsonValue& v) {
  if (!v.isObject()) return {};
  const QJsonObject o = v.toObject();
  return {settingsText(o, "baseUrl"), settingsText(o, "apiKey"), settingsText(o, "vendorName")};
}

QJsonObject connectionToJson(const AiImageModelConnection& c) {
  QJsonObject o{{QStringLiteral("baseUrl"), c.baseUrl}, {QStringLiteral("apiKey"), c.apiKey}};
  // A blank vendor name is left out, so a connection without a custom vendor is stored with two
  // members only.
  if (!c.vendorName.trimmed().isEmpty()) o.insert(QStringLiteral("vendorName"), c.vendorName);
  return o;
}

// Every key value of the stored form (connections and remembered keys)
// passed through `map`.
template <typename Map>
QJsonObject mapStoredKeys(QJsonObject stored, Map map) {
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    const QString name = presetName(preset);
    if (stored.value(name).isObject()) {
      // QJsonObject hands out copies, so the changed connection has to be inserted back below to
      // take effect.
      QJsonObject c = stored.value(name).toObject();
      if (c.value(QStringLiteral("apiKey")).isString()) {
        c.insert(QStringLiteral("apiKey"), map(c.value(QStringLiteral("apiKey")).toString()));
      }
      stored.insert(name, c);
    }
  }
  // The flat older form keeps its key at the top level; handling it here lets one pass serve both
  // forms.
  if (stored.value(QStringLiteral("apiKey")).isString()) {
    stored.insert(QStringLiteral("apiKey"), map(stored.value(QStringLiteral("apiKey")).toString()));
  }
  if (stored.value(QStringLiteral("vendorApiKeys")).isObject()) {
    QJsonObject all = stored.value(QStringLiteral("vendorApiKeys")).toObject();
    // The nesting is preset, then vendor URL, then key. The walk covers whatever preset names are
    // present, known or not, so a key under an unfamiliar name is mapped too.
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (!it.value().isObject()) continue;
      QJsonObject keys = it.value().toObject();
      for (auto k = keys.begin(); k != keys.end(); ++k) {
        // The iterator's value is a reference into keys, so assigning to it changes that object,
        // which is then put back into its parent.
        if (k.value().isString()) k.value() = map(k.value().toString());
      }
      it.value() = keys;
    }
    stored.insert(QStringLiteral("vendorApiKeys"), all);
  }
  return stored;
}

}  // namespace

bool AiImageModelConnection::isConfigured() const {
  return !baseUrl.trimmed().isEmpty() && !apiKey.trimmed().isEmpty();
}

std::optional<QString> AiImageModelConnection::configurationHint() const {
  const bool noUrl = baseUrl.trimmed().isEmpty();
  const bool noKey = apiKey.trimmed().isEmpty();
  if (noUrl && noKey) return QStringLiteral("请选择服务商并填写令牌");
  if (noUrl) return QStringLiteral("请选择服务商");
  if (noKey) return QStringLiteral("请填写令牌");
  return std::nullopt;
}

QString presetLabel(AiImageModelPreset preset) {
  return preset == AiImageModelPreset::image2 ? QStringLiteral("GPT Image 2") : QStringLiteral("Nano Banana 2");
}

QString presetModelId(AiImageModelPreset preset) {
  return preset == AiImageModelPreset::image2 ? QStringLiteral("gpt-image-2")
                                              : QStringLiteral("gemini-3.1-flash-image-preview");
}

// Forces the custom flag on, whatever the source vendor says, and keeps the rest.
AiImageApiVendor AiImageApiSettings::copyCustomVendor(const AiImageApiVendor& v) {
  return AiImageApiVendor(v.vendor(), v.baseUrl(), v.isOfficial(), true);
}

AiImageApiSettings::AiImageApiSettings(std::optional<AiImageModelConnection> image2,
                                       std::optional<AiImageModelConnection> nanoBanana,
                                       const VendorLists& customVendors, const KeyMaps& vendorApiKeys) {
  // Both presets are inserted even when no connection was given, so later lookups find an empty
  // connection and not a missing entry.
  connections_.insert(AiImageModelPreset::image2, image2.value_or(AiImageModelConnection{}));
  connections_.insert(AiImageModelPreset::nanoBanana, nanoBanana.value_or(AiImageModelConnection{}));
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    QList<AiImageApiVendor> copies;
    for (const AiImageApiVendor& v : customVendors.value(preset)) copies << copyCustomVendor(v);
    custom_vendors_.insert(preset, copies);
    vendor_api_keys_.insert(preset, vendorApiKeys.value(preset));
  }
}

AiImageApiSettings AiImageApiSettings::fromJson(const QJsonObject& map) {
  VendorLists custom;
  const QJsonValue customValue = map.value(QStringLiteral("customVendors"));
  if (customValue.isObject()) {
    const QJsonObject byPreset = customValue.toObject();
    for (AiImageModelPreset preset : kAiImageModelPresets) {
      const QJsonValue list = byPreset.value(presetName(preset));
      if (!list.isArray()) continue;
      QList<AiImageApiVendor> vendors;
      for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) continue;
        const QJsonObject o = entry.toObject();
        const QString name = settingsText(o, "vendor");
        const QString url = settingsText(o, "baseUrl");
        // A vendor without a name or a URL is dropped, and the rest of the list is still read.
        if (name.isEmpty() || url.isEmpty()) continue;
        vendors << AiImageApiVendor(name, url, settingsOfficialFlag(o.value(QStringLiteral("isOfficial"))), true);
      }
      if (!vendors.isEmpty()) custom.insert(preset, vendors);
    }
  }
  // With neither preset name present this is the flat form: its one connection serves both models.
  // Remembered keys are neither read nor seeded on this path, while custom vendors, parsed above,
  // are kept.
  if (!map.contains(QStringLiteral("nanoBanana")) && !map.contains(QStringLiteral("image2"))) {
    const AiImageModelConnection flat{settingsText(map, "baseUrl"), settingsText(map, "apiKey"), QString()};
    return AiImageApiSettings(flat, flat, custom);
  }
  KeyMaps keys;
  const QJsonValue keysValue = map.value(QStringLiteral("vendorApiKeys"));
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    QMap<QString, QString> entries;
    if (keysValue.isObject() && keysValue.toObject().value(presetName(preset)).isObject()) {
      const QJsonObject o = keysValue.toObject().value(presetName(preset)).toObject();
      for (auto it = o.begin(); it != o.end(); ++it) {
        const QString url = it.key().trimmed();
        const QString key = json::anyAsText(it.value()).trimmed();
        // Blank URLs and blank keys are skipped, so a remembered entry always has both parts.
        if (!url.isEmpty() && !key.isEmpty()) entries.insert(url, key);
      }
    }
    keys.insert(preset, entries);
  }
  AiImageApiSettings settings(connectionFromJson(map.value(QStringLiteral("image2"))),
                              connectionFromJson(map.value(QStringLiteral("nanoBanana"))), custom, keys);
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    const AiImageModelConnection c = settings.connections_.value(preset);
    if (!c.isConfigured()) continue;
    const QString url = AiInpaintRemoteConfig::normalizeBaseUrl(c.baseUrl);
    if (!settings.vendor_api_keys_[preset].contains(url)) settings.vendor_api_keys_[preset].insert(url, c.apiKey.trimmed());
  }
  return settings;
}

// Both preset objects are written even when empty, which is what makes fromJson take the
// two-preset path on the way back. Empty vendor lists and key maps are left out.
QJsonObject AiImageApiSettings::toJson() const {
  QJsonObject out;
  out.insert(QStringLiteral("nanoBanana"), connectionToJson(connectionFor(AiImageModelPreset::nanoBanana)));
  out.insert(QStringLiteral("image2"), connectionToJson(connectionFor(AiImageModelPreset::image2)));
  QJsonObject custom;
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    QJsonArray list;
    for (const AiImageApiVendor& v : custom_vendors_.value(preset)) {
      QJsonObject o{{QStringLiteral("vendor"), v.vendor()}, {QStringLiteral("baseUrl"), v.baseUrl()}};
      if (v.isOfficial()) o.insert(QStringLiteral("isOfficial"), true);
      list.append(o);
    }
    if (!list.isEmpty()) custom.insert(presetName(preset), list);
  }
  if (!custom.isEmpty()) out.insert(QStringLiteral("customVendors"), custom);
  QJsonObject keys;
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    QJsonObject entries;
    const QMap<QString, QString> map = vendor_api_keys_.value(preset);
    for (auto it = map.begin(); it != map.end(); ++it) entries.insert(it.key(), it.value());
    if (!entries.isEmpty()) keys.insert(presetName(preset), entries);
  }
  if (!keys.isEmpty()) out.insert(QStringLiteral("vendorApiKeys"), keys);
  return out;
}

QFuture<AiImageApiSettings> AiImageApiSettings::load() {
  // The storage's own error, before anything waits on the key store.
  if (!hasAppStore()) return QtFuture::makeExceptionalFuture<AiImageApiSettings>(std::make_exception_ptr(StorageNotOpenError()));
  // The key may still be loading, so the work runs as a continuation, with qApp as context to
  // bring it to that object's thread.
  return AiImageKeyProtector::instance().ready().then(qApp, [] {
    KeyValueStore& s = appStore();
    const AiImageKeyProtector& protector = AiImageKeyProtector::instance();
    const QJsonValue stored = s.read(QLatin1String(storage_keys::kAiImageApiSettings));
    const QJsonValue legacy = s.read(QLatin1String(storage_keys::kOgpAiInpaintApiConfig));
    bool plainFound = false;
    bool unreadable = false;
    auto open = [&](const QString& value) {
      // An empty key is neither plain nor sealed; returning early keeps it from triggering a
      // rewrite.
      if (value.isEmpty()) return value;
      if (!AiImageKeyProtector::isProtected(value)) {
        plainFound = true;
        return value;
      }
      std::optional<QString> plain = protector.unprotect(value);
      // A key that can't be opened becomes empty, so its connection reads as not configured while
      // the other settings still load.
      if (!plain) unreadable = true;
      return plain.value_or(QString());
    };
    std::optional<AiImageApiSettings> settings;
    if (stored.isObject()) {
      // Keys are opened before parsing, so that the seeding in fromJson copies plain keys and not
      // sealed text.
      settings = fromJson(mapStoredKeys(stored.toObject(), open));
    } else if (legacy.isObject()) {
      const QJsonObject o = legacy.toObject();
      const AiImageModelConnection c{settingsText(o, "baseUrl"), open(settingsText(o, "apiKey")), QString()};
      // The older entry fills both presets, but only if it has a URL and a key; half an entry
      // gives fresh settings.
      settings = c.isConfigured() ? AiImageApiSettings(c, c) : AiImageApiSettings();
      // Asks for a save even if the older key was already sealed, because the connection has to be
      // stored under the new name before its old entry goes.
      plainFound = plainFound || c.isConfigured();
    } else {
      settings = AiImageApiSettings();
    }
    if (unreadable) qWarning().noquote() << "[AI重绘] a stored API key does not open with this machine's key; it must be entered again";
    // Keys older versions left in plain text are sealed now; the legacy
    // connection goes. AppStorage writes its backup copy with the same flush.
    if (plainFound) settings->save();
    // This also runs when the older entry was ignored or incomplete, so it isn't considered again
    // on the next load.
    if (!legacy.isUndefined()) s.remove(QLatin1String(storage_keys::kOgpAiInpaintApiConfig));
    return *settings;
  });
}

QFuture<void> AiImageApiSettings::save() const {
  // The snapshot is taken before the wait and captured by value, so the settings object may be
  // destroyed or changed before the write happens.
  const QJsonObject plain = toJson();
  if (!hasAppStore()) return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(StorageNotOpenError()));
  return AiImageKeyProtector::instance().ready().then(qApp, [plain] {
    const AiImageKeyProtector& protector = AiImageKeyProtector::instance();
    // Sealing happens on the copy inside the continuation: the store receives protected keys, and
    // the object in memory keeps its plain ones.
    appStore().write(QLatin1String(storage_keys::kAiImageApiSettings),
                     mapStoredKeys(plain, [&protector](const QString& v) { return protector.protect(v); }));
  });
}

AiImageApiConfig AiImageApiConfig::fromSettings(const AiImageApiSettings& settings, AiImageModelPreset preset) {
  const AiImageModelConnection c = settings.connectionFor(preset);
  return {c.baseUrl, c.apiKey, preset};
}

bool AiImageApiConfig::isConfigured() const { return !baseUrl.trimmed().isEmpty() && !apiKey.trimmed().isEmpty(); }

QString AiImageApiConfig::normalizedBaseUrl() const { return AiInpaintRemoteConfig::normalizeBaseUrl(baseUrl); }

}  // namespace zv
