// A custom watermark PNG taken into a project's or preset's watermark
// folder as "wm_custom.png". The file is read on a worker: it must be a
// PNG that decodes, of at most 204,800 bytes, since the engine decodes it
// again for every thumbnail the customers see.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace zv {

inline constexpr qint64 kPpWatermarkPngMaxBytes = 204800;
inline constexpr const char* kPpWatermarkPngName = "wm_custom.png";

struct PpWatermarkPngImport {
  std::optional<QString> refusal;  // a warning: the file was not taken
  std::optional<QString> failure;  // an error naming what failed
  QString copiedPath;              // on success
};

// Checks [source] and copies it into [folder] (made when missing),
// replacing an older image.
PpWatermarkPngImport ppImportWatermarkPngNow(const QString& source, const QString& folder);
QFuture<PpWatermarkPngImport> ppImportWatermarkPng(const QString& source, const QString& folder);

}  // namespace zv
