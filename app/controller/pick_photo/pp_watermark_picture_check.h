// Whether a watermark picture the rules draw is missing from its folder
// (never uploaded, or the folder moved): the customers' thumbnails cannot
// be made then, and the photographer is told before a link goes out.
#pragma once

#include <QFuture>
#include <QString>

#include "data/pick_photo/pp_pick_settings.h"

namespace zv {

inline constexpr const char* kPpWatermarkPictureMissingText =
    "水印图片缺失：客户打开链接将看到“照片暂不可用”。请在水印设置中重新上传水印图片，或改用文字水印。";

// True when the rules draw a picture watermark (switched on, of the
// picture type, a file named) and that file is not in `folder`. Touches the disk: call it
// off the interface thread.
bool ppWatermarkPictureMissing(const PpPickRules& rules, const QString& folder);

// The same for a project's stored settings and watermark folder, read and
// tested off the interface thread; false for a project without settings.
QFuture<bool> ppProjectWatermarkPictureMissing(qint64 projectId);

}  // namespace zv
