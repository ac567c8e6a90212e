/*
 * Runs buildPlan against photos and faces held in memory and checks which base photo, donors and
 * edit targets come out. The tests fill an AutoBestPlanBurst through addImage and addFace, then
 * call plan, which wires the burst's hashes into the callbacks the logic expects and waits for the
 * result. Progress and similar-face requests are logged into the same burst, and both logs keep
 * growing over repeated plan calls.
 */
#include <gtest/gtest.h>

#include <QFuture>

#include "future_wait.h"
#include "ogp_pose_faces.h"
#include "service/optimal_group_photo/ogp_auto_best_group_logic.h"

namespace zv::ogp {
namespace {

using testing_support::awaitResult;
using testing_support::ogpPoseFace;
using testing_support::OgpPoseFaceSpec;
using testing_support::ogpWithLandmarks106;

// A burst held in memory: faces per photo and, per person, the faces the
// repository would offer as donors.
struct AutoBestPlanBurst {
  QList<OgpImageModel> images;
  QHash<qint64, QList<OgpFaceModel>> faces;
  QHash<qint64, QList<OgpFaceModel>> byCluster;
  QList<QPair<double, QString>> progress;
  QList<qint64> similarAsked;

  // The returned reference points into images, so a later addImage can leave it dangling.
  OgpImageModel& addImage(qint64 id, qint64 w = 800, qint64 h = 600) {
    OgpImageModel m;
    m.id = id;
    m.width = w;
    m.height = h;
    images << m;
    faces[id];
    return images.last();
  }
  // Stamps the photo and person on its own copy before storing it, so both hashes hold the same
  // ids. They hold separate copies: changing a face in one later does not change the donor offered
  // from the other. A face without a person goes into faces alone, so sameCluster never offers it.
  void addFace(qint64 imageId, OgpFaceModel f, std::optional<qint64> cluster) {
    f.imageId = imageId;
    f.clusterId = cluster;
    faces[imageId] << f;
    if (cluster) byCluster[*cluster] << f;
  }

