#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Typed readers and writers of the storage keys, each with the value an
// absent key stands for. All of them need the open container
// (StateError "initAppStorage 未先执行" otherwise).
namespace zv::storage_values {

// The logged-in account record; none when nobody is logged in.
std::optional<QJsonObject> photog();
void writePhotog(const QJsonObject& record);
void removePhotog();

// 1 main account, 2 sub-account; 1 when absent.
int lastLoginType();
void writeLastLoginType(int type);
QString lastLoginMobileNum();
void writeLastLoginMobileNum(const QString& number);
// None when absent: the form then uses its default prefix.
std::optional<QString> lastLoginMobileNumPrefix();
void writeLastLoginMobileNumPrefix(const QString& prefix);

// The version texts live in memory only; they reach the file with the
// next real write.
void writeVersionTexts(const QString& buildNumber, const QString& versionName, const QString& platform);
QString version();
QString versionName();
QString platform();

// False on the first launch.
bool hasLaunched();
void markLaunched();

// None when the user never chose (models then load with the GPU preferred).
std::optional<bool> gpuAccelerationEnabled();
void writeGpuAccelerationEnabled(bool enabled);

std::optional<QString> trackingDeviceId();
void writeTrackingDeviceId(const QString& id);

bool remoteServerEnabled();
void writeRemoteServerEnabled(bool enabled);

// An older per-project pick token: read once and removed.
std::optional<QString> takeLegacyRemotePickToken(qint64 projectId);

// Feature settings of other areas; none means that feature's defaults.
std::optional<QJsonObject> gprTransparentRosterExportStyle();
void writeGprTransparentRosterExportStyle(const QJsonObject& style);
std::optional<QJsonObject> pmIdPhotoLayoutSettings();
void writePmIdPhotoLayoutSettings(const QJsonObject& settings);
bool ogpReplacementShowSelfFaceFileNames();
void writeOgpReplacementShowSelfFaceFileNames(bool show);
std::optional<QJsonObject> aiInpaintPromptHistory();
void writeAiInpaintPromptHistory(const QJsonObject& history);
// "auto", "low", "medium" or "high"; none for any other value.
std::optional<QString> ogpAiInpaintGptQuality();
void writeOgpAiInpaintGptQuality(const QString& quality);
// "k1", "k2" or "k4"; none for any other value.
std::optional<QString> ogpAiInpaintOutputTier();
void writeOgpAiInpaintOutputTier(const QString& tier);
// Taken over from the older `ogp_ai_inpaint_api_config` when absent.
std::optional<QJsonObject> aiImageApiSettings();
void writeAiImageApiSettings(const QJsonObject& settings);

}  // namespace zv::storage_values
