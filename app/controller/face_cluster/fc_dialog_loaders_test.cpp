/*
 * Runs the two dialog loaders against a fixture database and checks order, selection and
 * filtering. The first test compares a load without a view with one that follows an open,
 * re-sorted view; the second uses an unclustered project and then hand-built lists.
 */
#include "controller/face_cluster/fc_clustered_controller.h"
#include "controller/face_cluster/fc_dialog_loaders.h"
#include "database/fc_db_fixture.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

class DialogLoadersTest : public testing::FcDbFixture {
 protected:
  QList<qint64> ids(const QList<ClusterModel>& persons) {
    QList<qint64> out;
    for (const ClusterModel& c : persons) out << c.id;
    return out;
  }
};

// The suspected person has the highest count, 9, so it would head the list if it were not left
// out.
TEST_F(DialogLoadersTest, PersonSelectorListsConfirmedPersonsAndKeepsTheEarlierChoice) {
  const qint64 project = addProject();
  const qint64 few = addCluster(project, QStringLiteral("甲"), false, 1);
  const qint64 many = addCluster(project, QStringLiteral("乙"), false, 7);
  addCluster(project, QStringLiteral("疑似"), true, 9);

  // No view open: by photo count, suspected left out, everyone chosen.
  PersonSelectorLoad fresh = awaitResult(loadPersonSelector(project, {}, nullptr, &db()));
  EXPECT_EQ(ids(fresh.persons), (QList<qint64>{many, few}));
  EXPECT_EQ(fresh.selected, (QList<qint64>{many, few}));
  // An earlier choice stays exactly as it was.
  PersonSelectorLoad kept = awaitResult(loadPersonSelector(project, {few}, nullptr, &db()));
  EXPECT_EQ(kept.selected, QList<qint64>{few});

  // The open view's order wins.
  FcClusteredController view(Project{project}, &db());
  view.onInit();
  ASSERT_TRUE(awaitFuture(view.reload()));
  // Ascending puts the count 1 before 7, the reverse of the loader's own sort, so the expected
  // order can come only from the view.
  view.setSort(ClusterSortType::imageCount, ClusterSortOrder::ascending);
  PersonSelectorLoad shown = awaitResult(loadPersonSelector(project, {}, &view, &db()));
  EXPECT_EQ(ids(shown.persons), (QList<qint64>{few, many}));
  view.onClose();
}

TEST_F(DialogLoadersTest, TargetListsOfAnUnclusteredProjectHaveNoMatches) {
  const qint64 project = addProject();
  TargetPersonLists lists = awaitResult(loadTargetPersonLists(project, false, &db()));
  EXPECT_TRUE(lists.matched.isEmpty());
  EXPECT_TRUE(lists.unmatched.isEmpty());
  TargetPersonModel a, b, c;
  a.id = 1, b.id = 2, c.id = 3;
  // Built by hand, so the filter check needs no clustered project in the database.
  lists = TargetPersonLists{{a, b, c}, {a}, {b, c}};
  struct Case {
    int filter;
    QList<qint64> shown;
  };
  // Filter 5 stands for an index beyond the known ones and gives the unmatched list, as 2 does.
  for (const Case& k : {Case{0, {1, 2, 3}}, Case{1, {1}}, Case{2, {2, 3}}, Case{5, {2, 3}}}) {
    QList<qint64> got;
    for (const TargetPersonModel& m : displayedTargetPersons(lists, k.filter)) got << m.id;
    EXPECT_EQ(got, k.shown) << k.filter;
  }
}

}  // namespace
}  // namespace zv::fc
