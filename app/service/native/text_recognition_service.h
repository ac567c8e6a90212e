#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "text_recognition_operations.h"

// Reading the text on photos and finding person names in it, for the
// naming of persons and rosters. Stateless; every state lives in the engine.
// Callers take it through their constructors, so tests can hand in a fake
// that overrides the calls.
class TextRecognitionService {
 public:
  using ProgressCallback = std::function<void(const OcrBatchProgress&)>;

  virtual ~TextRecognitionService() = default;

  // The text lines of one photo, best-read first (empty when it has none).
  // Engine errors (unreadable image, model failure) fail the future.
  virtual QFuture<QStringList> ocrDetect(const QString& imagePath, bool fastOcr = false) const;

  // The text lines of every photo, one list per path in input order. An
  // empty path list answers an empty list without calling the engine.
  // `onProgress` gets each progress record on the caller's thread. A failed
  // batch, or a stored entry that is not a JSON array of strings, fails the
  // whole call; there is no partial result.
  virtual QFuture<QList<QStringList>> ocrDetectBatch(bool fastOcr, const QStringList& imagePaths,
                                                     ProgressCallback onProgress = {}) const;

  // One entry per text, in order: the person name found in it, or none.
  virtual QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(const QStringList& texts) const;
};
