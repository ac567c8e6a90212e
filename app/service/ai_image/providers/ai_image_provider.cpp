/*
 * Maps a preset to its provider: image2 gets the images-edits one, and any other value falls
 * through to chat with 120000 ms.
 */
#include "service/ai_image/providers/ai_image_provider.h"

#include "service/ai_image/providers/openai_chat_provider.h"
#include "service/ai_image/providers/openai_images_edits_provider.h"

namespace zv {

std::unique_ptr<AiImageProvider> createAiImageProvider(AiImageModelPreset preset) {
  if (preset == AiImageModelPreset::image2) return std::make_unique<OpenAiImagesEditsProvider>();
  return std::make_unique<OpenAiChatProvider>(120000);
}

}  // namespace zv
