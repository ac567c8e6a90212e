/*
 * Checks the smart-pick photo store against a real test database. Rows are seeded through the
 * fixture's addImage, which can plant column values directly, then changed through the
 * repository's futures and read back. Tests wait on each future with settle or awaitResult before
 * the next step, because later checks depend on earlier writes. The long analysis test is one
 * sequence on two photos, so moving a step changes what the following expectations see.
 */
#include "data/smart_pick/sp_image_repository.h"

#include <gtest/gtest.h>

#include "database/sp_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class SpImages : public testing_support::SpDbFixture {
 protected:
  // Keeps the part after the last slash, so "/photos/IMG_2.jpg" compares as "IMG_2.jpg".
  QStringList namesOf(const QList<SpImage>& list) {
    QStringList out;
    for (const SpImage& i : list) out << i.path.section('/', -1);
    return out;
  }
  // Reads the photo afresh through its project's list, so a check sees what was stored. An id that
  // isn't listed records a failure and yields a default SpImage, and the test carries on from
  // there.
  SpImage imageAt(qint64 projectId, qint64 imageId) {
    for (const SpImage& i : awaitResult(images->getProjectImagesPickOrder(projectId))) {
      if (i.id == imageId) return i;
    }
    ADD_FAILURE() << "no photo " << imageId;
    return {};
  }
};

TEST_F(SpImages, ListsInNaturalNameOrderOrInPickOrder) {
  const qint64 p = addProject();
  // Insert order, plain text order and natural order all differ here: text order would put img_10
  // before IMG_2 if case were ignored, while natural order compares 2 with 10 as numbers.
  addImage(p, "IMG_2.jpg");
  addImage(p, "img_10.jpg");
  addImage(p, "IMG_1.jpg");
  addImage(p, "gone.jpg", {{"is_deleted", 1}});
  addImage(addProject("other"), "IMG_0.jpg");
  EXPECT_EQ(namesOf(awaitResult(images->getProjectImages(p))), QStringList({"IMG_1.jpg", "IMG_2.jpg", "img_10.jpg"}));
  EXPECT_EQ(namesOf(awaitResult(images->getProjectImagesPickOrder(p))),
            QStringList({"IMG_2.jpg", "img_10.jpg", "IMG_1.jpg"}));
}

TEST_F(SpImages, BatchInsertSharesOneTimeAndCoversAreTheTwoOldest) {
  const qint64 p = addProject();
  const qint64 empty = addProject("empty");
  // The two batch rows get the current time, far later than the hand-set 5 and 2 below, so they
  // can't be among the oldest.
  settle(images->batchInsertImages({{"/a/late1.jpg", 10, std::nullopt, std::nullopt}, {"/a/late2.jpg", 11, 4, 3}}, p));
  addImage(p, "old_b.jpg", {{"created_at", 5}});
  addImage(p, "old_a.jpg", {{"created_at", 5}});
  addImage(p, "older.jpg", {{"created_at", 2}, {"is_deleted", 1}});
  const QList<QVariantMap> batch = rows("SELECT * FROM sp_images WHERE path LIKE '/a/%' ORDER BY id");
  ASSERT_EQ(batch.size(), 2);
  EXPECT_EQ(batch[0].value("created_at"), batch[1].value("created_at"));
  EXPECT_TRUE(batch[0].value("width").isNull());
  EXPECT_EQ(batch[1].value("width").toInt(), 4);
  EXPECT_EQ(batch[0].value("file_size").toInt(), 10);

  const QHash<qint64, QStringList> covers = awaitResult(images->getCoverPathsForProjects({p, empty}));
  // Both covers share created_at 5, and the one inserted first leads. The still older photo at 2
  // is deleted and doesn't count.
  EXPECT_EQ(covers.value(p), QStringList({"/photos/old_b.jpg", "/photos/old_a.jpg"}));
  EXPECT_FALSE(covers.contains(empty));
  EXPECT_TRUE(awaitResult(images->getCoverPathsForProjects({})).isEmpty());
  // Three live photos lack a size: late1, old_b and old_a. late2 came with 4 x 3 and the deleted
  // one is left out; giving late1 a size brings the count to 2.
  EXPECT_EQ(awaitResult(images->getImagesWithoutDimensions(p)).size(), 3);
  settle(images->updateImageDimensions(batch[0].value("id").toLongLong(), 6, 4));
  EXPECT_EQ(awaitResult(images->getImagesWithoutDimensions(p)).size(), 2);
}

