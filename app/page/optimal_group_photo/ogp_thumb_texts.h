// The texts of a thumbnail of the group-photo strip: its file name and the
// info tooltip.
#pragma once

#include <QSet>
#include <QString>

#include "controller/optimal_group_photo/ogp_thumb_selection.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// The last piece of the path, split at slashes and backslashes.
QString ogpThumbFileName(const QString& path);
// The name a photo goes by: its source file's (a camera RAW file is
// imported as a working JPEG under a hashed name), else its own file's.
QString ogpShownFileName(const OgpImageModel& image);

struct OgpThumbFlags {
  bool edited = false;
  bool bestBase = false;
  bool fewestIssues = false;
};

// Five lines: 文件名, 尺寸 ("未知" without both sides), 大小 ("未知" without
// a size), 状态 and 路径.
QString formatOgpImageInfo(const OgpImageModel& image, OgpThumbFlags flags);

}  // namespace zv::ogp
