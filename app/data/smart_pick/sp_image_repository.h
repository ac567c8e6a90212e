#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "data/smart_pick/smart_pick_records.h"

namespace zv {

class AppDatabase;

// One photo to insert: its file as found on import.
struct SpImageInsert {
  QString path;
  std::optional<qint64> fileSize, width, height;
};

// The photo rows of smart-pick projects. Rows with is_deleted set are
// never read or written. Database errors, and a row that does not convert,
// fail the future unchanged.
class SpImageRepository {
 public:
  explicit SpImageRepository(AppDatabase& db);
  SpImageRepository();  // the process-wide database

  // By file name: natural order of the base names (IMG_1, IMG_2, img_10).
  QFuture<QList<SpImage>> getProjectImages(qint64 projectId);
  // By id, the order an analysis run takes them.
  QFuture<QList<SpImage>> getProjectImagesPickOrder(qint64 projectId);
  QFuture<QList<SpImage>> getImagesWithoutDimensions(qint64 projectId);
  // Up to two paths per project, oldest import first and lower id first
  // within one import; projects without photos have no entry. One query.
  QFuture<QHash<qint64, QStringList>> getCoverPathsForProjects(QList<qint64> projectIds);
  // One transaction, one created_at for the whole batch, no marks.
  QFuture<void> batchInsertImages(QList<SpImageInsert> rows, qint64 projectId);
  QFuture<void> updateImageDimensions(qint64 imageId, qint64 width, qint64 height);

  // Analysis writes: analyzing; the four AI flags with the duplicate flag
  // cleared and done; or, after an error, no AI mark and failed.
  QFuture<void> setAnalysisState(qint64 imageId);
  QFuture<void> updateImageAiAnalysis(qint64 imageId, bool closedEye, bool blur, bool overexposure,
                                      bool underexposure);
  QFuture<void> markAnalysisFailed(qint64 imageId);
  // ai_duplicate of each photo, written in list order in one transaction.
  QFuture<void> setAiDuplicateFlags(QList<std::pair<qint64, bool>> flags);

  // Clears the five AI marks (or all ten marks) and the analysis state.
  QFuture<void> resetAiAndAnalysisForProject(qint64 projectId);
  QFuture<void> resetAllIssueMarksAndAnalysisForProject(qint64 projectId);
  // Sets or clears the manual mark of `kind`; clearing it clears the AI
  // mark of the kind as well. `all` changes nothing.
  QFuture<void> applyIssueMarkFromMenu(qint64 imageId, SpPhotoFilterKind kind, bool value);

 private:
  AppDatabase& db_;
};

}  // namespace zv
