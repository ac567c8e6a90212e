// One region-edit request to an outside image service, and the providers
// that send it: chat completions (Nano Banana) or images edits (GPT Image).
#pragma once

#include "service/ai_image/ai_image_api_settings.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

struct AiInpaintReferenceInput {
  QByteArray bytes;
  QString mimeType = QStringLiteral("image/jpeg");
};

struct AiInpaintRequest {
  AiImageApiConfig config;
  QByteArray patch;
  QString patchMimeType = QStringLiteral("image/jpeg");
  QByteArray mask;
  QString prompt;
  bool useMask = true;
  QList<AiInpaintReferenceInput> references;
  // image2: the upload patch size "WxH" and the quality word.
  std::optional<QString> size;
  std::optional<QString> quality;
  // nanoBanana: "1K", "2K" or "4K", and the aspect label.
  std::optional<QString> imageSize;
  std::optional<QString> aspectRatio;
};

// Time limits of one HTTP exchange, in milliseconds: until the connection
// is up, until the body is sent, and until the whole reply is read.
struct AiImageHttpTimeouts {
  int connectMs = 120000;
  int sendMs = 360000;
  int readMs = 360000;
};

class AiImageProvider {
 public:
  virtual ~AiImageProvider() = default;
  // The returned image bytes; fails with an AiImageError holding the user
  // message. The provider must outlive the future.
  virtual QFuture<QByteArray> editRegion(AiInpaintRequest request) = 0;
};

// image2: images edits; nanoBanana: chat completions with a 120 s limit.
std::unique_ptr<AiImageProvider> createAiImageProvider(AiImageModelPreset preset);

}  // namespace zv
