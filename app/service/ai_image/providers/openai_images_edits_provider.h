// GPT Image through "/images/edits": a multipart upload, tried up to three
// times on transient failures (3 s, then 6 s apart), alternating with relay
// service A's second host when the base URL is on relay service A.
#pragma once

#include "service/ai_image/providers/ai_image_provider.h"

#include <QStringList>

namespace zv {

class OpenAiImagesEditsProvider : public AiImageProvider {
 public:
  static constexpr int kMaxAttempts = 3;

  // `retryUnitMs`: the wait after attempt a is a × this (3 s in use).
  explicit OpenAiImagesEditsProvider(AiImageHttpTimeouts timeouts = {}, int retryUnitMs = 3000);
  QFuture<QByteArray> editRegion(AiInpaintRequest request) override;

  // The base URLs attempts cycle through.
  static QStringList endpointCandidates(const QString& normalizedBaseUrl);
  // Whether a failure's text is worth another attempt.
  static bool isTransient(const QString& failureText);

 private:
  AiImageHttpTimeouts timeouts_;
  int retry_unit_ms_;
};

}  // namespace zv
