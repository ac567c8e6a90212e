// The face-clustering screens with photos as cameras write them: 24
// megapixels, some stored sideways with an EXIF orientation, one missing and
// one damaged. Opening a person and clicking must not freeze the window, and
// every avatar must show the face where it really is.
#include "freeze_bounds.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "data/face_cluster/project_repository.h"
#include "database/fc_db_fixture.h"
#include "event_loop_gap.h"
#include "exif_jpeg.h"
#include "future_wait.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/component/face_cluster/person_selector_dialog.h"
#include "page/component/face_cluster/target_person_list_dialog.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/uncluster_view.h"
#include "page/face_cluster/view/fc_person_item.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "real_size_photo_files.h"
#include "service/photo_cache/decoded_photo_cache.h"
#include "widget_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTest>

#include <ctime>
#include <iostream>

namespace zv::fc {
namespace {

using testing_support::awaitCondition;
using testing_support::measureEventLoopGap;
using testing_support::saveScreenshot;

// Where the red pixels of a picture are, as shares of its side.
struct RedSpot {
  // Stays 0 when nothing red is found; box and centroid are then left at their defaults and mean
  // nothing.
  int pixels = 0;
  QRectF box;        // bounding box
  QPointF centroid;  // mean position
};

// Results are divided by the picture's width and height, so avatars of different pixel sizes can
// be held against the same expected numbers.
RedSpot redSpotOf(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  RedSpot spot;
  double sx = 0, sy = 0;
  // The bounds start inside out, so the first red pixel sets all four of them.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The disc's (230, 20, 20) passes with room for JPEG loss, while the grey (90, 96, 104)
      // fails on red. An edge pixel mixed half and half, about (160, 58, 62), is left out too, so
      // the spot measures slightly small.
      if (c.red() < 180 || c.green() > 90 || c.blue() > 90) continue;
      ++spot.pixels;
      sx += x;
      sy += y;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Without red pixels the mean below would divide by zero.
  if (spot.pixels == 0) return spot;
  const double w = image.width(), h = image.height();
  // Both bounds are inclusive, hence the + 1: red columns 10 to 19 of a picture 100 wide give a
  // width of 0.1.
  spot.box = QRectF(left / w, top / h, (right - left + 1) / w, (bottom - top + 1) / h);
  // The half moves from a pixel's index to its middle: a lone red pixel in column 0 of 10 has its
  // centroid at 0.05, not at 0.
  spot.centroid = QPointF((sx / spot.pixels + 0.5) / w, (sy / spot.pixels + 0.5) / h);
  return spot;
}

// The upright photo of the orientation case: 3000 x 4000 as shown, a red face
// disc of radius 300 at (1000, 2600), grey elsewhere; stored 4000 x 3000 with
// orientation 6, as a camera held upright writes it.
constexpr QSize kShown(3000, 4000);
// Off the middle on both axes, at shares of 1/3 and 0.65, so a skipped or wrong rotation moves the
// face instead of leaving it in place by symmetry.
constexpr QPointF kFaceCentre(1000, 2600);
constexpr double kFaceRadius = 300;

QByteArray sidewaysPortraitJpeg() {
  QImage upright(kShown, QImage::Format_RGB32);
  upright.fill(QColor(90, 96, 104));
  QPainter p(&upright);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 20, 20));
  p.drawEllipse(kFaceCentre, kFaceRadius, kFaceRadius);
  p.end();
  // A quarter turn anticlockwise puts the face centre at (2600, 2000) in the stored 4000 x 3000
  // picture. Orientation 6 tells a reader to turn it clockwise by the same angle, which restores
  // (1000, 2600). The angle and the tag must change together.
  const QImage stored = upright.transformed(QTransform().rotate(-90));
  return testing_support::jpegWithOrientation(stored, 6, 85);
}

