// The AI region edit of a group photo as the detail controller holds and
// runs it: the form (selection, references, model and output choices,
// prompt history) and what one run carries. The controller's members that
// use these are implemented in ogp_ai_inpaint_run.cpp.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "service/ai_image/ai_image_api_settings.h"
#include "service/ai_image/ai_inpaint_crop_context.h"
#include "service/ai_image/ai_image_model_preset.h"
#include "service/ai_image/ai_inpaint_preferences.h"

namespace zv::ogp {

// How long the edit's failures and reference rejections stay shown.
inline constexpr int kOgpAiInpaintNoticeMs = 6000;

struct OgpAiInpaintFormState {
  // Preview pixels of the photo it was framed on; counts only for that photo.
  std::optional<QRectF> selection;
  std::optional<qint64> selectionImageId;
  QStringList referencePaths;
  bool running = false;
  // Not stored: every opened project starts with GPT Image.
  AiImageModelPreset modelPreset = AiImageModelPreset::image2;
  AiInpaintOutputTier outputTier = AiInpaintOutputTier::k1;
  AiInpaintGptQuality gptQuality = AiInpaintGptQuality::auto_;
  AiInpaintPromptHistory promptHistory;
  AiImageApiSettings apiSettings;
  // Raised after each successful edit; the panel clears its prompt on a change.
  int formResetSeq = 0;
};

// The marks of one run. A cancel marks the run it cancels, so that run ends
// at its next check even when a newer run has started since.
struct OgpAiInpaintRunMarks {
  bool cancelled = false;
  std::optional<qint64> storedEditId;
};

// What a run is started with, fixed when its checks pass.
struct OgpAiInpaintRunInput {
  qint64 imageId = 0;
  QString prompt;  // trimmed
  QStringList referencePaths;
  AiImageApiConfig config;
  AiInpaintOutputTier tier = AiInpaintOutputTier::k1;
  AiInpaintGptQuality quality = AiInpaintGptQuality::auto_;
};

// The warning for rejected reference candidates: one alone; several as the
// count, " 张参考图未添加：" and the first three one a line, then "…" when
// there are more. Empty for none.
QString ogpAiInpaintReferenceRejectionText(const QStringList& rejections);

}  // namespace zv::ogp
