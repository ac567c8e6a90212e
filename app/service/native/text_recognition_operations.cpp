/*
 * Sends photo paths and texts to the engine for text recognition and name extraction, and converts
 * the replies to Qt lists. For a batch, the progress stream has to finish before the stored result
 * is fetched with the separate call.
 */
#include "text_recognition_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

namespace {

using namespace zv::bridge_text;

}  // namespace

QFuture<QStringList> ocrDetect(const QString& imagePath, bool fast) {
  return engineCall<EngineOp::ocr_detect>(imagePath.toStdString(), fast).then(&texts);
}

QFuture<OcrBatchProgress> ocrDetectBatchWithProgress(const QStringList& imagePaths, bool fast) {
  return engineCall<EngineOp::ocr_detect_batch_with_progress>(strings(imagePaths), fast);
}

QFuture<QStringList> getLastOcrDetectBatchResult() {
  return engineCall<EngineOp::get_last_ocr_detect_batch_result>().then(&texts);
}

QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(const QStringList& texts) {
  return engineCall<EngineOp::chinese_ner_extract_person_names>(strings(texts))
      .then([](const std::vector<std::optional<std::string>>& names) {
        QList<std::optional<QString>> out;
        out.reserve(qsizetype(names.size()));
        for (const auto& n : names) {
          // A text without a name still adds an empty entry, so the list keeps its length and
          // entry i belongs to text i.
          out.push_back(n ? std::optional<QString>(QString::fromStdString(*n)) : std::nullopt);
        }
        return out;
      });
}