// A 24-megapixel camera-like photo (6000 x 4000) with some detail, so that
// its decode costs what a real one does.
QByteArray fullSizeJpeg(int variant) {
  const QImage image = testing_support::paintRealSizePhoto([variant](QPainter& p, const QSize& size) {
    QLinearGradient sky(0, 0, size.width(), size.height());
    // The variant shifts the hue: 0 to 4 give 0, 47, 94, 141 and 188, so the pictures differ
    // visibly.
    sky.setColorAt(0, QColor::fromHsv((variant * 47) % 360, 90, 200));
    sky.setColorAt(1, QColor::fromHsv((variant * 47 + 120) % 360, 120, 90));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    // The seed depends on the variant alone, so each run paints the same dots.
    QRandomGenerator random(quint32(variant + 1));
    for (int i = 0; i < 3000; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255)));
      p.drawEllipse(QPointF(random.bounded(size.width()), random.bounded(size.height())), random.bounded(8, 90),
                    random.bounded(8, 90));
    }
    p.setBrush(QColor(0xE8, 0xC0, 0x9A));
    // Painted last so that no dot covers it. The tests register their 6000 x 4000 face with this
    // same rectangle, so the two must stay equal.
    p.drawEllipse(QRectF(2550, 1250, 900, 1100));
  });
  return testing_support::realSizeJpegBytes(image, 88);
}

// A failed open is recorded as a failure but returns from this helper only; the calling test
// carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Gives each test a database, a photo cache starting from zero and, on request, an open clustered
// view. The order of teardown matters, as the view works with the cache and decodes may still be
// running when a test ends.
class FullSizePhotos : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    FcDbFixture::SetUp();
    // A cache of the test's own: nothing decoded by an earlier test counts.
    cache_ = std::make_unique<DecodedPhotoCache>();
    // Only the pointer is handed over; the fixture keeps ownership and must withdraw it before the
    // cache goes.
    DecodedPhotoCache::setInstanceForTesting(cache_.get());
  }
  void TearDown() override {
    // The view goes first, so it asks for no more photos. Then the cache is withdrawn as the
    // shared instance, its running decodes are waited for, and only after that is it destroyed.
    view_.reset();
    DecodedPhotoCache::setInstanceForTesting(nullptr);
    cache_->waitForIdle();
    cache_.reset();
    FcDbFixture::TearDown();
  }

  qint64 addClusteredProject() {
    const qint64 project = addProject(QStringLiteral("全尺寸"), tempPath(QString()));
    // The flag is set directly, as no clustering runs here; the tests add the persons and faces
    // themselves.
    exec(QStringLiteral("UPDATE fc_projects SET is_clustered = 1 WHERE id = ?"), {project});
    return project;
  }
  qint64 addPerson(qint64 project, const QString& name) { return addCluster(project, name); }
  // A face with key points framed around [box].
  qint64 addFaceAt(qint64 image, std::optional<qint64> cluster, const QRectF& box) {
    // The key points are fixed shares of the box. For the 600-pixel box around (1000, 2600) the
    // eyes are at (880, 2540) and (1120, 2540), the nose at (1000, 2630) and the mouth corners at
    // (922, 2738) and (1078, 2738). The portrait test repeats these shares to work out the
    // expected crop, so change both together.
    const double cx = box.center().x(), cy = box.center().y(), w = box.width(), h = box.height();
    return sql([&](SqliteConnection& c) {
      return c.insert("fc_faces", {{"image_id", image},
                                   {"cluster_id", cluster ? QVariant(*cluster) : QVariant()},
                                   {"x", box.x()}, {"y", box.y()}, {"width", w}, {"height", h},
                                   {"confidence", 0.95}, {"feature", QByteArray(8, '\0')},
                                   {"left_eye_x", cx - 0.2 * w}, {"left_eye_y", cy - 0.1 * h},
                                   {"right_eye_x", cx + 0.2 * w}, {"right_eye_y", cy - 0.1 * h},
                                   {"nose_x", cx}, {"nose_y", cy + 0.05 * h},
                                   {"left_mouth_x", cx - 0.13 * w}, {"left_mouth_y", cy + 0.23 * h},
                                   {"right_mouth_x", cx + 0.13 * w}, {"right_mouth_y", cy + 0.23 * h}});
    });
  }
  // Counts and covers as a saved clustering leaves them.
  void finish(qint64 project) {
    // Call this after the last face is added, since the counts are settled from the rows present
    // at that moment.
    sql([project](SqliteConnection& c) {
      testing::settleClusteringCounts(c, project);
      return 0;
    });
  }
  // Reads the row afresh, so changes made by the calls before it are included. The result is
  // dereferenced unchecked: the project must exist.
  Project projectRow(qint64 id) {
    return *testing_support::awaitResult(ProjectRepository(db()).getProject(id));
  }
  FcClusteredView* openView(qint64 project) {
    // The fixture owns the view. A second call destroys the earlier one, and pointers to it or its
    // tiles then dangle.
    view_ = std::make_unique<FcClusteredView>(projectRow(project), &db());
    // The window size decides how many tiles are in view; the tests below need at least ten of
    // them.
    view_->resize(1400, 860);
    view_->show();
    return view_.get();
  }

  // Declared before the view because members are destroyed in reverse order, which keeps the cache
  // alive longer than the view even without a completed teardown.
  std::unique_ptr<DecodedPhotoCache> cache_;
  std::unique_ptr<FcClusteredView> view_;
};

