/*
 * Turns an item's state into the words, colour and percentage that its row shows. The functions
 * keep no state, so a row can call them again on every change.
 */
#include "page/optimal_group_photo/components/ogp_import_row_text.h"

#include <algorithm>
#include <cmath>

namespace zv::ogp {

QString formatOgpImportPercent(double percent) {
  // Clamping comes before rounding to tenths: 0.25 becomes 0.3%, and 99.96 becomes 100.0%.
  const double clamped = std::clamp(percent, 0.0, 100.0);
  const double tenths = std::round(clamped * 10.0);  // std::round rounds halves away from zero
  return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral("%");
}

OgpImportRowText ogpImportRowText(const OgpImportImageItem& item) {
  OgpImportRowText out;
  // progress is a fraction, so 0.256 gives 25.6.
  out.percent = std::clamp(item.progress * 100.0, 0.0, 100.0);
  const bool queued = item.queued();
  out.waiting = item.progress == 0 && !item.done && !queued;
  // Trimmed first, so a label made of blanks counts as empty and gets the fallback text.
  const QString label = item.label.trimmed();
  if (queued) {
    out.hint = QStringLiteral("排队等待");
  } else if (out.waiting) {
    out.hint = QStringLiteral("等待导入");
  } else if (item.failed) {
    out.hint = label.isEmpty() ? QStringLiteral("失败") : label;
  } else if (item.done) {
    out.hint = label.isEmpty() ? QStringLiteral("已完成") : label;
  } else {
    out.hint = label;
  }
  const QColor secondary(255, 255, 255, 128);
  // Failure is tested before done, so an item that is both shows 失败 and never 100%.
  if (item.failed) {
    out.status = QStringLiteral("失败");
    out.statusColour = QColor(0xFF6E6E);
  } else if (item.done) {
    out.status = QStringLiteral("100%");
    out.statusColour = QColor(0x00E64B);
  } else if (queued) {
    out.status = QStringLiteral("排队中");
    out.statusColour = secondary;
  } else if (out.waiting) {
    out.status = QStringLiteral("等待中");
    out.statusColour = secondary;
  } else {
    out.status = formatOgpImportPercent(out.percent);
    out.statusColour = Qt::white;
  }
  return out;
}

QString ogpImportHeading(const OgpImportProgressController& progress) {
  if (progress.order().isEmpty()) return QStringLiteral("正在准备照片…");
  return QStringLiteral("共 %1 张照片，已导入 %2 张").arg(progress.order().size()).arg(progress.completedCount());
}

}  // namespace zv::ogp
