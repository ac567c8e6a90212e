/*
 * Links the base URLs of AI image services to a fixed set of providers, in both directions.
 * Resolving a call's URL first tries the providers found among the preset's configured vendors and
 * then the whole set, comparing addresses in normalised form. A URL that matches neither gives no
 * provider.
 */
#include "service/ai_image/ai_image_api_provider.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/ai_image/ai_inpaint_remote_config.h"

namespace zv {

namespace {

// Both lookups walk this array, so its order decides which provider wins if two share an address.
// A new enum value has to be added here as well as in the switches.
constexpr AiImageApiProvider kAllAiImageProviders[] = {
    AiImageApiProvider::openAiOfficial, AiImageApiProvider::googleAiOfficial, AiImageApiProvider::relayServiceA,
    AiImageApiProvider::relayServiceB};

}  // namespace

QString providerDefaultBaseUrl(AiImageApiProvider provider) {
  switch (provider) {
    case AiImageApiProvider::openAiOfficial:
      return QString::fromLatin1(kOpenAiOfficialBaseUrl);
    case AiImageApiProvider::googleAiOfficial:
      return QString::fromLatin1(kGoogleAiOfficialBaseUrl);
    case AiImageApiProvider::relayServiceA:
      return QString::fromLatin1(kRelayServiceABaseUrl);
    case AiImageApiProvider::relayServiceB:
      return QString::fromLatin1(kRelayServiceBBaseUrl);
  }
  return {};
}

QString providerDisplayName(AiImageApiProvider provider) {
  switch (provider) {
    case AiImageApiProvider::openAiOfficial:
      return QStringLiteral("OpenAI");
    case AiImageApiProvider::googleAiOfficial:
      return QStringLiteral("Google AI");
    case AiImageApiProvider::relayServiceA:
      return QString::fromUtf8(kRelayServiceAName);
    case AiImageApiProvider::relayServiceB:
      return QString::fromUtf8(kRelayServiceBName);
  }
  return {};
}

bool providerIsOfficial(AiImageApiProvider provider) {
  return provider == AiImageApiProvider::openAiOfficial || provider == AiImageApiProvider::googleAiOfficial;
}

QList<AiImageApiProvider> providersForModel(AiImageModelPreset preset, const AiInpaintRemoteConfig& config) {
  QList<AiImageApiProvider> out;
  // Vendors form the outer loop so that the result keeps their order; the contains check drops a
  // provider that several vendors point to.
  for (const AiImageApiVendor& v : config.vendorsFor(preset)) {
    for (AiImageApiProvider p : kAllAiImageProviders) {
      if (providerDefaultBaseUrl(p) == v.normalizedBaseUrl() && !out.contains(p)) out << p;
    }
  }
  // The list is never returned empty: without a match, nanoBanana falls back to Google and the
  // other preset to OpenAI.
  if (out.isEmpty()) {
    out << (preset == AiImageModelPreset::nanoBanana ? AiImageApiProvider::googleAiOfficial
                                                     : AiImageApiProvider::openAiOfficial);
  }
  return out;
}

std::optional<AiImageApiProvider> resolveAiImageApiProvider(AiImageModelPreset preset, const QString& baseUrl,
                                                            const AiInpaintRemoteConfig& config) {
  const QString url = AiInpaintRemoteConfig::normalizeBaseUrl(baseUrl);
  if (url.isEmpty()) return std::nullopt;
  for (AiImageApiProvider p : providersForModel(preset, config)) {
    if (providerDefaultBaseUrl(p) == url) return p;
  }
  // A known address is still recognised when the preset's vendors don't include it.
  for (AiImageApiProvider p : kAllAiImageProviders) {
    if (AiInpaintRemoteConfig::normalizeBaseUrl(providerDefaultBaseUrl(p)) == url) return p;
  }
  return std::nullopt;
}

std::optional<AiImageApiProvider> resolveAiImageApiProvider(AiImageModelPreset preset, const QString& baseUrl) {
  return resolveAiImageApiProvider(preset, baseUrl, AiInpaintRemoteConfig::instance());
}

}  // namespace zv