// Tiles whose photo pane area is in view now.
QList<FcFacePhotoTile*> tilesInView(QWidget* root) {
  QList<FcFacePhotoTile*> out;
  for (FcFacePhotoTile* t : root->findChildren<FcFacePhotoTile*>()) {
    // A tile scrolled out of its area still counts as visible to Qt; only its empty visible region
    // tells that nothing of it is on screen.
    if (t->isVisible() && !t->visibleRegion().isEmpty()) out << t;
  }
  return out;
}

// Holds when enough tiles are in view and each of them has finished. The minimum matters: with no
// tiles yet, the loop alone would report success. A placeholder for an unreadable photo counts as
// finished too.
bool firstTilesShown(QWidget* root, int atLeast) {
  const QList<FcFacePhotoTile*> tiles = tilesInView(root);
  if (tiles.size() < atLeast) return false;
  for (FcFacePhotoTile* t : tiles) {
    if (!t->annotations()->photoReady()) return false;
  }
  return true;
}

// The centre and diameter are shares of the avatar's side, as redSpotOf reports them. A tolerance
// of 0.04 is about 2 pixels on an avatar 60 wide.
void expectFaceAtItsTrueSpot(const QImage& avatar, const QPointF& centre, double diameter, const char* where) {
  SCOPED_TRACE(where);
  const RedSpot spot = redSpotOf(avatar);
  // More than a twentieth must be red: over 180 pixels of a 60 x 60 picture. Stopping here also
  // keeps the ratio below from dividing by a height of zero.
  ASSERT_GT(spot.pixels, avatar.width() * avatar.height() / 20) << "the face is not in the avatar";
  EXPECT_NEAR(spot.centroid.x(), centre.x(), 0.04);
  EXPECT_NEAR(spot.centroid.y(), centre.y(), 0.04);
  // Round as it is, not stretched.
  EXPECT_NEAR(spot.box.width() / spot.box.height(), 1.0, 0.08);
  EXPECT_NEAR(spot.box.width(), diameter, 0.06);
}

