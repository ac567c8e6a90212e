#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "zorvik/bridge/records.hpp"

// Engine text recognition and person-name extraction, one call per
// operation. Each throws EngineStateError at once while the engine is not
// bound; failures reach the future as EngineException with the engine's text.

// Images finished and images in the batch.
using OcrBatchProgress = zv::bridge::OcrBatchProgress;

// The text lines read on one photo, best-read first; empty when it holds no
// text. `fast` prefers the lighter model set.
QFuture<QStringList> ocrDetect(const QString& imagePath, bool fast);

// Starts a batch and returns its progress stream; the engine keeps one JSON
// array text per photo for getLastOcrDetectBatchResult (only when the whole
// batch succeeded). A failed batch fails the stream.
QFuture<OcrBatchProgress> ocrDetectBatchWithProgress(const QStringList& imagePaths, bool fast);

// Takes (and empties) the stored result of the last batch: one JSON array
// text per photo. Fails with "no OCR batch result" when none is stored.
QFuture<QStringList> getLastOcrDetectBatchResult();

// One entry per text, in order: the person name found in it, or none. The
// engine answers none for every text while its name model is not loaded.
QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(const QStringList& texts);
