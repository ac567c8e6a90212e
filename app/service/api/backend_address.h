// Where the online service lives. The address is a setting: the environment
// variable ZV_BACKEND_BASE_URL, else the storage key `backend_base_url`, else
// the build's default. Plain http is accepted only for a loopback host (the
// local stand-in); anything else falls back to the default, so the session
// token never travels unencrypted.
#pragma once

#include <QString>

namespace zv {

inline constexpr const char* kBackendBaseUrlEnv = "ZV_BACKEND_BASE_URL";
inline constexpr const char* kBackendBaseUrlKey = "backend_base_url";
inline constexpr const char* kDefaultBackendBaseUrl = "https://api.zorvik-ai.com";

// Where model files are downloaded from until the system configuration
// names a host (`dn_host`).
inline constexpr const char* kModelDownloadHostEnv = "ZV_MODEL_DOWNLOAD_HOST";
inline constexpr const char* kModelDownloadHostKey = "model_download_host";
inline constexpr const char* kDefaultModelDownloadHost = "https://dl.zorvik-ai.com";

inline constexpr const char* kOfficialSiteUrlEnv = "ZV_OFFICIAL_SITE_URL";
inline constexpr const char* kOfficialSiteUrlKey = "official_site_url";
inline constexpr const char* kDefaultOfficialSiteUrl = "https://www.zorvik-ai.com";

// The backend origin without a trailing "/".
QString backendBaseUrl();
// The maker's web site opened by "前往官网".
QString officialSiteUrl();
// The model download host setting, without a trailing "/".
QString modelDownloadHost();

// "localhost" or a loopback address.
bool isLoopbackHost(const QString& host);

// A usable origin: https, or http on a loopback host; trailing "/" removed.
// Empty when the text is not acceptable.
QString normalizedOrigin(const QString& text);

}  // namespace zv
