#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/pick_photo/pp_project.h"

namespace zv {

class AppDatabase;
class SqliteConnection;

// The rows of pp_projects and each project's data folder
// `<data root>/pp_projects/pp_<id>` (its watermark image). Older projects
// may keep that folder under their name; names are not unique, so no
// folder another project row uses is ever removed. Every call runs on the
// database's worker; database errors fail the future unchanged.
class PpProjectRepository {
 public:
  explicit PpProjectRepository(AppDatabase& db);
  PpProjectRepository();  // the process-wide database

  QFuture<std::optional<PpProject>> getProject(qint64 id);
  // Newest first.
  QFuture<QList<PpProject>> getAllProjects();
  // A project over the photo folder `path` with the retouch preset
  // `presetId`; both link validities 1. Its data folder is the id-based one,
  // made afresh. The caller makes its settings afterwards.
  QFuture<qint64> createProject(QString name, QString path, std::optional<qint64> presetId);
  QFuture<void> renameProject(qint64 id, QString name);
  // Rows deleted (0 or 1). The photos, settings and packages go with the
  // row; then the id-based data folder and, unless another project row
  // keeps its files there, the name-based one.
  QFuture<int> deleteProject(qint64 id);

  // image_count and selected_count (status 1) from the photo rows.
  QFuture<void> updateProjectStats(qint64 projectId);
  // Stores the phase clamped to 0..3.
  QFuture<void> updatePickPhase(qint64 projectId, int phase);

  // Links: the token with its expiry (either may be none), its validity
  // (stored as 1 outside 0..5), and their reads.
  QFuture<void> setRemotePickToken(qint64 projectId, std::optional<QString> token, std::optional<qint64> expiresAtMs);
  QFuture<RemotePickTokenRow> getRemotePickTokenRow(qint64 projectId);
  QFuture<void> setRemotePickTokenValidity(qint64 projectId, int code);
  QFuture<int> getRemotePickTokenValidity(qint64 projectId);
  QFuture<void> setRemotePickTokenExpiresAt(qint64 projectId, std::optional<qint64> expiresAtMs);
  QFuture<void> setRemoteDeliveryToken(qint64 projectId, std::optional<QString> token,
                                       std::optional<qint64> expiresAtMs);
  QFuture<RemoteDeliveryTokenRow> getRemoteDeliveryTokenRow(qint64 projectId);
  QFuture<void> setRemoteDeliveryTokenValidity(qint64 projectId, int code);
  QFuture<int> getRemoteDeliveryTokenValidity(qint64 projectId);
  QFuture<void> setRemoteDeliveryTokenExpiresAt(qint64 projectId, std::optional<qint64> expiresAtMs);

  // Long edge of remote thumbnails in pixels: 1280 without a readable
  // value, always within 500..4000; written clamped.
  QFuture<int> getRemotePickThumbMaxEdge(qint64 projectId);
  QFuture<void> setRemotePickThumbMaxEdge(qint64 projectId, int edge);
  // The delivered folder; none for NULL or an empty text.
  QFuture<std::optional<QString>> getRemoteDeliveryRootPath(qint64 projectId);
  QFuture<void> setRemoteDeliveryRootPath(qint64 projectId, std::optional<QString> path);

  // The project of an open connection (other pick stores read it in their jobs).
  static std::optional<PpProject> readProject(SqliteConnection& c, qint64 id);

 private:
  AppDatabase& db_;
};

}  // namespace zv