// Shows one sideways-stored portrait in four places and holds each avatar against the same
// expected centre and diameter, so one place that ignores the orientation fails under its own
// name.
TEST_F(FullSizePhotos, SidewaysPortraitShowsTheFaceRightInEveryAvatar) {
  const QString path = tempPath(QStringLiteral("portrait.jpg"));
  writeFile(path, sidewaysPortraitJpeg());
  const qint64 project = addClusteredProject();
  const qint64 person = addPerson(project, QStringLiteral("竖拍"));
  // The engine reports the upright size and boxes the face upright.
  const qint64 photo = addImage(project, path, false, kShown.width(), kShown.height());
  const QRectF box(kFaceCentre.x() - kFaceRadius, kFaceCentre.y() - kFaceRadius, 2 * kFaceRadius, 2 * kFaceRadius);
  addFaceAt(photo, person, box);
  finish(project);

  // Where the face belongs in an avatar: the ID-photo square of the face.
  AvatarFace face;
  face.box = box;
  const double cx = box.center().x(), cy = box.center().y(), w = box.width(), h = box.height();
  face.points = {QPointF(cx - 0.2 * w, cy - 0.1 * h), QPointF(cx + 0.2 * w, cy - 0.1 * h), QPointF(cx, cy + 0.05 * h),
                 QPointF(cx - 0.13 * w, cy + 0.23 * h), QPointF(cx + 0.13 * w, cy + 0.23 * h)};
  // The expected square comes from the crop function itself. The test therefore checks that
  // pictures are turned, cut and scaled to match that square, not whether the square is a good
  // choice.
  const CropSquare crop = computeIdPhotoCropSquareLogical(face, kShown.width(), kShown.height());
  // Moves the face from photo pixels into shares of the square. With a square of side 1200
  // starting at left 400, the centre x would be (1000 - 400) / 1200 = 0.5 and the diameter 600 /
  // 1200 = 0.5.
  const QPointF centre((kFaceCentre.x() - crop.left) / crop.size, (kFaceCentre.y() - crop.top) / crop.size);
  const double diameter = 2 * kFaceRadius / crop.size;

  auto awaitAvatar = [](FaceBoxAvatarWidget* avatar) {
    // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value. Each
    // poll grabs the avatar, which renders it even if another window covers it.
    EXPECT_TRUE(awaitCondition(
        [&] {
          avatar->grab();
          return avatar->pictureReady();
        },
        "avatar cut", 20000));
    QTest::qWait(300);  // past the fade-in
    return avatar->grab().toImage();
  };

  // 1. The person tile.
  FcClusteredView* view = openView(project);
  FcPersonItem* item = nullptr;
  // The lookup is repeated until the item and its avatar both exist, as either may come after the
  // view is shown.
  ASSERT_TRUE(awaitCondition([&] { return (item = view->findChild<FcPersonItem*>()) && item->avatar(); }, "person"));
  expectFaceAtItsTrueSpot(awaitAvatar(item->avatar()), centre, diameter, "person tile");

  // 2. The photo's detail sidebar.
  FcFacePhotoTile* tile = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (tile = view->findChild<FcFacePhotoTile*>()) != nullptr; }, "photo tile"));
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  FaceBoxAvatarWidget* sidebarAvatar = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Searching inside the named holder makes sure that the avatar checked is the current
        // face's and not another one in the sidebar.
        QWidget* current = view->sidebar()->findChild<QWidget*>(QStringLiteral("fcSidebarCurrentAvatar"));
        return current && (sidebarAvatar = current->findChild<FaceBoxAvatarWidget*>());
      },
      "sidebar avatar"));
  expectFaceAtItsTrueSpot(awaitAvatar(sidebarAvatar), centre, diameter, "detail sidebar");
  saveScreenshot(view, QStringLiteral("face_cluster/sideways_portrait_person"));

  // 3. The person selector.
  const QList<ClusterModel> persons = view->controller()->clusters();
  // The persons come from the view already open, in a future that is ready at once, so this step
  // depends on no further query.
  PersonSelectorDialog selector([persons] { return QtFuture::makeReadyFuture(QList<ClusterModel>(persons)); }, QList<qint64>{},
                                [](std::optional<QList<qint64>>) {});
  selector.resize(1000, 600);
  selector.show();
  FaceBoxAvatarWidget* selectorAvatar = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (selectorAvatar = selector.findChild<FaceBoxAvatarWidget*>()); }, "selector"));
  expectFaceAtItsTrueSpot(awaitAvatar(selectorAvatar), centre, diameter, "person selector");
  saveScreenshot(&selector, QStringLiteral("face_cluster/sideways_portrait_selector"));

  // 4. The target-person list, the same photo as a reference photo.
  const qint64 refImage = sql([&](SqliteConnection& c) {
    return c.insert("fc_target_person_images", {{"project_id", project}, {"path", path}, {"width", kShown.width()},
                                                {"height", kShown.height()}, {"file_size", 1}, {"created_at", 1}});
  });
  const qint64 target = sql([&](SqliteConnection& c) {
    return c.insert("fc_target_persons", {{"project_id", project}, {"name", QStringLiteral("参考")}, {"created_at", 1},
                                          {"updated_at", 1}});
  });
  sql([&](SqliteConnection& c) {
    return c.insert("fc_target_person_faces",
                    {{"target_person_id", target}, {"target_person_image_id", refImage}, {"feature", QByteArray(8, '\0')},
                     {"x", box.x()}, {"y", box.y()}, {"width", w}, {"height", h}, {"confidence", 0.9},
                     {"left_eye_x", cx - 0.2 * w}, {"left_eye_y", cy - 0.1 * h}, {"right_eye_x", cx + 0.2 * w},
                     {"right_eye_y", cy - 0.1 * h}, {"nose_x", cx}, {"nose_y", cy + 0.05 * h},
                     {"left_mouth_x", cx - 0.13 * w}, {"left_mouth_y", cy + 0.23 * h},
                     {"right_mouth_x", cx + 0.13 * w}, {"right_mouth_y", cy + 0.23 * h}, {"created_at", 1}});
  });
  TargetPersonListHooks hooks;
  hooks.database = &db();
  hooks.projectId = project;
  hooks.isClustered = [] { return false; };
  hooks.isClustering = [] { return false; };
  // No delay before loading, so the wait below is spent on the avatar alone.
  hooks.loadDelayMs = 0;
  TargetPersonListDialog list(hooks, [] {});
  list.resize(1000, 600);
  list.show();
  FaceBoxAvatarWidget* listAvatar = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (listAvatar = list.findChild<FaceBoxAvatarWidget*>()); }, "target list"));
  expectFaceAtItsTrueSpot(awaitAvatar(listAvatar), centre, diameter, "target-person list");
  saveScreenshot(&list, QStringLiteral("face_cluster/sideways_portrait_targets"));
}

