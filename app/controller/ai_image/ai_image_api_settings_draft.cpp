/*
 * Keeps the dialog's edit state in maps keyed by model preset, all filled by the constructor so
 * that the const accessors can use at(). Edits go to the field texts first, and the key cache
 * follows the key text at once. The sync methods then trim those texts into draft_ and, for custom
 * vendors, into vendors_ and custom_. A vendor change files the old key before it looks up the new
 * one, so each address keeps its own key. save() syncs both models, checks the custom vendors and
 * builds the settings from draft_, custom_ and key_cache_.
 */
#include "controller/ai_image/ai_image_api_settings_draft.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/ai_image/ai_image_url_policy.h"

namespace zv {

namespace {

// Every vendor made from typed text is built here, so the syncs, the URL edit and save() produce
// the same flags.
AiImageApiVendor newCustomVendor(const QString& name, const QString& url) {
  return AiImageApiVendor(name, url, false, true);
}

}  // namespace

// Works in three passes: resolve the vendors, write them into draft_, then derive the texts and
// key caches from the result. The remote configuration is held by reference and must outlive the
// draft.
AiImageApiSettingsDraft::AiImageApiSettingsDraft(const AiImageApiSettings& settings, AiImageModelPreset activeModel,
                                                 const AiInpaintRemoteConfig& remote)
    : remote_(remote), active_(activeModel) {
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    draft_[preset] = settings.connectionFor(preset);
    QList<AiImageApiVendor> custom;
    for (const AiImageApiVendor& v : settings.customVendors().value(preset)) {
      custom << AiImageApiSettings::copyCustomVendor(v);
    }
    custom_[preset] = custom;
    const AiImageModelConnection& c = draft_[preset];
    // The stored address and name are matched against the preset vendors and the custom list
    // copied just above.
    const AiImageApiVendor vendor = remote_.resolveVendorWithCustom(preset, c.baseUrl, c.vendorName, custom);
    const bool preset_vendor = remote_.isPresetVendor(preset, vendor);
    use_custom_[preset] = vendor.isNewCustomPlaceholder() || !preset_vendor;
    // A stored connection may use a vendor missing from the custom list. Adding it makes it
    // selectable and deletable like the others.
    if (!preset_vendor && !vendor.isNewCustomPlaceholder()) upsertCustomVendor(preset, vendor);
    // insert_or_assign builds the entry from the vendor itself; operator[] would need a
    // default-constructed one first.
    vendors_.insert_or_assign(preset, vendor);
  }
  // Rewrites the address and name in draft_ from the resolved vendor. It has to come before the
  // next loop, which copies draft_'s baseUrl into the URL text.
  for (AiImageModelPreset preset : kAiImageModelPresets) applyVendor(preset, vendors_.at(preset));
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    const bool custom = use_custom_[preset];
    key_text_[preset] = draft_[preset].apiKey;
    name_text_[preset] = custom ? vendors_.at(preset).vendor() : QString();
    url_text_[preset] = custom ? draft_[preset].baseUrl : QString();
    key_cache_[preset] = settings.vendorApiKeys().value(preset);
    const QString key = draft_[preset].apiKey.trimmed();
    // The key of the stored connection wins over a remembered key for the same address.
    if (!key.isEmpty()) key_cache_[preset].insert(vendors_.at(preset).normalizedBaseUrl(), key);
  }
}

QList<AiImageApiVendor> AiImageApiSettingsDraft::vendorOptions() const {
  return remote_.vendorOptionsFor(active_, custom_.at(active_));
}

// While a custom vendor is being typed, vendors_ may already hold it although custom_ does not.
// The drop-down then shows the placeholder, because the chosen entry has to be one of its options.
AiImageApiVendor AiImageApiSettingsDraft::selectedOption() const {
  const AiImageApiVendor& vendor = vendors_.at(active_);
  if (!use_custom_.at(active_)) return vendor;
  if (vendorOptions().contains(vendor)) return vendor;
  return AiInpaintRemoteConfig::newCustomPlaceholder();
}

// Only a vendor already in the custom list can be deleted, so one that is still being typed gives
// false.
bool AiImageApiSettingsDraft::isDeletableCustomVendor() const {
  const AiImageApiVendor& vendor = vendors_.at(active_);
  if (!use_custom_.at(active_) || vendor.isNewCustomPlaceholder()) return false;
  return custom_.at(active_).contains(vendor);
}

std::optional<QString> AiImageApiSettingsDraft::officialHint() const {
  if (use_custom_.at(active_) || !vendors_.at(active_).isOfficial()) return std::nullopt;
  return AiInpaintRemoteConfig::officialNetworkHint(vendors_.at(active_));
}

// The hint depends on the model too: the same vendor chosen for another model than image2 gives
// none.
std::optional<QString> AiImageApiSettingsDraft::relayServiceBHint() const {
  if (use_custom_.at(active_) || active_ != AiImageModelPreset::image2 || !vendors_.at(active_).isRelayServiceB()) {
    return std::nullopt;
  }
  return QStringLiteral("不要使用默认令牌，请在") + QString::fromUtf8(kRelayServiceBShortName) +
         QStringLiteral("控制台「新增令牌」，计费选「按量」，分组选 Sora2Official 或 GPTImage2 Enterprise。");
}

