// The "[AI重绘]" lines that trace every region edit. They carry sizes,
// lengths, models, statuses and body previews, never an API key.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "service/ai_image/ai_inpaint_crop_context.h"

namespace zv {

class AiInpaintLog {
 public:
  static void info(const QString& text);
  // "[AI重绘] [stage] detail | 12ms".
  static void step(const QString& stage, const QString& detail = {}, std::optional<qint64> elapsedMs = std::nullopt);
  // "[AI重绘] [stage] 失败: error", then the stack (or "" when none) on a second line.
  static void error(const QString& stage, const QString& error, const QString& stackTrace = {});

  // "(left,top) width×height", no decimals.
  static QString rectLabel(double left, double top, double width, double height);
  static QString rectLabel(const RectD& r) { return rectLabel(r.left, r.top, r.width, r.height); }
  // 1023B, 1.0KB, 1.00MB.
  static QString sizeOf(qint64 bytes);
};

QString aiInpaintUploadPlanLog(const AiInpaintCropContext& ctx, qint64 jpegBytes, qint64 maskBytes,
                               const std::optional<QString>& qualityLabel, const QString& tierLabel);
QString aiInpaintPastePlanLog(const AiInpaintCropContext& ctx, double scaleX, double scaleY);

}  // namespace zv