// Covers opening a project, unreadable files, selecting photos and switching persons on one view.
// The steps build on each other: the clicks come after the scrolling, and the last check counts
// the decodes of the whole run.
TEST_F(FullSizePhotos, AHundredFullSizePhotosOpenQuicklyAndClicksNeverFreeze) {
  // Five distinct camera-size photos, written a hundred times over: each file
  // is decoded on its own all the same.
  QList<QByteArray> variants;
  for (int v = 0; v < 5; ++v) variants << fullSizeJpeg(v);
  const qint64 project = addClusteredProject();
  const qint64 everyone = addPerson(project, QStringLiteral("全员"));
  const qint64 some = addPerson(project, QStringLiteral("部分"));
  QList<qint64> photos;
  for (int i = 0; i < 100; ++i) {
    const QString path = tempPath(QStringLiteral("big_%1.jpg").arg(i));
    // The row and its faces are still added below; only the file is absent, so the view has a tile
    // to show for it.
    if (i == 1) {
      // Gone since the clustering.
    } else if (i == 2) {
      writeFile(path, QByteArray(4096, 'x'));  // damaged beyond reading
    } else {
      // The variants repeat in turn, so photo 7 gets variant 2, but under a path of its own.
      writeFile(path, variants[i % variants.size()]);
    }
    const qint64 photo = addImage(project, path, false, 6000, 4000);
    photos << photo;
    addFaceAt(photo, everyone, QRectF(2550, 1250, 900, 1100));
    // Even photos carry a second face, so this person has 50 photos and the first has all 100. The
    // damaged photo 2 belongs to both.
    if (i % 2 == 0) addFaceAt(photo, some, QRectF(600, 900, 500, 600));
  }
  finish(project);

  // Opening the project opens its first person, the one with every photo.
  FcClusteredView* view = nullptr;
  // The second function is the condition to reach and 1000 the limit in milliseconds. It checks
  // the view for null because the first function is what creates it.
  const testing_support::GapRun open = measureEventLoopGap(
      [&] { view = openView(project); },
      [&] { return view && !view->controller()->isLoadingImages() && firstTilesShown(view, 8); }, 1000);
  std::cout << "[full-size] open: longest gap " << open.longestGapMs << " ms" << std::endl;
  // Not an ASSERT: missing the limit fails the test, but the checks below still run after a longer
  // wait.
  EXPECT_TRUE(open.finished) << "the first tiles were not shown within 1 s of opening";
  saveScreenshot(view, QStringLiteral("face_cluster/full_size_first_person"));
  // A missing and a damaged photo show their placeholder; the rest their photo.
  ASSERT_TRUE(awaitCondition([&] { return firstTilesShown(view, 8); }, "first tiles", 20000));
  for (FcFacePhotoTile* tile : tilesInView(view)) {
    // The position in the list equals the number in the file name, which tells the missing photo 1
    // and the damaged photo 2 from the others.
    const int index = int(photos.indexOf(tile->imageId()));
    EXPECT_EQ(tile->annotations()->photoFailed(), index == 1 || index == 2) << "photo " << index;
  }
  for (int index : {1, 2}) {
    auto* tile = view->findChild<FcFacePhotoTile*>(QStringLiteral("image_item_%1").arg(photos[index]));
    ASSERT_NE(tile, nullptr);
    // Photos are loaded as they come into view, so a tile outside it would keep the wait below
    // from ending. Every scroll area around the tile has to bring it in.
    for (QScrollArea* scroll : view->findChildren<QScrollArea*>()) {
      if (scroll->isAncestorOf(tile)) scroll->ensureWidgetVisible(tile);
    }
    EXPECT_TRUE(awaitCondition([&] { return tile->annotations()->photoReady(); }, "placeholder tile", 20000));
    EXPECT_TRUE(tile->annotations()->photoFailed()) << "photo " << index;
  }

  // The other person's face is boxed too (white), on the photos it is on.
  for (int index : {0, 3}) {
    auto* tile = view->findChild<FcFacePhotoTile*>(QStringLiteral("image_item_%1").arg(photos[index]));
    ASSERT_NE(tile, nullptr);
    // The boxes are known only once the faces are loaded; counting earlier could find too few.
    ASSERT_TRUE(awaitCondition([&] { return !tile->annotations()->loading(); }, "faces loaded", 20000));
    const QList<FaceAnnotationBox> boxes = tile->annotations()->boxes();
    // Photo 0 is even and has a face of each person, so 2 boxes; photo 3 has only the first
    // person's, so 1.
    EXPECT_EQ(boxes.size(), index % 2 == 0 ? 2 : 1) << "photo " << index << " faces "
                                                   << tile->annotations()->faces().size();
  }

  // Clicking photos changes the selection in place: no tile is built again.
  const QList<FcFacePhotoTile*> before = view->findChildren<FcFacePhotoTile*>();
  ASSERT_EQ(before.size(), 100);
  for (int k : {0, 5, 9}) {
    // Looked up anew each time, as the scrolling above changed what is in view. Past the end
    // value() gives null, so with fewer than ten tiles the ASSERT fails instead of the test
    // reading out of range.
    FcFacePhotoTile* tile = tilesInView(view).value(k);
    ASSERT_NE(tile, nullptr);
    const testing_support::GapRun click = measureEventLoopGap(
        [&] { QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center()); },
        [&] {
          testing_support::processPendingEvents(1);
          // The tile's mark and the controller's selection must both have changed; either alone
          // would be half a selection.
          return tile->selected() && view->controller()->isImageSelected(tile->imageId());
        },
        5000);
    std::cout << "[full-size] photo click: longest gap " << click.longestGapMs << " ms" << std::endl;
    EXPECT_TRUE(click.finished);
    testing_support::expectNoFreeze("full-size", "photo click", click);
  }
  // The same pointers in the same order: the clicks neither replaced, added nor removed a tile.
  EXPECT_EQ(view->findChildren<FcFacePhotoTile*>(), before);

  // Opening the other person: its first tiles within a second.
  auto* other = view->findChild<FcPersonItem*>(QStringLiteral("cluster_%1").arg(some));
  ASSERT_NE(other, nullptr);
  const testing_support::GapRun second = measureEventLoopGap(
      [&] { QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, QPoint(other->width() / 2, 20)); },
      [&] {
        // The count of 50 matters: until the first person's 100 tiles are gone, they could satisfy
        // the check for shown tiles on their own.
        return view->controller()->lastSelectedClusterId() == some && !view->controller()->isLoadingImages() &&
               view->findChildren<FcFacePhotoTile*>().size() == 50 && firstTilesShown(view, 8);
      },
      1000);
  std::cout << "[full-size] open other person: longest gap " << second.longestGapMs << " ms" << std::endl;
  EXPECT_TRUE(second.finished) << "the other person's first tiles were not shown within 1 s";
  saveScreenshot(view, QStringLiteral("face_cluster/full_size_second_person"));
  // Only what was in view was decoded, not all hundred photos.
  cache_->waitForIdle();
  // The cache has to be idle first, or decodes still under way would be missing from the count. It
  // covers both persons and the scrolling, and stays under 80 only if many of the hundred photos
  // were left alone.
  EXPECT_LT(cache_->decodeCount(), 80);
}

