// Nano Banana through an OpenAI-compatible "/chat/completions": the crop,
// the mask and the references travel as data URLs in one JSON body.
#pragma once

#include "service/ai_image/providers/ai_image_provider.h"

#include <QNetworkAccessManager>

namespace zv {

class OpenAiChatProvider : public AiImageProvider {
 public:
  explicit OpenAiChatProvider(int requestTimeoutMs = 120000);
  QFuture<QByteArray> editRegion(AiInpaintRequest request) override;

  // The JSON body of a request whose images are already data URLs
  // (patch, mask, then the references).
  static QByteArray buildBody(const AiInpaintRequest& request, const QList<QByteArray>& dataUrls);

 private:
  QNetworkAccessManager manager_;
  int timeout_ms_;
};

}  // namespace zv