TEST_F(SpImages, AnalysisWritesAndManualMarks) {
  const qint64 p = addProject();
  const qint64 a = addImage(p, "a.jpg", {{"ai_duplicate", 1}, {"m_duplicate", 1}});
  const qint64 b = addImage(p, "b.jpg", {{"ai_blur", 1}});
  settle(images->setAnalysisState(a));
  EXPECT_EQ(imageAt(p, a).analysisState, SpImageAnalysisState::analyzing);
  settle(images->updateImageAiAnalysis(a, true, false, true, false));
  SpImage ia = imageAt(p, a);
  // The new result replaces the old AI marks, including the ai_duplicate seeded as 1, while the
  // manual duplicate mark stays.
  EXPECT_TRUE(ia.aiClosedEye && ia.aiOverexposure && !ia.aiBlur && !ia.aiDuplicate);
  EXPECT_TRUE(ia.mDuplicate);
  EXPECT_EQ(ia.analysisState, SpImageAnalysisState::done);

  settle(images->markAnalysisFailed(b));
  const SpImage ib = imageAt(p, b);
  EXPECT_EQ(ib.analysisState, SpImageAnalysisState::failed);
  EXPECT_FALSE(ib.aiBlur);
  // A failed photo has no marks left, yet it is neither normal nor picked by an export of normal
  // photos.
  EXPECT_FALSE(ib.isNormal());
  EXPECT_FALSE(SpImageExportMarks::matchesExportSelection(ib, {SpExportMarkKind::normal}));

  settle(images->setAiDuplicateFlags({{a, true}, {b, false}}));
  EXPECT_TRUE(imageAt(p, a).aiDuplicate);

  // Setting a manual mark keeps the AI one; clearing it clears both.
  exec("UPDATE sp_images SET ai_blur = 1 WHERE id = ?", {a});
  settle(images->applyIssueMarkFromMenu(a, SpPhotoFilterKind::blur, true));
  ia = imageAt(p, a);
  EXPECT_TRUE(ia.mBlur && ia.aiBlur);
  settle(images->applyIssueMarkFromMenu(a, SpPhotoFilterKind::blur, false));
  ia = imageAt(p, a);
  EXPECT_FALSE(ia.mBlur || ia.aiBlur);
  EXPECT_TRUE(ia.aiClosedEye);
  settle(images->applyIssueMarkFromMenu(a, SpPhotoFilterKind::all, false));
  // The kind "all" names no single mark, so clearing with it leaves the closed-eye mark set.
  EXPECT_TRUE(imageAt(p, a).aiClosedEye);

  settle(images->resetAiAndAnalysisForProject(p));
  ia = imageAt(p, a);
  EXPECT_FALSE(ia.aiClosedEye || ia.aiDuplicate);
  EXPECT_TRUE(ia.mDuplicate);
  EXPECT_EQ(ia.analysisState, SpImageAnalysisState::idle);
  settle(images->resetAllIssueMarksAndAnalysisForProject(p));
  EXPECT_TRUE(imageAt(p, a).isNormal());

  // A stored state outside the known range reads as done, not as failed.
  exec("UPDATE sp_images SET analysis_state = 9 WHERE id = ?", {a});
  EXPECT_EQ(imageAt(p, a).analysisState, SpImageAnalysisState::done);
}

}  // namespace
}  // namespace zv
