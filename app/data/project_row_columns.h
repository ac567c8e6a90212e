// The columns a tool's projects table starts with: id, name, path,
// created_at, updated_at, image_count and current_selected_image_id. A
// tool's project record derives from it with the types its table keeps the
// count and the selection in, and reads, writes and changes its own columns
// after these.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "data/face_cluster/fc_row_reader.h"

namespace zv {

// What copyWith changes of those columns (id, createdAt and imageCount are
// always carried over). A tool with columns of its own keeps a Changes of
// its own that holds these as `row` beside its own fields.
template <class SelectedId>
struct ProjectRowChanges {
  std::optional<QString> name;
  std::optional<QString> path;
  std::optional<qint64> updatedAt;
  std::optional<SelectedId> currentSelectedImageId;
};

template <class Count, class SelectedId>
struct ProjectRowColumns {
  qint64 id = 0;
  QString name;
  QString path;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  Count imageCount = 0;
  SelectedId currentSelectedImageId = 0;

  using RowChanges = ProjectRowChanges<SelectedId>;

  bool operator==(const ProjectRowColumns&) const = default;

  // The name, path, update time and selection that [changes] carry.
  void applyColumnChanges(const RowChanges& changes) {
    if (changes.name) name = *changes.name;
    if (changes.path) path = *changes.path;
    if (changes.updatedAt) updatedAt = *changes.updatedAt;
    if (changes.currentSelectedImageId) currentSelectedImageId = *changes.currentSelectedImageId;
  }

 protected:
  // Throws StateError for a required column that is missing, null or of
  // another type; the count and the selection may be missing (0).
  void readColumns(const QVariantMap& row) {
    id = fc::requireInt(row, "id");
    name = fc::requireText(row, "name");
    path = fc::requireText(row, "path");
    createdAt = fc::requireInt(row, "created_at");
    updatedAt = fc::requireInt(row, "updated_at");
    imageCount = Count(fc::optInt(row, "image_count").value_or(0));
    currentSelectedImageId = SelectedId(fc::optInt(row, "current_selected_image_id").value_or(0));
  }
  QVariantMap columnsMap() const {
    return {{"id", id},
            {"name", name},
            {"path", path},
            {"created_at", createdAt},
            {"updated_at", updatedAt},
            {"image_count", imageCount},
            {"current_selected_image_id", currentSelectedImageId}};
  }
};

// [p] with the columns every tool's projects share changed as [changes]
// say: what code written for any tool's project changes.
template <class Project>
Project withRowChanges(Project p, const typename Project::RowChanges& changes) {
  p.applyColumnChanges(changes);
  return p;
}

}  // namespace zv
