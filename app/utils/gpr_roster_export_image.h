// The roster name sheet: a PNG on a white ground with the title on top and
// one band per grid row, back row first; each name stands at its face's
// horizontal position, on one line where it fits, else vertically; a grey
// cell on the left names the row.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <vector>

#include "utils/gpr_name_sheet_layout.h"
#include "utils/gpr_roster_output_face.h"

class QPainter;

namespace zv {

// Pixels a rendered roster may have: no side above 16384 and at most 2^28
// in all, checked before the raster is allocated.
inline constexpr int kGprExportMaxSide = 16384;
inline constexpr qint64 kGprExportMaxPixels = qint64(1) << 28;

// The raster factor of a roster image of width × height logical pixels: 2,
// reduced towards 1 where twice the longer side would exceed 16384.
double gprExportRasterScale(double width, double height);

// The PNG bytes of the sheet, built on the calling thread; onProgress is
// called there too. Faces without a grid row are ignored. Throws StateError
// "无座次数据" (no placed face), "无法排布名单" (even the widest layout
// collides), "名单过大，无法导出图片" (the raster would pass the limits
// above) or "PNG 编码失败".
QByteArray gprRenderRosterNameSheetPng(double photoHeight, double photoWidth, const GprExportProgress& onProgress,
                                       const std::vector<GprRosterOutputFace>& faces, const QString& title);

// The same on a worker thread; onProgress runs on `context`'s thread while
// `context` lives.
QFuture<QByteArray> gprBuildRosterNameSheetPng(double photoHeight, double photoWidth, GprExportProgress onProgress,
                                               std::vector<GprRosterOutputFace> faces, QString title,
                                               QObject* context);

// Draws text one character under the other from (x, y): character i at
// x + 4 + (d − its width) / 2, y + 3 + i × font size × lineHeightEm, with d
// the widest character. Nothing for an empty text.
void gprPaintVerticalChars(QPainter& painter, const QString& text, double x, double y, const QFont& font,
                           double fontPx, double lineHeightEm = 1.12);

}  // namespace zv