// Leaves the API key alone, so callers restore or clear it themselves. A preset vendor gets an
// empty vendorName; only custom ones carry their name in the connection.
void AiImageApiSettingsDraft::applyVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor) {
  vendors_.insert_or_assign(preset, vendor);
  AiImageModelConnection& c = draft_[preset];
  if (vendor.isNewCustomPlaceholder()) {
    c.baseUrl.clear();
    c.vendorName.clear();
    return;
  }
  c.baseUrl = vendor.baseUrl();
  c.vendorName = vendor.isCustom() ? vendor.vendor() : QString();
}

// An equal vendor is replaced at its position, so the list keeps its order and gains no duplicate.
void AiImageApiSettingsDraft::upsertCustomVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor) {
  QList<AiImageApiVendor>& list = custom_[preset];
  const qsizetype at = list.indexOf(vendor);
  if (at >= 0) {
    list[at] = vendor;
  } else {
    list << vendor;
  }
}

// Keys are filed under the normalized address, trimmed: " sk-local " is kept as "sk-local". Blank
// text removes the entry, so emptying the field also forgets the key for that address.
void AiImageApiSettingsDraft::rememberApiKey(AiImageModelPreset preset, const AiImageApiVendor& vendor,
                                             const QString& text) {
  if (vendor.isNewCustomPlaceholder()) return;
  const QString key = text.trimmed();
  if (key.isEmpty()) {
    key_cache_[preset].remove(vendor.normalizedBaseUrl());
  } else {
    key_cache_[preset].insert(vendor.normalizedBaseUrl(), key);
  }
}

// An address without an entry yields an empty string from value(), so unknown and blank keys both
// end as nullopt.
std::optional<QString> AiImageApiSettingsDraft::cachedApiKey(AiImageModelPreset preset,
                                                             const AiImageApiVendor& vendor) const {
  if (vendor.isNewCustomPlaceholder()) return std::nullopt;
  const QString key = key_cache_.at(preset).value(vendor.normalizedBaseUrl()).trimmed();
  if (key.isEmpty()) return std::nullopt;
  return key;
}

// Sets the field text, the working copy and the cache together. The cache entry goes under
// vendors_.at(preset), so that vendor must be up to date before the call.
void AiImageApiSettingsDraft::setApiKey(AiImageModelPreset preset, const QString& key) {
  key_text_[preset] = key;
  draft_[preset].apiKey = key;
  rememberApiKey(preset, vendors_.at(preset), key);
}

// Without a remembered key both the field and the working copy are emptied; otherwise the previous
// vendor's key would stay paired with the new address.
void AiImageApiSettingsDraft::restoreApiKeyForVendor(AiImageModelPreset preset, const AiImageApiVendor& vendor) {
  if (std::optional<QString> key = cachedApiKey(preset, vendor)) return setApiKey(preset, *key);
  key_text_[preset].clear();
  draft_[preset].apiKey.clear();
}

// Files the key under the vendor still in vendors_, so it has to run before that entry is
// replaced.
void AiImageApiSettingsDraft::syncActiveFromCtrls() {
  draft_[active_].apiKey = key_text_[active_].trimmed();
  rememberApiKey(active_, vendors_.at(active_), draft_[active_].apiKey);
}

// For a preset vendor only the key is taken over and the address stays as applyVendor() set it.
// For a custom one the name and URL reach draft_ even when half filled, but vendors_ and the
// custom list change only when both are present.
void AiImageApiSettingsDraft::syncModelFromCtrls(AiImageModelPreset preset) {
  draft_[preset].apiKey = key_text_[preset].trimmed();
  rememberApiKey(preset, vendors_.at(preset), draft_[preset].apiKey);
  if (!use_custom_[preset]) {
    draft_[preset].vendorName.clear();
    return;
  }
  const QString name = name_text_[preset].trimmed();
  const QString url = url_text_[preset].trimmed();
  draft_[preset].vendorName = name;
  draft_[preset].baseUrl = url;
  if (!name.isEmpty() && !url.isEmpty()) {
    const AiImageApiVendor vendor = newCustomVendor(name, url);
    vendors_.insert_or_assign(preset, vendor);
    upsertCustomVendor(preset, vendor);
  }
}

void AiImageApiSettingsDraft::switchModel(AiImageModelPreset preset) {
  if (preset == active_) return;
  // Has to run before active_ moves on, since the texts to take over belong to the model being
  // left.
  syncModelFromCtrls(active_);
  active_ = preset;
}

// The old vendor's key is filed first, then the new vendor is applied, and its key is restored
// last.
void AiImageApiSettingsDraft::changeVendor(const AiImageApiVendor& vendor) {
  syncActiveFromCtrls();
  if (vendor.isNewCustomPlaceholder()) {
    use_custom_[active_] = true;
    name_text_[active_].clear();
    url_text_[active_].clear();
    applyVendor(active_, vendor);
    key_text_[active_].clear();
    draft_[active_].apiKey.clear();
    return;
  }
  // For a preset vendor the name and URL texts are left as they are; the sync does not read them
  // while use_custom_ is false.
  use_custom_[active_] = !remote_.isPresetVendor(active_, vendor);
  if (use_custom_[active_]) {
    name_text_[active_] = vendor.vendor();
    url_text_[active_] = vendor.baseUrl();
  }
  applyVendor(active_, vendor);
  restoreApiKeyForVendor(active_, vendor);
}

