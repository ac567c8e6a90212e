// What the person selector and the target-person list load when they open.
#pragma once

#include "data/face_cluster/fc_records.h"
#include "data/face_cluster/target_person_repository.h"

#include <QFuture>
#include <QList>

namespace zv {
class AppDatabase;
}

namespace zv::fc {

class FcClusteredController;

struct PersonSelectorLoad {
  QList<ClusterModel> persons;
  // In insertion order: the ids chosen so far, or every loaded person when
  // nothing was chosen yet.
  QList<qint64> selected;
};

// The confirmed persons as the open clustered view of the project shows them
// ([openView], null when it is not open), else by photo count, most first.
// A failed load is logged ("❌ 加载人物列表失败: ") and gives no person.
QFuture<PersonSelectorLoad> loadPersonSelector(qint64 projectId, QList<qint64> selectedSoFar,
                                               const FcClusteredController* openView, AppDatabase* database = nullptr);

struct TargetPersonLists {
  QList<TargetPersonModel> all;
  QList<TargetPersonModel> matched;
  QList<TargetPersonModel> unmatched;
};

// All target persons (by matched photo count when the project is clustered,
// else by creation time), and for a clustered project the matched and
// unmatched ones.
QFuture<TargetPersonLists> loadTargetPersonLists(qint64 projectId, bool clustered, AppDatabase* database = nullptr);

// Filter 0: all, 1: matched, any other: unmatched.
QList<TargetPersonModel> displayedTargetPersons(const TargetPersonLists& lists, int filterIndex);

}  // namespace zv::fc
