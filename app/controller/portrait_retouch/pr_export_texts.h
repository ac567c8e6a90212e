// The user texts of an export's outcome.
#pragma once

#include <QList>
#include <QString>

namespace zv {

struct PrExportFailure {
  QString fileName;
  QString reason;  // the user text of its error, or of what kept it over the memory budget
};

// "失败的照片：a.jpg（原因）、b.cr2（原因）" with at most five names, then
// "等 N 张".
QString prExportFailuresText(const QList<PrExportFailure>& failures);

// The same for photos written above the export's memory budget, each with
// the engine's words for what kept it over: "超出内存预算的照片：a.jpg（…）".
QString prExportOverBudgetText(const QList<PrExportFailure>& photos);

// After a cancel: what was written, and that the photo being written when
// the cancel came was finished and kept.
QString prExportCancelledText(int written, int notWritten);

}  // namespace zv