  std::optional<OgpAutoBestGroupPlan> plan(bool allowEdit, std::optional<qint64> manualBase = std::nullopt) {
    OgpAutoBestCandidateSource source;
    source.sameCluster = [this](qint64 cluster, qint64 excludeImageId, qint64) {
      QList<OgpFaceModel> out;
      for (const OgpFaceModel& f : byCluster.value(cluster)) {
        if (f.imageId != excludeImageId) out << f;
      }
      return QtFuture::makeReadyFuture(out);
    };
    // Offers no donor at all, so a face without a person stays unresolved here; the log shows that
    // it was asked about.
    source.similarFaces = [this](qint64, qint64, const OgpFaceModel& target) {
      similarAsked << target.id;
      return QtFuture::makeReadyFuture(QList<OgpFaceModel>{});
    };
    auto load = [this](qint64 id) { return QtFuture::makeReadyFuture(faces.value(id)); };
    auto onProgress = [this](double f, const QString& m) { progress.append({f, m}); };
    return awaitResult(OgpAutoBestGroupLogic::buildPlan(allowEdit, source, load, manualBase, onProgress, 1, images));
  }
};

OgpFaceModel planFace(qint64 id, bool closed = false, const OgpPoseFaceSpec& spec = {}) {
  OgpFaceModel f = ogpPoseFace(id, spec);
  f.hasClosedEye = closed;
  return f;
}

TEST(OgpAutoBestGroupLogic, BaseComesFromTheLargestPhotosWithFewestMarksThenScoreAreaAndId) {
  AutoBestPlanBurst b;
  b.addImage(1);
  b.addImage(2);
  b.addImage(3);
  // The loop index is the person, so person 0 has faces 100, 200 and 300. Photos 2 and 3 tie at
  // six faces, with two and one of them closed-eyed, so photo 3 wins on marks.
  for (int i = 0; i < 5; ++i) b.addFace(1, planFace(100 + i), i);
  for (int i = 0; i < 6; ++i) b.addFace(2, planFace(200 + i, i < 2), i);
  for (int i = 0; i < 6; ++i) b.addFace(3, planFace(300 + i, i == 0), i);
  auto plan = b.plan(false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->baseImage.id, 3);  // the 5-face photo is clean but too small a group
  EXPECT_EQ(plan->slotCount, 1);
  ASSERT_EQ(plan->replacements.size(), 1);
  EXPECT_EQ(plan->replacements[0].target.id, 300);
  EXPECT_EQ(plan->replacements[0].source.id, 100);  // the open-eyed one; 200 is closed

  // Equal marks and scores: the larger photo, then the smaller id.
  AutoBestPlanBurst tie;
  tie.addImage(7, 800, 600);
  tie.addImage(5, 800, 600);
  tie.addImage(6, 600, 400);
  for (qint64 img : {7, 5, 6}) tie.addFace(img, planFace(img * 10), std::nullopt);
  EXPECT_EQ(tie.plan(false)->baseImage.id, 5);
  // 801 x 600 is 480600 against 480000 for photo 5, so the area now decides before the id can.
  tie.images[0].width = 801;
  EXPECT_EQ(tie.plan(false)->baseImage.id, 7);
  EXPECT_EQ(tie.plan(false)->slotCount, 0);
  EXPECT_TRUE(tie.plan(true)->replacements.isEmpty());
  EXPECT_EQ(tie.plan(false, 6)->baseImage.id, 6);
}

TEST(OgpAutoBestGroupLogic, NoPlanWithoutImagesFacesOrAKnownManualBase) {
  AutoBestPlanBurst b;
  EXPECT_FALSE(b.plan(false));
  EXPECT_TRUE(b.progress.isEmpty());
  b.addImage(1);
  b.addImage(2);
  EXPECT_FALSE(b.plan(false));
  b.addFace(1, planFace(10), std::nullopt);
  EXPECT_FALSE(b.plan(false, 99));
  // Photo 2 has no faces itself; a face on some photo is enough for a manual base.
  EXPECT_TRUE(b.plan(false, 2));
}

TEST(OgpAutoBestGroupLogic, DonorsAreOpenEyedFrontalFacesAndTheRestAreEditedOrLeft) {
  AutoBestPlanBurst b;
  b.addImage(1);
  b.addImage(2);
  b.addImage(3);
  b.addImage(4);
  // Person 0: closed on the base; a closed, a slightly turned and a frontal candidate.
  b.addFace(1, planFace(10, true), 0);
  b.addFace(2, planFace(20, true), 0);
  b.addFace(3, planFace(30, false, {.t = 0.45}), 0);
  b.addFace(4, planFace(40, false), 0);
  // Person 1: closed on the base, only closed elsewhere; editable.
  b.addFace(1, ogpWithLandmarks106(planFace(11, true)), 1);
  b.addFace(2, planFace(21, true), 1);
  // Person 2: closed, one stored mouth corner missing and no dense points.
  OgpFaceModel noCorner = planFace(12, true);
  noCorner.rightMouthY = std::nullopt;
  b.addFace(1, noCorner, 2);
  b.addFace(2, planFace(22), 2);
  // No person: asks the similar-face query.
  b.addFace(1, planFace(13, true), std::nullopt);
  // Fills the other photos up to the base's four faces. Filler ids follow the current count, such
  // as 203 or 301 to 303, and fillers have no person, so they are not offered as donors.
  for (qint64 img : {2, 3, 4}) {
    while (b.faces[img].size() < 4) b.addFace(img, planFace(img * 100 + b.faces[img].size()), std::nullopt);
  }

  auto kept = b.plan(false, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->slotCount, 3);  // the face without a corner cannot be replaced, so it is no slot
  ASSERT_EQ(kept->replacements.size(), 1);
  EXPECT_EQ(kept->replacements[0].source.id, 40);
  EXPECT_TRUE(kept->expressionEditTargets.isEmpty());
  // Checked before the second plan call, because the log is not cleared between calls.
  EXPECT_EQ(b.similarAsked, QList<qint64>{13});

  auto edited = b.plan(true, 1);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->slotCount, 3);
  // Face 11 has dense landmarks and can be edited; face 13 has none, so it gets neither donor nor
  // edit yet still counts as a slot.
  ASSERT_EQ(edited->expressionEditTargets.size(), 1);
  EXPECT_EQ(edited->expressionEditTargets[0].id, 11);
}

TEST(OgpAutoBestGroupLogic, ProgressNeverFallsAndStepsThroughFourSlots) {
  AutoBestPlanBurst b;
  b.addImage(1);
  b.addImage(2);
  for (int i = 0; i < 4; ++i) b.addFace(1, planFace(10 + i, true), i);
  // The candidates are closed-eyed too, so no slot finds a donor and the search goes through all
  // four.
  for (int i = 0; i < 4; ++i) b.addFace(2, planFace(20 + i, true), i);
  ASSERT_TRUE(b.plan(false, 1));
  QList<double> donorSteps;
  double last = 0;
  for (const auto& [f, m] : b.progress) {
    EXPECT_GE(f, last) << m.toStdString();
    last = f;
    if (m.contains(QStringLiteral("查找无瑕疵人脸"))) donorSteps << f;
  }
  ASSERT_EQ(donorSteps.size(), 4);
  // The donor searches start at 0.26 and advance by 0.175, a quarter of 0.7, per slot.
  const double expected[] = {0.26, 0.435, 0.61, 0.785};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(donorSteps[i], expected[i], 1e-12);
  EXPECT_EQ(b.progress.first(), qMakePair(0.01, QStringLiteral("准备分析…")));
  EXPECT_EQ(b.progress[1].second, QStringLiteral("分析照片 1/2"));
  EXPECT_EQ(b.progress.last(), qMakePair(0.98, QStringLiteral("分析完成")));
  EXPECT_EQ(b.progress[4].second, QStringLiteral("检查底图人脸 1/4"));
  // Four donor steps plus nine other reports make 13, so an added or dropped report fails here.
  EXPECT_EQ(donorSteps.size() + 9, b.progress.size());
}

}  // namespace
}  // namespace zv::ogp
