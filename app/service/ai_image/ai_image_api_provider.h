// The AI image services known by address, for wording their failures.
#pragma once

#include "service/ai_image/ai_image_model_preset.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv {

class AiInpaintRemoteConfig;

// Declaration order is the order of every lookup.
enum class AiImageApiProvider { openAiOfficial, googleAiOfficial, relayServiceA, relayServiceB };

QString providerDefaultBaseUrl(AiImageApiProvider provider);
// The name used in user messages.
QString providerDisplayName(AiImageApiProvider provider);
bool providerIsOfficial(AiImageApiProvider provider);

// The known providers among the preset's vendors (in vendor order); the
// official one of the preset when none is.
QList<AiImageApiProvider> providersForModel(AiImageModelPreset preset, const AiInpaintRemoteConfig& config);
// The provider of a call's base URL: among the preset's, else any of the
// four by address; none for a blank or unknown URL.
std::optional<AiImageApiProvider> resolveAiImageApiProvider(AiImageModelPreset preset, const QString& baseUrl,
                                                            const AiInpaintRemoteConfig& config);
std::optional<AiImageApiProvider> resolveAiImageApiProvider(AiImageModelPreset preset, const QString& baseUrl);

}  // namespace zv
