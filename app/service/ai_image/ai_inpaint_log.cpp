/*
 * Builds the trace lines of a region edit and writes them through Qt's message log, progress as
 * info and failures as warnings. The two plan functions only return text, made with the rectangle
 * and size labels defined here; a caller has to log it. Nothing is kept between calls, so the
 * lines can be written in any order.
 */
#include "service/ai_image/ai_inpaint_log.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace zv {

namespace {

const QString kAiLogTag = QStringLiteral("[AI重绘]");

// Each number is rounded on its own, so sums can be one off: left 10.5 and width 20.5 print as 11
// and 21, though the right edge is 31.
QString noDecimals(double v) { return QString::number(std::round(v), 'f', 0); }

}  // namespace

// Without noquote() Qt would put the text in quotes and escape it.
void AiInpaintLog::info(const QString& text) { qInfo().noquote() << kAiLogTag + QLatin1Char(' ') + text; }

void AiInpaintLog::step(const QString& stage, const QString& detail, std::optional<qint64> elapsedMs) {
  QStringList parts;
  // Empty parts are left out, so " | " appears only between a detail and a time, and a bare stage
  // ends at its bracket.
  if (!detail.isEmpty()) parts << detail;
  if (elapsedMs) parts << QString::number(*elapsedMs) + QStringLiteral("ms");
  QString line = kAiLogTag + QStringLiteral(" [") + stage + QLatin1Char(']');
  if (!parts.isEmpty()) line += QLatin1Char(' ') + parts.join(QStringLiteral(" | "));
  qInfo().noquote() << line;
}

void AiInpaintLog::error(const QString& stage, const QString& error, const QString& stackTrace) {
  qWarning().noquote() << kAiLogTag + QStringLiteral(" [") + stage + QStringLiteral("] 失败: ") + error;
  qWarning().noquote() << kAiLogTag + QLatin1Char(' ') + stackTrace;
}

QString AiInpaintLog::rectLabel(double left, double top, double width, double height) {
  return QLatin1Char('(') + noDecimals(left) + QLatin1Char(',') + noDecimals(top) + QStringLiteral(") ") +
         noDecimals(width) + QStringLiteral("×") + noDecimals(height);
}

// The unit is chosen before rounding: 1536 gives 1.5KB, and 1048575, one byte short of a megabyte,
// gives 1024.0KB.
QString AiInpaintLog::sizeOf(qint64 n) {
  if (n < 1024) return QString::number(n) + QLatin1Char('B');
  if (n >= 1048576) return QString::number(double(n) / 1048576.0, 'f', 2) + QStringLiteral("MB");
  return QString::number(double(n) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

QString aiInpaintUploadPlanLog(const AiInpaintCropContext& ctx, qint64 jpegBytes, qint64 maskBytes,
                               const std::optional<QString>& qualityLabel, const QString& tierLabel) {
  const double s = ctx.uploadScale;
  // Scales from 0.99 to 1.01 count as original size, so 1.004 is logged as scale=1.004 with
  // mode=原尺寸.
  const QString mode = s > 1.01 ? QStringLiteral("放大") : (s < 0.99 ? QStringLiteral("缩小") : QStringLiteral("原尺寸"));
  QStringList parts{QStringLiteral("sel=") + AiInpaintLog::rectLabel(ctx.pasteRect),
                    QStringLiteral("crop=") + AiInpaintLog::rectLabel(ctx.cropRect),
                    QStringLiteral("upload=%1×%2").arg(ctx.uploadPatchWidth).arg(ctx.uploadPatchHeight),
                    QStringLiteral("scale=") + QString::number(s, 'f', 3), QStringLiteral("mode=") + mode,
                    QStringLiteral("outputSize=") + tierLabel};
  if (qualityLabel) parts << QStringLiteral("outputQuality=") + *qualityLabel;
  parts << QStringLiteral("jpeg=") + AiInpaintLog::sizeOf(jpegBytes) << QStringLiteral("mask=") + AiInpaintLog::sizeOf(maskBytes);
  return parts.join(QLatin1Char(' '));
}

// The paste rectangle here is the one the upload line calls "sel", so the two lines of one edit
// can be matched by it.
QString aiInpaintPastePlanLog(const AiInpaintCropContext& ctx, double scaleX, double scaleY) {
  return QStringLiteral("paste=") + AiInpaintLog::rectLabel(ctx.pasteRect) + QStringLiteral(" crop=") +
         AiInpaintLog::rectLabel(ctx.cropRect) +
         QStringLiteral(" upload=%1×%2").arg(ctx.uploadPatchWidth).arg(ctx.uploadPatchHeight) +
         QStringLiteral(" previewScale=(") + QString::number(scaleX, 'f', 4) + QLatin1Char(',') +
         QString::number(scaleY, 'f', 4) + QLatin1Char(')');
}

}  // namespace zv