// Processor time used by the calling thread, without the time it spent waiting. Only the
// difference of two readings on the same thread means anything. 2 s and 5 ns come out as
// 2000000005.
qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Builds the avatars from models made by hand, without a database or a view, so the cost measured
// is that of the widgets.
TEST_F(FullSizePhotos, TwentyAvatarsOfDistinctFullSizePhotosCostTheInterfaceAlmostNothing) {
  QList<QByteArray> variants;
  for (int v = 0; v < 4; ++v) variants << fullSizeJpeg(v);
  QList<FaceModel> faces;
  for (int i = 0; i < 20; ++i) {
    ImageModel image;
    image.id = i + 1;
    image.path = tempPath(QStringLiteral("avatar_%1.jpg").arg(i));
    image.width = 6000;
    image.height = 4000;
    writeFile(image.path, variants[i % variants.size()]);
    FaceModel face;
    face.id = i + 1;
    // The ellipse that fullSizeJpeg paints, in pixels of the full 6000 x 4000 photo.
    face.x = 2550, face.y = 1250, face.width = 900, face.height = 1100;
    face.image = image;
    faces << face;
  }
  QWidget host;
  host.resize(800, 400);
  // Shown before the measured part, so that opening the window does not count as a cost of the
  // avatars.
  host.show();
  QList<FaceBoxAvatarWidget*> avatars;
  qint64 buildMs = 0;
  const testing_support::GapRun run = measureEventLoopGap(
      [&] {
        // The interface thread's own time: a loaded machine's scheduling
        // must not count against the widgets.
        const qint64 startNs = threadCpuNs();
        auto* grid = new QGridLayout(&host);
        for (int i = 0; i < faces.size(); ++i) {
          auto* avatar = new FaceBoxAvatarWidget(faces[i], 60, 200, 6.0);
          avatars << avatar;
          // Adding an avatar to the layout makes the host its parent, which then deletes it. Ten
          // go in a row: avatar 13 lands in row 1, column 3.
          grid->addWidget(avatar, i / 10, i % 10);
        }
        buildMs = (threadCpuNs() - startNs) / 1000000;
      },
      [&] {
        // True for an empty list as well, so it means something only because the first function
        // has filled the list by then.
        return std::all_of(avatars.begin(), avatars.end(), [](FaceBoxAvatarWidget* a) { return a->pictureReady(); });
      },
      30000);
  std::cout << "[full-size] 20 avatars: built in " << buildMs << " ms, longest gap " << run.longestGapMs << " ms"
            << std::endl;
  ASSERT_TRUE(run.finished);
  // That is 2.5 ms for each avatar, so decoding the full photos on the interface thread would
  // break the limit.
  EXPECT_LT(buildMs, 50);
  testing_support::expectNoFreeze("full-size", "20 avatars", run);
  // Checked apart from the wait, so that an avatar finished without its picture does not pass.
  for (FaceBoxAvatarWidget* a : avatars) EXPECT_FALSE(a->decodeFailed());
  saveScreenshot(&host, QStringLiteral("face_cluster/full_size_avatars"));
}

