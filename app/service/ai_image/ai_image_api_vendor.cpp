/*
 * Builds a vendor and answers questions about it from its base URL: the placeholder test reads the
 * URL as given, the relay B test and host() its normalised form.
 */
#include "service/ai_image/ai_image_api_vendor.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/ai_image/ai_inpaint_remote_config.h"

#include <QUrl>

namespace zv {

// normalized_base_url_ is declared after base_url_, so it is built from the member already filled,
// not from the moved-from parameter.
AiImageApiVendor::AiImageApiVendor(QString vendor, QString baseUrl, bool isOfficial, bool isCustom)
    : vendor_(std::move(vendor)),
      base_url_(std::move(baseUrl)),
      is_official_(isOfficial),
      is_custom_(isCustom),
      normalized_base_url_(AiInpaintRemoteConfig::normalizeBaseUrl(base_url_)) {}

bool AiImageApiVendor::isNewCustomPlaceholder() const {
  return base_url_ == QLatin1String(AiInpaintRemoteConfig::kNewCustomPlaceholderBaseUrl);
}

bool AiImageApiVendor::isRelayServiceB() const {
  if (isNewCustomPlaceholder()) return false;
  return normalized_base_url_.contains(QLatin1String(kRelayServiceBLabel));
}

QString AiImageApiVendor::host() const { return QUrl(normalized_base_url_).host(); }

}  // namespace zv
