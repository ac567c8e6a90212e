/*
 * Plans a name sheet, paints it into an RGB image and encodes that image as PNG. The synchronous
 * renderer runs the steps in order: input, width plan, trial measure, size check, painting,
 * encoding. The painting helpers read box sizes and line choices from the measure, so nothing is
 * re-laid out while drawing. They work in logical pixels, which the painter's scale turns into
 * raster pixels. The asynchronous builder runs the same renderer on a pool thread and carries its
 * progress through the future.
 */
#include "utils/gpr_roster_export_image.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "utils/data_errors.h"

namespace zv {

namespace {

const QColor kNameSheetInk(0x1A, 0x1A, 0x1A);
const QColor kNameSheetSeparator(0xC8, 0xC8, 0xC8);
const QColor kNameSheetLabelFill(0xE8, 0xE8, 0xE8);

// The baseline of a glyph in a line box of `box` height: the extra leading
// is shared in proportion to ascent and descent.
double nameSheetBaselineIn(const QFontMetricsF& m, double top, double box) {
  // With ascent 16, descent 4 and a box of 22, the baseline lies 16 * 22 / 20 = 17.6 below the
  // top. A font without height falls back to its plain ascent.
  const double glyph = m.ascent() + m.descent();
  return top + (glyph > 0 ? m.ascent() * box / glyph : m.ascent());
}

void paintNameSheetTitle(QPainter& p, const GprNameSheetInput& input, const GprNameSheetMeasure& m, double W) {
  const GprNameSheetTitle& t = m.title;
  // The replacement swaps one character for one, so the start and length pairs in t.lines still
  // index this text.
  QTextLayout layout(QString(input.title).replace(QLatin1Char('\n'), QChar::LineSeparator), t.font, p.device());
  // Centres the title block between the margins: W 2000, s 1 and a block 600 wide give 40 + (1920
  // - 600) / 2 = 700.
  const double left = 40 * m.s + (W - 80 * m.s - t.width) / 2;
  const QFontMetricsF metrics(t.font, p.device());
  p.setFont(t.font);
  const QString text = layout.text();
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    const QString line = text.mid(t.lines[i].first, t.lines[i].second).trimmed();
    const double lineW = metrics.horizontalAdvance(line);
    const double top = 22 * m.s + double(i) * t.lineHeight;
    p.drawText(QPointF(left + (t.width - lineW) / 2, nameSheetBaselineIn(metrics, top, t.lineHeight)), line);
  }
}

// A name on one line in a box padded 6 across and 5 down, as its measure.
void paintNameSheetLine(QPainter& p, const QString& text, double x, double top, const QFont& font, double box) {
  const QFontMetricsF metrics(font, p.device());
  p.setFont(font);
  p.drawText(QPointF(x + 6, nameSheetBaselineIn(metrics, top + 5, box)), text);
}

// The sheet drawn in logical pixels onto `p`, already scaled to the raster.
void paintNameSheet(QPainter& p, const GprNameSheetInput& input, const GprNameSheetPlan& plan,
                const GprNameSheetMeasure& m, const GprExportProgress& onProgress) {
  const double W = plan.layoutW;
  const double s = m.s;
  // The fill must precede the translate: it covers the whole raster, whose pixels start
  // uninitialised, while the shift only centres the content vertically.
  p.fillRect(QRectF(0, 0, W, plan.outHiFixed), Qt::white);
  p.translate(0, (plan.outHiFixed - m.contentHeight) / 2);
  p.setPen(kNameSheetInk);
  paintNameSheetTitle(p, input, m, W);

  const int R = int(input.rows.size());
  const double A = m.namesRight - m.namesLeft;
  double y = 22 * s + m.title.height + 44 * s + 56;
  for (int i = 0; i < R; ++i) {
    // Bands run from the back, so i = 0 paints row R; rows, labels and names are indexed by r - 1.
    const int r = R - i;
    if (onProgress) {
      onProgress(35 + 30.0 * i / R, QStringLiteral("正在写第 %1 排姓名（共 %2 排）…").arg(i + 1).arg(R));
    }
    p.fillRect(QRectF(40 * s, y, m.labelColumnW, m.rowHeight), kNameSheetLabelFill);
    const QString& label = input.labels[std::size_t(r - 1)];
    const double labelW = gprVerticalTextColumnWidth(label, m.labelFont);
    const double labelH = label.toUcs4().size() * 1.12 * m.labelPx + 12;
    // The previous band left the grey separator pen on the painter.
    p.setPen(kNameSheetInk);
    gprPaintVerticalChars(p, label, 40 * s + (m.labelColumnW - labelW) / 2, y + (m.rowHeight - labelH) / 2,
                          m.labelFont, m.labelPx, 1.12);
    const auto& row = input.rows[std::size_t(r - 1)];
    const auto& boxes = m.names[std::size_t(r - 1)];
    for (std::size_t j = 0; j < row.size(); ++j) {
      const GprNameSheetEntry& e = row[j];
      const GprNameSheetNameBox& box = boxes[j];
      // Maps the photo position onto the names area: centre 1000 of 4000, an area 160 to 1960 and
      // a box of 60 give 160 + 450 - 30 = 580. Boxes crossing an edge are then pinned to it.
      double x = m.namesLeft + e.centreX / input.photoWidth * A - box.width / 2;
      x = std::max(x, m.namesLeft);
      if (x + box.width > m.namesRight) x = m.namesRight - box.width;
      const double top = y + (m.rowHeight - box.height) / 2;
      if (box.oneLine) {
        paintNameSheetLine(p, e.name, x, top, m.nameFont, m.namePx * 1.22);
      } else {
        gprPaintVerticalChars(p, e.name, x, top, m.nameFont, m.namePx, 1.22);
      }
    }
    QPen line(kNameSheetSeparator);
    line.setWidthF(m.lineWidth);
    p.setPen(line);
    p.drawLine(QPointF(40 * s, y + m.rowHeight), QPointF(W - 40 * s, y + m.rowHeight));
    y += m.rowHeight + m.lineWidth + (i + 1 < R ? 54 * s : 0);
  }
}

}  // namespace