void AiImageApiSettingsDraft::editApiKey(const QString& text) {
  key_text_[active_] = text;
  rememberApiKey(active_, vendors_.at(active_), text);
}

// The field keeps the text as typed while draft_ gets it trimmed. The custom list is not touched
// here, as every partial address typed could otherwise leave an entry. A remembered key is filled
// in only when the key field is blank, so a typed key is not overwritten.
void AiImageApiSettingsDraft::editCustomBaseUrl(const QString& text) {
  const QString url = text.trimmed();
  url_text_[active_] = text;
  draft_[active_].baseUrl = url;
  const QString name = name_text_[active_].trimmed();
  if (name.isEmpty() || url.isEmpty()) return;
  const AiImageApiVendor vendor = newCustomVendor(name, url);
  vendors_.insert_or_assign(active_, vendor);
  if (std::optional<QString> key = cachedApiKey(active_, vendor); key && key_text_[active_].trimmed().isEmpty()) {
    setApiKey(active_, *key);
  }
}

// Syncs first so that a name just typed is the one shown; this is why it is not const. The name
// field serves only when the vendor has no name.
QString AiImageApiSettingsDraft::deletionName() {
  syncModelFromCtrls(active_);
  const QString name = vendors_.at(active_).vendor();
  return (name.trimmed().isEmpty() ? name_text_[active_] : name).trimmed();
}

// Removes the vendor together with its key, then returns to the model's default vendor and the key
// remembered for that one.
void AiImageApiSettingsDraft::deleteActiveCustomVendor() {
  if (!isDeletableCustomVendor()) return;
  const AiImageApiVendor gone = vendors_.at(active_);
  custom_[active_].removeAll(gone);
  key_cache_[active_].remove(gone.normalizedBaseUrl());
  const AiImageApiVendor fallback = remote_.defaultVendorFor(active_);
  use_custom_[active_] = false;
  applyVendor(active_, fallback);
  name_text_[active_].clear();
  url_text_[active_].clear();
  restoreApiKeyForVendor(active_, fallback);
}

std::optional<QString> AiImageApiSettingsDraft::validateCustomVendor(AiImageModelPreset preset) const {
  const QString name = name_text_.at(preset).trimmed();
  const QString url = url_text_.at(preset).trimmed();
  if (name.isEmpty()) return QStringLiteral("请填写服务商名称");
  if (url.isEmpty()) return QStringLiteral("请填写 Base URL");
  if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
    return QStringLiteral("Base URL 需以 http:// 或 https:// 开头");
  }
  // The key and the photos travel to this address.
  if (!aiImageUrlIsSecure(url)) return QStringLiteral("Base URL 需以 https:// 开头（http:// 仅限本机地址）");
  return std::nullopt;
}

// A returned warning does not undo the sync: the draft keeps the edits and save() can be called
// again.
std::variant<AiImageApiSettings, QString> AiImageApiSettingsDraft::save() {
  syncModelFromCtrls(AiImageModelPreset::image2);
  syncModelFromCtrls(AiImageModelPreset::nanoBanana);
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    if (!use_custom_[preset]) continue;
    const AiImageModelConnection& c = draft_[preset];
    // A custom choice left entirely blank is skipped so that it does not block the other model. A
    // key alone is enough to make name and URL required.
    if (c.baseUrl.trimmed().isEmpty() && c.apiKey.trimmed().isEmpty() && c.vendorName.trimmed().isEmpty()) continue;
    if (std::optional<QString> message = validateCustomVendor(preset)) {
      return presetLabel(preset) + QStringLiteral("：") + *message;
    }
    const AiImageApiVendor vendor = newCustomVendor(name_text_[preset].trimmed(), url_text_[preset].trimmed());
    upsertCustomVendor(preset, vendor);
    applyVendor(preset, vendor);
  }
  // Comes after the vendor checks, so an incomplete custom vendor is reported before a missing
  // key. One configured model is enough.
  if (!draft_[AiImageModelPreset::image2].isConfigured() && !draft_[AiImageModelPreset::nanoBanana].isConfigured()) {
    return QStringLiteral("请至少为一个模型填写令牌");
  }
  AiImageApiSettings::VendorLists custom;
  AiImageApiSettings::KeyMaps keys;
  // All custom vendors and remembered keys are stored, not just the chosen ones, so a later draft
  // can offer them again.
  for (AiImageModelPreset preset : kAiImageModelPresets) {
    custom.insert(preset, custom_[preset]);
    keys.insert(preset, key_cache_[preset]);
  }
  return AiImageApiSettings(draft_[AiImageModelPreset::image2], draft_[AiImageModelPreset::nanoBanana], custom, keys);
}

}  // namespace zv
