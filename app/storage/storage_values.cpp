/*
 * Maps typed getters and setters onto the one container that appStorage() returns, under the names
 * in storage_keys. Nothing is cached here, so each read asks the container again. Readers turn an
 * absent key into an empty optional or a fixed fallback, and a few also reject stored values
 * outside a known set. Writers pass their argument on unchecked, so that filtering happens only
 * when a value is read back.
 */
#include "storage/storage_values.h"

#include "storage/app_storage.h"
#include "storage/storage_keys.h"

#include <QStringList>

namespace zv::storage_values {

namespace k = storage_keys;

namespace {

// Maps each byte to one character, so a key constant must stay within Latin-1; UTF-8 text would
// produce a different name.
QString key(const char* name) { return QString::fromLatin1(name); }

// The match is exact and case-sensitive. An absent value and an unlisted one both come back as
// none, so callers cannot tell them apart.
std::optional<QString> oneOf(const std::optional<QString>& value, const QStringList& allowed) {
  if (value && allowed.contains(*value)) return value;
  return std::nullopt;
}

}  // namespace

std::optional<QJsonObject> photog() { return appStorage().readObject(key(k::kPhotog)); }
void writePhotog(const QJsonObject& record) { appStorage().write(key(k::kPhotog), record); }
void removePhotog() { appStorage().remove(key(k::kPhotog)); }

int lastLoginType() {
  const std::optional<qint64> v = appStorage().readInt(key(k::kLastLoginType));
  // The range is tested on the 64-bit value before narrowing: 4294967297 cast first would wrap to
  // 1 and pass. A stored 0 or 3 reads as 1.
  return v && (*v == 1 || *v == 2) ? static_cast<int>(*v) : 1;
}
void writeLastLoginType(int type) { appStorage().write(key(k::kLastLoginType), type); }

// An absent number and a stored empty one look the same here; the prefix reader below keeps them
// apart.
QString lastLoginMobileNum() { return appStorage().readString(key(k::kLastLoginMobileNum)).value_or(QString()); }
void writeLastLoginMobileNum(const QString& number) { appStorage().write(key(k::kLastLoginMobileNum), number); }

std::optional<QString> lastLoginMobileNumPrefix() {
  return appStorage().readString(key(k::kLastLoginMobileNumPrefix));
}
void writeLastLoginMobileNumPrefix(const QString& prefix) {
  appStorage().write(key(k::kLastLoginMobileNumPrefix), prefix);
}

void writeVersionTexts(const QString& buildNumber, const QString& versionName, const QString& platform) {
  AppStorage& s = appStorage();
  s.writeInMemory(key(k::kVersion), buildNumber);
  s.writeInMemory(key(k::kVersionName), versionName);
  s.writeInMemory(key(k::kPlatform), platform);
}
QString version() { return appStorage().readString(key(k::kVersion)).value_or(QString()); }
QString versionName() { return appStorage().readString(key(k::kVersionName)).value_or(QString()); }
QString platform() { return appStorage().readString(key(k::kPlatform)).value_or(QString()); }

// Must be read before markLaunched() runs, as nothing here sets the flag back.
bool hasLaunched() { return appStorage().readBool(key(k::kHasLaunched)).value_or(false); }
void markLaunched() { appStorage().write(key(k::kHasLaunched), true); }

// Stays optional so that a stored false differs from no choice at all; a value_or(false) like that
// of the other flags would lose this.
std::optional<bool> gpuAccelerationEnabled() { return appStorage().readBool(key(k::kGpuAccelerationEnabled)); }
void writeGpuAccelerationEnabled(bool enabled) { appStorage().write(key(k::kGpuAccelerationEnabled), enabled); }

std::optional<QString> trackingDeviceId() { return appStorage().readString(key(k::kTrackingDeviceId)); }
void writeTrackingDeviceId(const QString& id) { appStorage().write(key(k::kTrackingDeviceId), id); }

bool remoteServerEnabled() { return appStorage().readBool(key(k::kRemoteServerEnabled)).value_or(false); }
void writeRemoteServerEnabled(bool enabled) { appStorage().write(key(k::kRemoteServerEnabled), enabled); }

std::optional<QString> takeLegacyRemotePickToken(qint64 projectId) {
  AppStorage& s = appStorage();
  // Project 42 is looked up under the prefix followed directly by "42".
  const QString name = key(k::kRemotePickTokenPrefix) + QString::number(projectId);
  if (!s.contains(name)) return std::nullopt;
  // Read before the removal, which happens even if no string comes back, so the entry is used up
  // either way.
  const std::optional<QString> token = s.readString(name);
  s.remove(name);
  return token;
}

std::optional<QJsonObject> gprTransparentRosterExportStyle() {
  return appStorage().readObject(key(k::kGprTransparentRosterExportStyle));
}
void writeGprTransparentRosterExportStyle(const QJsonObject& style) {
  appStorage().write(key(k::kGprTransparentRosterExportStyle), style);
}

std::optional<QJsonObject> pmIdPhotoLayoutSettings() { return appStorage().readObject(key(k::kPmIdPhotoLayoutSettings)); }
void writePmIdPhotoLayoutSettings(const QJsonObject& settings) {
  appStorage().write(key(k::kPmIdPhotoLayoutSettings), settings);
}

bool ogpReplacementShowSelfFaceFileNames() {
  return appStorage().readBool(key(k::kOgpReplacementShowSelfFaceFileNames)).value_or(false);
}
void writeOgpReplacementShowSelfFaceFileNames(bool show) {
  appStorage().write(key(k::kOgpReplacementShowSelfFaceFileNames), show);
}

std::optional<QJsonObject> aiInpaintPromptHistory() { return appStorage().readObject(key(k::kAiInpaintPromptHistory)); }
void writeAiInpaintPromptHistory(const QJsonObject& history) {
  appStorage().write(key(k::kAiInpaintPromptHistory), history);
}

std::optional<QString> ogpAiInpaintGptQuality() {
  return oneOf(appStorage().readString(key(k::kOgpAiInpaintGptQuality)),
               {QStringLiteral("auto"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")});
}
// Accepts any text, but writing "ultra" makes the reader above return none.
void writeOgpAiInpaintGptQuality(const QString& quality) {
  appStorage().write(key(k::kOgpAiInpaintGptQuality), quality);
}

std::optional<QString> ogpAiInpaintOutputTier() {
  return oneOf(appStorage().readString(key(k::kOgpAiInpaintOutputTier)),
               {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k4")});
}
void writeOgpAiInpaintOutputTier(const QString& tier) { appStorage().write(key(k::kOgpAiInpaintOutputTier), tier); }

std::optional<QJsonObject> aiImageApiSettings() {
  AppStorage& s = appStorage();
  // The newer key wins as soon as it yields an object, even an empty one. The fallback only reads:
  // the older entry is neither copied nor removed, so it keeps answering until
  // writeAiImageApiSettings() stores a newer object that hides it.
  if (std::optional<QJsonObject> settings = s.readObject(key(k::kAiImageApiSettings))) return settings;
  return s.readObject(key(k::kOgpAiInpaintApiConfig));
}
void writeAiImageApiSettings(const QJsonObject& settings) {
  appStorage().write(key(k::kAiImageApiSettings), settings);
}

}  // namespace zv::storage_values