// The same promise for a project without persons: the first photos arrive within a second, and a
// click marks a tile without replacing it.
TEST_F(FullSizePhotos, AnUnclusteredProjectOfAHundredFullSizePhotosOpensQuicklyAndSelectsInPlace) {
  QList<QByteArray> variants;
  for (int v = 0; v < 5; ++v) variants << fullSizeJpeg(v);
  const qint64 project = addProject(QStringLiteral("未分片"), tempPath(QString()));
  QList<qint64> photos;
  for (int i = 0; i < 100; ++i) {
    const QString path = tempPath(QStringLiteral("raw_%1.jpg").arg(i));
    writeFile(path, variants[i % variants.size()]);
    photos << addImage(project, path, false, 6000, 4000);
  }
  FcDetailServices services;
  services.database = &db();
  // Both delays are zero, so the times measured are work and not deliberate waiting.
  services.initialLoadDelayMs = 0;
  services.dialogSettleMs = 0;
  auto* detail = new FcProjectDetailController(projectRow(project), services);
  // The photo list is complete before the view is built, so the run below measures the view and
  // its decodes, not the query.
  ASSERT_TRUE(testing_support::awaitFuture(detail->initData()));
  ASSERT_EQ(detail->images().size(), 100);
  std::unique_ptr<FcUnclusterView> view;
  // Eight decodes serve as the sign that the first photos have arrived. The fixture's cache starts
  // at zero and nothing else uses it here, so they come from this view.
  const testing_support::GapRun open = measureEventLoopGap(
      [&] {
        view = std::make_unique<FcUnclusterView>(detail, new FcUnclusterController(projectRow(project), nullptr, &db()),
                                                 FcUnclusterPickers{});
        view->resize(1400, 860);
        view->show();
      },
      [&] { return cache_->decodeCount() >= 8; }, 1000);
  std::cout << "[full-size] unclustered open: longest gap " << open.longestGapMs << " ms" << std::endl;
  EXPECT_TRUE(open.finished) << "the first photos were not shown within 1 s";
  // Waits on after a missed limit, so the clicks are still tried with photos present.
  ASSERT_TRUE(awaitCondition([&] { return cache_->decodeCount() >= 8; }, "first photos", 20000));
  QTest::qWait(300);
  saveScreenshot(view.get(), QStringLiteral("face_cluster/full_size_unclustered"));

  FcUnclusterController* uncluster = view->unclusterController();
  for (int k : {0, 4, 7}) {
    auto* tile = view->findChild<QWidget*>(QStringLiteral("fcUnclusterPhoto_%1").arg(photos[k]));
    // Found by the photo's id, so the same name can be looked up again after the click and
    // compared with this pointer.
    ASSERT_NE(tile, nullptr);
    const testing_support::GapRun click = measureEventLoopGap(
        [&] { QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center()); },
        [&] {
          testing_support::processPendingEvents(1);
          // The controller is asked, as a plain widget pointer cannot tell whether the tile is
          // selected.
          return uncluster->isSelected(photos[k]);
        },
        5000);
    std::cout << "[full-size] unclustered click: longest gap " << click.longestGapMs << " ms" << std::endl;
    EXPECT_TRUE(click.finished);
    testing_support::expectNoFreeze("full-size", "unclustered click", click);
    // The same tile stays: only its mark changed.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("fcUnclusterPhoto_%1").arg(photos[k])), tile);
  }
  // The view works with the detail controller, so it has to go before the controller is deleted.
  view.reset();
  delete detail;
}

}  // namespace
}  // namespace zv::fc
