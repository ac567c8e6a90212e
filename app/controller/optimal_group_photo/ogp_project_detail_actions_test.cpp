/*
 * Drives the detail controller through its public calls, with photos, faces and replacements put
 * straight into a test database. After each action the tests compare three places that have to
 * agree: the controller's own state, the stored rows and what the fixture recorded, such as
 * notices, bus events and regenerated photo ids. Futures are awaited before the checks, since the
 * writes run asynchronously. Selection, deletion and rating come first, then tool choice, brush
 * limits and the order of clone strokes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_detail_fixture.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/app_paths.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

class OgpDetailActionsTest : public testing::OgpDetailFixture {
 protected:
  // Names the photos IMG_0.jpg, IMG_1.jpg and so on, and returns their ids in the order they were
  // added.
  QList<qint64> addPhotos(int n) {
    QList<qint64> ids;
    for (int i = 0; i < n; ++i) ids << addPhoto(QStringLiteral("IMG_%1.jpg").arg(i));
    return ids;
  }
  // The face to be covered comes first, the face it takes its pixels from second; swapping them
  // turns the donor tests round.
  void replace(qint64 target, qint64 source) {
    sql([&](SqliteConnection& c) {
      OgpUpsertArgs a;
      a.projectId = project_.id;
      a.targetFaceId = target;
      a.sourceFaceId = source;
      OgpReplacementRepository::upsert(c, a);
    });
  }
};

// The steps build on each other: each begins with the selection the previous one left, so they
// cannot be reordered or run singly.
TEST_F(OgpDetailActionsTest, TapsMoveTheSelectionAsTheKeysSay) {
  addPhotos(6);
  auto c = openDetail();
  // Sizes known beforehand: a first visit reports the size it learns.
  for (const OgpImageModel& image : c->images()) awaitResult(c->ensureWorkBaseLogical(image));
  QSignalSpy changes(c.get(), &OgpProjectDetailController::changed);
  using K = OgpThumbTapKind;
  struct Step {
    const char* name;
    int index;
    K kind;
    int current;
    QSet<int> others;
  };
  // For instance, toggling the current photo 1 while {0, 2, 4} are selected hands the current
  // place to 0, the smallest, and leaves {2, 4}. A plain tap on a selected photo swaps roles
  // instead: from 2 with {0, 1}, tapping 1 gives 1 with {0, 2}.
  const Step steps[] = {
      {"plain to 2", 2, K::plain, 2, {}},
      {"range 2 to 5", 5, K::range, 2, {3, 4, 5}},
      {"range 2 to 0 replaces it", 0, K::range, 2, {0, 1}},
      {"plain on a selected one keeps the selection", 1, K::plain, 1, {0, 2}},
      {"toggle 4 in", 4, K::toggle, 1, {0, 2, 4}},
      {"toggle on the current takes the smallest", 1, K::toggle, 0, {2, 4}},
      {"plain on the current keeps all", 0, K::plain, 0, {2, 4}},
      {"plain outside clears", 3, K::plain, 3, {}},
      {"toggle on the current alone changes nothing", 3, K::toggle, 3, {}},
      {"outside the list is ignored", 9, K::plain, 3, {}},
  };
  // A new current photo also starts its warm-ups, whose own notices may come
  // at any time; what is checked is that each tap inside the list notifies
  // and the one outside does not.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int before = int(changes.count());
    c->handleThumbTap(s.index, s.kind);
    EXPECT_EQ(c->selectedIndex(), s.current);
    EXPECT_EQ(c->multiSelectedIndices(), s.others);
    if (s.index < c->images().size()) {
      EXPECT_GT(changes.count(), before) << "every tap inside the list notifies";
    } else {
      EXPECT_EQ(changes.count(), before) << "a tap outside the list changes nothing";
    }
  }

  // The keys are asked at the tap.
  modifiers_ = Qt::ControlModifier;
  // The table left photo 3 current with nothing else selected, so a toggle on 5 adds just that
  // one.
  c->handleThumbTap(5);
  EXPECT_EQ(c->multiSelectedIndices(), QSet<int>{5});
  EXPECT_FALSE(c->thumbTapWouldChangePreview(1)) << "a toggle elsewhere keeps the preview";
  // Photo 3 is current and 5 is selected: toggling 3 off would bring 5 to the preview.
  EXPECT_TRUE(c->thumbTapWouldChangePreview(3));
  modifiers_ = Qt::ShiftModifier;
  // With Shift held a tap makes a range, which keeps the current photo.
  EXPECT_FALSE(c->thumbTapWouldChangePreview(0));
  modifiers_ = Qt::NoModifier;
  EXPECT_TRUE(c->thumbTapWouldChangePreview(0));
  EXPECT_FALSE(c->thumbTapWouldChangePreview(3));
}

TEST_F(OgpDetailActionsTest, ATapThatChangesThePhotoDropsTheFramedRegionForGood) {
  addPhotos(3);
  auto c = openDetail();
  c->handleThumbTap(0, OgpThumbTapKind::plain);
  c->setAiInpaintSelection(QRectF(10, 10, 100, 80));
  ASSERT_TRUE(c->aiInpaintSelectionForCurrentImage().has_value());
  c->handleThumbTap(2, OgpThumbTapKind::toggle);  // the preview stays on photo 0
  EXPECT_TRUE(c->aiInpaintSelectionForCurrentImage().has_value());
  // Leaving and returning is the point: a region merely hidden while photo 1 is shown would
  // reappear on photo 0.
  c->handleThumbTap(1, OgpThumbTapKind::plain);
  c->handleThumbTap(0, OgpThumbTapKind::plain);
  EXPECT_FALSE(c->aiInpaintSelectionForCurrentImage().has_value()) << "back on photo 0, the region is gone";
}

TEST_F(OgpDetailActionsTest, DeletingFromAThumbnailTakesTheSelectionInTheOrderItGrew) {
  const QList<qint64> ids = addPhotos(5);
  auto c = openDetail();
  c->handleThumbTap(2, OgpThumbTapKind::plain);
  c->handleThumbTap(4, OgpThumbTapKind::toggle);
  c->handleThumbTap(0, OgpThumbTapKind::toggle);
  const QList<qint64> shown{c->images()[2].id, c->images()[4].id, c->images()[0].id};
  // Asked from photo 0 or photo 2, the answer is the same list with the current photo in front.
  // Sorted positions would give 0, 2, 4 instead of 2, 4, 0.
  EXPECT_EQ(c->imageIdsToDeleteForItem(0), shown);
  EXPECT_EQ(c->imageIdsToDeleteForItem(2), shown);
  // Photo 3 is outside the selection and goes alone, whatever else is selected.
  EXPECT_EQ(c->imageIdsToDeleteForItem(3), QList<qint64>{c->images()[3].id});
  EXPECT_TRUE(c->imageIdsToDeleteForItem(7).isEmpty());
}

TEST_F(OgpDetailActionsTest, RatingsAreClampedToNoneToFiveStars) {
  const qint64 id = addPhoto();
  auto c = openDetail();
  // One value above the range, one below and one inside it; the row and the model in memory must
  // both hold the clamped number.
  for (const auto& [asked, stored] : {std::pair{8, 5}, std::pair{-2, 0}, std::pair{3, 3}}) {
    ASSERT_TRUE(awaitFuture(c->setImageStarRating(id, asked)));
    EXPECT_EQ(value(QStringLiteral("SELECT star_rating FROM ogp_images WHERE id = ?"), {id}).toInt(), stored);
    EXPECT_EQ(c->images()[0].starRating, stored);
  }
}

// Three files cover the cases: a developed JPEG in the cache folder with a source, a photo with no
// source, and a row with a source whose file lies outside the cache folder. Just the first may
// leave the disk.
TEST_F(OgpDetailActionsTest, DeletingPhotosRemovesOnlyTheWorkingJpegsOfTheCacheFolder) {
  const QString cache = AppPaths::ipProjectCacheDir(project_.path);
  ASSERT_TRUE(QDir().mkpath(cache));
  auto touch = [](const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
    return path;
  };
  // The name comes from the same helper that names working JPEGs, so it has the form the deletion
  // looks for.
  const QString developed = touch(ogpRawWorkingJpegPath(project_.path, QStringLiteral("/shots/IMG_0001.CR2")));
  const QString own = touch(project_.path + QStringLiteral("/IMG_own.jpg"));
  const QString misfiled = touch(project_.path + QStringLiteral("/IMG_elsewhere.jpg"));
  const qint64 raw = addImage(project_.id, developed);
  const qint64 direct = addImage(project_.id, own);
  const qint64 odd = addImage(project_.id, misfiled);
  // The photo added directly keeps an empty source, which is what marks its file as the user's
  // own.
  exec(QStringLiteral("UPDATE ogp_images SET source_path = '/shots/IMG_0001.CR2' WHERE id IN (?, ?)"), {raw, odd});
  // Makes the first photo primary, so that its deletion also has to clear the project's reference.
  exec(QStringLiteral("UPDATE ogp_projects SET primary_image_id = ? WHERE id = ?"), {raw, project_.id});
  auto c = openDetail();

  ASSERT_TRUE(awaitFuture(c->deleteImageIds({raw, direct, odd})));
  EXPECT_FALSE(QFile::exists(developed));
  EXPECT_TRUE(QFile::exists(own)) << "the photographer's file";
  EXPECT_TRUE(QFile::exists(misfiled)) << "a row with a source is not trusted outside the cache folder";
  // Photos are marked as deleted and their rows stay in the table, hence a count of 3 rather than
  // 0.
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_images WHERE is_deleted = 1")).toInt(), 3);
  EXPECT_TRUE(value(QStringLiteral("SELECT primary_image_id FROM ogp_projects")).isNull());
  EXPECT_EQ(events_, QStringList{QStringLiteral("ogp_images_deleted")});
  ASSERT_TRUE(awaitFuture(c->whenIdle()));
}

TEST_F(OgpDetailActionsTest, DeletingADonorPhotoDropsItsReplacementsAndRecomposesTheirPhotos) {
  const QList<qint64> ids = addPhotos(3);
  const qint64 cluster = addCluster(project_.id);
  // Three replacements cross the photos: A takes from B, C takes from a second face on B, and that
  // second face takes from A. Deleting B removes the first two, whose donors are on it. The third
  // has its donor on A, so its row remains and is not counted in the notice.
  const qint64 onA = addKeyPointFace(ids[0], cluster), onB = addKeyPointFace(ids[1], cluster);
  const qint64 onC = addKeyPointFace(ids[2], cluster), alsoOnB = addKeyPointFace(ids[1], cluster, 400, 400);
  replace(onA, onB);
  replace(onC, alsoOnB);
  replace(alsoOnB, onA);  // a target on the photo that goes
  auto c = openDetail();
  c->onInit();  // listens for its own deletions and reloads

  ASSERT_TRUE(awaitFuture(c->deleteImageIds({ids[1]})));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements r JOIN ogp_faces s ON "
                                 "r.source_face_id = s.id WHERE s.image_id = ?"),
                  {ids[1]})
                .toInt(),
            0);
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(), 1);
  // Compared as sets, because the photos to recompose are gathered in a QSet and come in no fixed
  // order.
  EXPECT_EQ(QSet<qint64>(regenerated_.cbegin(), regenerated_.cend()), (QSet<qint64>{ids[0], ids[2]}));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::warning);
  EXPECT_EQ(notices_[0].text, QStringLiteral("已移除 2 处使用被删照片人脸的替换"));
  // The deletion event starts a reload that the awaited future does not cover; the list has shrunk
  // to two photos once the controller is idle.
  ASSERT_TRUE(awaitFuture(c->whenIdle()));
  EXPECT_EQ(c->images().size(), 2);
  EXPECT_FALSE(c->imageIdsWithReplacements().contains(ids[0]));
}

TEST_F(OgpDetailActionsTest, DeletingADonorFaceRecomposesEveryPhotoThatUsedIt) {
  const QList<qint64> ids = addPhotos(3);
  const qint64 cluster = addCluster(project_.id);
  const qint64 donor = addKeyPointFace(ids[0], cluster);
  const qint64 onB = addKeyPointFace(ids[1], cluster), onC = addKeyPointFace(ids[2], cluster);
  replace(onB, donor);
  replace(onC, donor);
  auto c = openDetail();
  // The face is fetched through the controller, so that deleteFace gets a complete model with its
  // photo and position rather than a bare id.
  OgpFaceModel face;
  for (const OgpFaceModel& f : awaitResult(c->facesOnImage(ids[0])))
    if (f.id == donor) face = f;
  EXPECT_EQ(awaitResult(c->countFaceUsedAsDonorOnOtherImages(face)), 2);

  ASSERT_TRUE(awaitFuture(c->deleteFace(face)));
  EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM ogp_face_replacements")).toInt(), 0);
  // Photo 0 held the donor but had no replacement of its own, so it is not recomposed.
  EXPECT_EQ(QSet<qint64>(regenerated_.cbegin(), regenerated_.cend()), (QSet<qint64>{ids[1], ids[2]}));
  EXPECT_EQ(notices_.last().text, QStringLiteral("已删除人脸"));
  EXPECT_EQ(events_, (QStringList{QStringLiteral("ogp_project_updated"), QStringLiteral("ogp_project_cover_updated")}));
  // The loading overlay must be given back once, not once for each recomposed photo.
  EXPECT_EQ(released_, 1);
  // Deleting a face must not leave rows that still refer to it.
  EXPECT_EQ(foreignKeyViolations(), 0);
}

TEST_F(OgpDetailActionsTest, ToolChoiceSoftensTheBrushAndLeavingTheEraserDropsEveryRegion) {
  const QList<qint64> ids = addPhotos(2);
  auto c = openDetail();
  // Both values lie above the limits of 0.6 and 0.85, so choosing the eraser has to soften them.
  c->setBrushHardness(0.8);
  c->setBrushOpacity(0.9);
  c->setRetouchTool(OgpRetouchTool::eraser);
  EXPECT_DOUBLE_EQ(c->brushHardness(), 0.25);
  EXPECT_DOUBLE_EQ(c->brushOpacity(), 0.55);
  c->addEraserProtectionRegion(OgpEraserProtectionShape::rect, QRectF(1, 1, 5, 5));
  c->handleThumbTap(1, OgpThumbTapKind::plain);
  c->addEraserProtectionRegion(OgpEraserProtectionShape::ellipse, QRectF(2, 2, 5, 5));
  // The region on photo 0 took id 1, so the first one on photo 1 gets 2.
  EXPECT_EQ(c->eraserProtectionRegionsFor(c->images()[1].id)[0].id, 2) << "ids grow across photos";
  c->setRetouchTool(OgpRetouchTool::blur);
  // Photo 0 is not on show when the tool changes, yet its region has to go as well.
  EXPECT_TRUE(c->eraserProtectionRegionsFor(c->images()[0].id).isEmpty());
  EXPECT_TRUE(c->eraserProtectionRegionsFor(c->images()[1].id).isEmpty());

  c->setRetouchTool(OgpRetouchTool::select);
  // Hardness sits on the limit while opacity is above its own: the comparison is strict and needs
  // both.
  c->setBrushHardness(0.6);
  c->setBrushOpacity(0.9);
  c->setRetouchTool(OgpRetouchTool::eraser);
  EXPECT_DOUBLE_EQ(c->brushHardness(), 0.6) << "at exactly 0.6 nothing changes";

  QSignalSpy changes(c.get(), &OgpProjectDetailController::changed);
  c->setRetouchTool(OgpRetouchTool::aiInpaint);
  // AI inpainting is still switched off, so the eraser stays and no signal goes out.
  EXPECT_EQ(c->retouchTool(), OgpRetouchTool::eraser);
  EXPECT_EQ(changes.count(), 0);
  aiInpaintEnabled_ = true;
  c->setRetouchTool(OgpRetouchTool::aiInpaint);
  EXPECT_EQ(c->retouchTool(), OgpRetouchTool::aiInpaint);

  // An opacity of zero would paint nothing visible; the setter stops at 0.05.
  c->setBrushOpacity(0);
  EXPECT_DOUBLE_EQ(c->brushOpacity(), 0.05);
}

TEST_F(OgpDetailActionsTest, BrushRadiusFollowsThePreviewShortSide) {
  addPhoto();
  auto c = openDetail(1000, 1500);
  // Until the warm-up has measured the photo, the radius would be worked out from a substitute
  // size.
  ASSERT_TRUE(awaitFuture(c->previewWarmup()));
  const OgpImageModel image = c->images()[0];
  // The short side is 1000, so a relative radius of 0.015 gives 15 px, and two more give 17 px or
  // 0.017. A hundred steps up stop at 120, a hundred down at 2.
  EXPECT_DOUBLE_EQ(c->cloneStampBrushRadiusFor(image), 15);
  c->adjustCloneStampBrushRadiusPx(2);
  EXPECT_DOUBLE_EQ(c->cloneStampBrushRadiusFor(image), 17);
  EXPECT_NEAR(c->cloneStampBrushRadiusRel(), 0.017, 1e-12);
  for (int i = 0; i < 100; ++i) c->adjustCloneStampBrushRadiusPx(2);
  EXPECT_NEAR(c->cloneStampBrushRadiusFor(image), 120, 1e-9) << "0.12 of the short side";
  for (int i = 0; i < 100; ++i) c->adjustCloneStampBrushRadiusPx(-2);
  EXPECT_DOUBLE_EQ(c->cloneStampBrushRadiusFor(image), 2);
}

TEST_F(OgpDetailActionsTest, ACommittedStrokeTakesThePhotosNextSequenceAndCanBeUndone) {
  const qint64 id = addPhoto();
  const qint64 face = addKeyPointFace(id);
  sql([&](SqliteConnection& c) {
    OgpUpsertArgs a;
    a.projectId = project_.id;
    a.targetFaceId = face;
    a.sourceFaceId = face;
    // The replacement holds place 7 in the photo's sequence, which it shares with the strokes; the
    // next stroke therefore has to take 8, not 1.
    a.blendSeq = 7;
    OgpReplacementRepository::upsert(c, a);
  });
  auto c = openDetail();
  OgpCloneStampStroke s;
  s.points = {10, 10, 20, 20};
  ASSERT_TRUE(awaitFuture(c->commitCloneStampStroke(s)));
  ASSERT_EQ(c->cloneStampStrokesFor(id).size(), 1);
  EXPECT_EQ(c->cloneStampStrokesFor(id)[0].commitSeq, 8);
  s.commitSeq = 3;  // a sequence handed in stays
  ASSERT_TRUE(awaitFuture(c->commitCloneStampStroke(s)));
  EXPECT_EQ(c->cloneStampStrokesFor(id)[1].commitSeq, 3);
  // Committing schedules a save without writing at once, so the strokes are still waiting here.
  EXPECT_TRUE(c->retouchStrokes().hasPendingSave(id));
  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(c->cloneStampStrokesFor(id).size(), 1);
}

}  // namespace
}  // namespace zv::ogp
