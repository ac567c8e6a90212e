// Whether a picture watermark the rules draw has no picture to draw: none
// named (图片 chosen before any upload, or after 清除) or the named file
// gone from its folder (the folder moved). The customers' thumbnails cannot
// be made then, and the photographer is told before a link goes out.
#pragma once

#include <QFuture>
#include <QString>

#include "data/pick_photo/pp_pick_settings.h"

namespace zv {

inline constexpr const char* kPpWatermarkPictureMissingText =
    "水印图片缺失：客户打开链接将看到“照片暂不可用”。请在水印设置中重新上传水印图片，或改用文字水印。";

// Switched on and of the picture type.
bool ppWatermarkDrawsPicture(const PpPickRules& rules);

// Whether the rules name a picture and that file is in `folder`. Touches
// the disk: call it off the interface thread.
bool ppWatermarkNamedPictureFound(const PpPickRules& rules, const QString& folder);

// True when the rules draw a picture and either name none or
// `namedPictureFound` (the answer above) is false. Pure: for a screen that
// looked for the file earlier and whose rules changed since.
bool ppWatermarkPictureMissing(const PpPickRules& rules, bool namedPictureFound);

// Both together. Touches the disk: call it off the interface thread.
bool ppWatermarkPictureMissing(const PpPickRules& rules, const QString& folder);

// The same for a project's stored settings and watermark folder, read and
// tested off the interface thread; false for a project without settings.
QFuture<bool> ppProjectWatermarkPictureMissing(qint64 projectId);

}  // namespace zv
