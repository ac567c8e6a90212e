#pragma once

// The engine's jigsaw operations from the application's side: PSD template
// parsing and filling, and the long strip with its progress. Each throws
// EngineStateError at once while the engine is not bound; failures reach
// the future as EngineException with the engine's text.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "zorvik/bridge/records.hpp"

namespace zv::jigsaw {

using PsdTemplateParseResult = bridge::PsdTemplateParseResult;
using PsdJigsawPhotoItem = bridge::PsdJigsawPhotoItem;
using LongJigsawExportItem = bridge::LongJigsawExportItem;

QFuture<PsdTemplateParseResult> parsePsdTemplate(const QString& psdPath);
// PNG bytes of the template filled with the photos at the output size.
QFuture<QByteArray> exportPsdJigsawPng(const QString& psdPath, const QList<PsdJigsawPhotoItem>& items,
                                       quint32 width, quint32 height);

struct LongJigsawRequest {
  QList<LongJigsawExportItem> items;
  int mode = 1;  // 1 vertical, 2 horizontal
  float border = 0, spacing = 0, shadow = 0;
  quint32 backgroundArgb = 0xffffffff;
  std::optional<quint32> targetBase;
  quint8 quality = 95;
  bool subsample = true;
};
using LongJigsawProgress = std::function<void(const bridge::ClusterProgress&)>;

// The strip's JPEG: the run and its take as one unit of their queue, so a
// failed run fails with its own text, never with another run's picture.
QFuture<QByteArray> exportLongJigsawJpeg(const LongJigsawRequest& request, LongJigsawProgress onProgress);

}  // namespace zv::jigsaw
