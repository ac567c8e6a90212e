// What one photo's row of the import dialog says: the hint beside the name,
// the status at the right and its colour.
#pragma once

#include <QColor>
#include <QString>

#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

namespace zv::ogp {

struct OgpImportRowText {
  QString hint;
  QString status;
  QColor statusColour;
  bool waiting = false;  // not started: the name is dimmed
  double percent = 0;    // 0..100
};

OgpImportRowText ogpImportRowText(const OgpImportImageItem& item);
// One decimal and "%", halves away from zero, clamped to 0..100.
QString formatOgpImportPercent(double percent);
// "共 N 张照片，已导入 K 张", or "正在准备照片…" before the photos are known.
QString ogpImportHeading(const OgpImportProgressController& progress);

}  // namespace zv::ogp