double gprExportRasterScale(double width, double height) {
  // A side of 10000 gives 16384 / 10000 = 1.6384. A side of 20000 stays at 1, still too large, so
  // the caller must check the raster size itself.
  const double m = std::max({width, height, 1.0});
  if (2 * m <= kGprExportMaxSide) return 2;
  return std::clamp(kGprExportMaxSide / m, 1.0, 2.0);
}

void gprPaintVerticalChars(QPainter& painter, const QString& text, double x, double y, const QFont& font,
                           double fontPx, double lineHeightEm) {
  if (text.isEmpty()) return;
  const QFontMetricsF metrics(font, painter.device());
  // Splitting by code point keeps a surrogate pair as one glyph. The widest glyph must be known
  // before the first is drawn, hence two passes.
  const QList<uint> chars = text.toUcs4();
  std::vector<QString> glyphs;
  std::vector<double> widths;
  double d = 0;
  for (uint cp : chars) {
    const char32_t c = char32_t(cp);
    glyphs.push_back(QString::fromUcs4(&c, 1));
    widths.push_back(metrics.horizontalAdvance(glyphs.back()));
    d = std::max(d, widths.back());
  }
  const double px = fontPx > 0 ? fontPx : 14;
  const double box = px * lineHeightEm;
  painter.setFont(font);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const double top = y + 3 + double(i) * box;
    painter.drawText(QPointF(x + 4 + (d - widths[i]) / 2, nameSheetBaselineIn(metrics, top, box)), glyphs[i]);
  }
}

QByteArray gprRenderRosterNameSheetPng(double photoHeight, double photoWidth, const GprExportProgress& onProgress,
                                       const std::vector<GprRosterOutputFace>& faces, const QString& title) {
  const GprNameSheetInput input = gprNameSheetInput(photoHeight, photoWidth, faces, title);
  const GprNameSheetPlan plan = gprPickNameSheetWidth(input, onProgress);
  // The plan carries no boxes, so the chosen layout is measured once more for the painter.
  const GprNameSheetTrial trial = gprTryNameSheetLayout(input, plan.scale, plan.layoutW, plan.outHiFixed);
  if (!trial.measure) throw StateError(QStringLiteral("无法排布名单"));

  const double f = gprExportRasterScale(std::round(plan.layoutW), plan.outHiFixed);
  const qint64 pw = std::max<qint64>(1, std::llround(plan.layoutW * f));
  const qint64 ph = std::max<qint64>(1, std::llround(plan.outHiFixed * f));
  // A tall sheet keeps factor 1 and could need gigabytes: refuse before allocating.
  if (pw > kGprExportMaxSide || ph > kGprExportMaxSide || pw * ph > kGprExportMaxPixels) {
    throw StateError(QStringLiteral("名单过大，无法导出图片"));
  }
  if (onProgress) onProgress(35, QStringLiteral("正在把名单画到图片上…"));
  QImage image(int(pw), int(ph), QImage::Format_RGB32);
  if (image.isNull()) throw StateError(QStringLiteral("名单过大，无法导出图片"));
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(f, f);
    paintNameSheet(painter, input, plan, *trial.measure, onProgress);
    if (onProgress) onProgress(72, QStringLiteral("正在生成清晰位图…"));
  }
  if (onProgress) onProgress(88, QStringLiteral("正在写入 PNG 文件…"));
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write may leave partial bytes; clearing them makes empty the one sign of failure.
    if (!writer.write(image)) bytes.clear();
  }
  if (bytes.isEmpty()) throw StateError(QStringLiteral("PNG 编码失败"));
  if (onProgress) onProgress(100, QStringLiteral("即将完成"));
  return bytes;
}

QFuture<QByteArray> gprBuildRosterNameSheetPng(double photoHeight, double photoWidth, GprExportProgress onProgress,
                                               std::vector<GprRosterOutputFace> faces, QString title,
                                               QObject* context) {
  // The task owns its faces and title, as it can outlive the caller's arguments.
  QFuture<QByteArray> future = QtConcurrent::run(
      [photoHeight, photoWidth, faces = std::move(faces), title = std::move(title)](QPromise<QByteArray>& promise) {
        try {
          auto report = [&promise](double percent, const QString& text) {
            promise.setProgressValueAndText(int(std::lround(percent)), text);
          };
          promise.setProgressRange(0, 100);
          promise.addResult(gprRenderRosterNameSheetPng(photoHeight, photoWidth, report, faces, title));
        } catch (...) {
          // Stored in the future, the exception is rethrown to whoever asks for the result.
          promise.setException(std::current_exception());
        }
      });
  if (onProgress && context) {
    // As a child of context, the watcher dies with it, which ends the callbacks. A QObject must be
    // created in its parent's thread, so call this on context's thread.
    auto* watcher = new QFutureWatcher<QByteArray>(context);
    QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
                     [watcher, onProgress](int value) { onProgress(value, watcher->progressText()); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Set after the connections, so that no early signal is missed.
    watcher->setFuture(future);
  }
  return future;
}

}  // namespace zv
