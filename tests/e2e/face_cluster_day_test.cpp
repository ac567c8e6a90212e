// A photographer's face-clustering day on the real program, started in this
// process as the host starts it, with the real engine library: after logging
// in, a clustered project of a hundred 24-megapixel photos (as a clustering
// leaves it in the database) is opened from the rail's pane; persons are
// opened and photos clicked without the window freezing, a person is
// renamed, two are merged, and every person is exported to a folder chosen
// in the system's picker. Each step leaves a screenshot in
// screenshots/e2e_face_cluster.
#include "controller/face_cluster/fc_clustered_controller.h"
#include "controller/face_cluster/fc_progress_events.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "data/database.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "future_wait.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/face_cluster/fc_export_dialog.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/fc_project_toolbar.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/face_cluster/pane/fc_project_card.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "page/face_cluster/view/fc_person_item.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "utils/event_bus.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <iostream>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::measureEventLoopGap;

// The index of the face clustering button on the rail, as openRailPane hands it to railButton().
constexpr int kFacePane = 1;
constexpr int kPhotos = 100;
// A multiple of nine, so that the nine persons who share the second face get equally many photos:
// 45 / 9 = 5 each.
constexpr int kTenPhotos = 45;

// Goes through saveStepPicture, so it first waits until the photos in view are decoded, and a wait
// that runs out fails the test.
void shoot(QWidget* w, const QString& name) { e2e::saveStepPicture(w, QStringLiteral("e2e_face_cluster/") + name); }

// A 24-megapixel camera-like photo with detail and a face-coloured oval.
QByteArray fullSizeJpeg(int variant) {
  // A fresh QImage holds undefined pixels; the gradient filled over the whole rect below gives
  // each of them a value.
  QImage image(6000, 4000, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 6000, 4000);
  // The hue moves by 53 degrees a variant and wraps at 360: variants 0 to 4 start at 0, 53, 106,
  // 159 and 212, so photos of different variants are easy to tell apart in the screenshots.
  sky.setColorAt(0, QColor::fromHsv((variant * 53) % 360, 80, 190));
  sky.setColorAt(1, QColor::fromHsv((variant * 53 + 140) % 360, 110, 80));
  p.fillRect(image.rect(), sky);
  // Seeded from the variant alone, so the scatter of ellipses does not change from run to run.
  QRandomGenerator random(quint32(variant + 7));
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3000; ++i) {
    p.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255)));
    p.drawEllipse(QPointF(random.bounded(6000), random.bounded(4000)), random.bounded(8, 90), random.bounded(8, 90));
  }
  p.setBrush(QColor(0xE8, 0xC0, 0x9A));
  // These are the same three rectangles the seeding functions pass to insertFace. Move one here
  // and the boxes in the database no longer lie on an oval in the photo.
  for (const QRectF& face : {QRectF(2550, 1250, 900, 1100), QRectF(600, 900, 500, 600), QRectF(4600, 900, 500, 600)}) {
    p.drawEllipse(face);
  }
  p.end();
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 88);
  return jpeg;
}

template <typename F>
auto sql(F fn) {
  // Queues the write on the database and waits for its result. The callers' lambdas capture locals
  // by reference and use the returned row ids at once, so this must not become a call that returns
  // before the write has run.
  return testing_support::awaitResult(AppDatabase::instance().runWrite(std::move(fn)), 30000);
}

// Stores one face of a photo for a person, with the box in photo pixels and the landmarks placed
// in proportion to it. For the box 2550, 1250, 900 x 1100 the centre is 3000, 1800, so the eyes
// lie at 2820 and 3180 on height 1690, the nose at 3000, 1855 and the mouth corners at 2883 and
// 3117 on height 2053.
qint64 insertFace(qint64 image, qint64 cluster, const QRectF& box) {
  const double cx = box.center().x(), cy = box.center().y(), w = box.width(), h = box.height();
  return sql([&](SqliteConnection& c) {
    return c.insert("fc_faces", {{"image_id", image}, {"cluster_id", cluster}, {"x", box.x()}, {"y", box.y()},
                                 {"width", w}, {"height", h}, {"confidence", 0.95}, {"feature", QByteArray(8, '\0')},
                                 {"left_eye_x", cx - 0.2 * w}, {"left_eye_y", cy - 0.1 * h},
                                 {"right_eye_x", cx + 0.2 * w}, {"right_eye_y", cy - 0.1 * h},
                                 {"nose_x", cx}, {"nose_y", cy + 0.05 * h},
                                 {"left_mouth_x", cx - 0.13 * w}, {"left_mouth_y", cy + 0.23 * h},
                                 {"right_mouth_x", cx + 0.13 * w}, {"right_mouth_y", cy + 0.23 * h}});
  });
}

// Only the tiles a user can see at the moment. isVisible() is also true for a tile scrolled out of
// its viewport, so the visible region is checked as well; it is empty when the parents clip the
// whole tile away.
QList<fc::FcFacePhotoTile*> tilesInView(QWidget* root) {
  QList<fc::FcFacePhotoTile*> out;
  for (fc::FcFacePhotoTile* t : root->findChildren<fc::FcFacePhotoTile*>()) {
    if (t->isVisible() && !t->visibleRegion().isEmpty()) out << t;
  }
  return out;
}

// True once at least [atLeast] tiles are in view and the photo of each tile in view is ready. The
// count matters: without it a view that has not built its tiles yet would pass, as there would be
// nothing left to wait for.
bool firstTilesShown(QWidget* root, int atLeast) {
  const QList<fc::FcFacePhotoTile*> tiles = tilesInView(root);
  if (tiles.size() < atLeast) return false;
  for (fc::FcFacePhotoTile* t : tiles) {
    if (!t->annotations()->photoReady()) return false;
  }
  return true;
}

// Adds two ready-made clustered projects to the day, written straight into the database tables, so
// no clustering has to run. Each test passes its seeding function to startAndLogIn as
// [beforeLogin], because the database is open by then and the panes have not yet read it.
class FaceClusterDay : public e2e::DayWalk {
 protected:
  FaceClusterDay() : DayWalk(QStringLiteral("zv_face_day")) {}

  // A clustered project as a saved clustering leaves it: everyone on every
  // photo, one person on every other photo, one on every fifth.
  struct Seeded {
    qint64 project = 0;
    // Cluster ids, named after the share of the photos each person is on: all 100, every second
    // one (50) and every fifth one (20).
    qint64 everyone = 0, half = 0, fifth = 0;
  };
  Seeded seedProject() {
    const QString folder = work_.filePath(QStringLiteral("shoot"));
    QDir().mkpath(folder);
    // Five pictures are encoded once and written out in turn, which spares encoding a 24-megapixel
    // JPEG for each of the hundred files.
    QList<QByteArray> variants;
    for (int v = 0; v < 5; ++v) variants << fullSizeJpeg(v);
    Seeded s;
    s.project = sql([&](SqliteConnection& c) {
      return c.insert("fc_projects", {{"name", QStringLiteral("百张毕业照")}, {"path", folder},
                                      {"created_at", QDateTime::currentMSecsSinceEpoch()}, {"updated_at", 1},
                                      {"is_clustered", 1}});
    });
    // Needs s.project, so the project row has to be inserted before the first person.
    auto person = [&](const QString& name) {
      return sql([&](SqliteConnection& c) {
        return c.insert("fc_clusters", {{"project_id", s.project}, {"name", name}, {"is_isolated", 0},
                                        {"created_at", 1}, {"updated_at", 1}});
      });
    };
    s.everyone = person(QStringLiteral("班主任"));
    s.half = person(QStringLiteral("人物A"));
    s.fifth = person(QStringLiteral("人物B"));
    for (int i = 0; i < kPhotos; ++i) {
      // Padded to three digits, so that names sort in shooting order: DSC_001.jpg to DSC_100.jpg.
      const QString path = QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(variants[i % variants.size()]);
      // Closing writes out what QFile still buffers, so that file.size() below gives the full
      // length for the image row.
      file.close();
      const qint64 image = sql([&](SqliteConnection& c) {
        return c.insert("fc_images", {{"project_id", s.project}, {"path", path}, {"width", 6000}, {"height", 4000},
                                      {"file_size", file.size()}, {"created_at", 1}, {"is_deleted", 0}});
      });
      insertFace(image, s.everyone, QRectF(2550, 1250, 900, 1100));
      // Even indices give this person 50 photos, and multiples of five give the next one 20. The
      // 10 multiples of ten carry both, so the two merged are on 50 + 20 - 10 = 60 different
      // photos, the number the export is checked against.
      if (i % 2 == 0) insertFace(image, s.half, QRectF(600, 900, 500, 600));
      if (i % 5 == 0) insertFace(image, s.fifth, QRectF(4600, 900, 500, 600));
    }
    // Runs after all faces are in, because the counts and the representative face (the person's
    // lowest face id) are computed from fc_faces. Run any earlier, it would store counts that are
    // too low.
    sql([&](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE fc_clusters SET image_count = (SELECT COUNT(DISTINCT image_id) FROM fc_faces "
                               "WHERE cluster_id = fc_clusters.id), representative_face_id = (SELECT MIN(id) FROM "
                               "fc_faces WHERE cluster_id = fc_clusters.id) WHERE project_id = ?"),
                {s.project});
      // The numbered placeholders follow the value list and not their place in the text: ?1 is the
      // project, ?2 the photo count. The person and cluster counts are written out as 3 and must
      // change with the persons above.
      return c.execute(QStringLiteral("UPDATE fc_projects SET image_count = ?2, person_count = 3, cluster_count = 3 "
                                      "WHERE id = ?1"),
                       {s.project, kPhotos});
    });
    return s;
  }

  // The project's card in the rail's face clustering pane, or null.
  fc::FcProjectCard* projectCard(App* shell, qint64 project) {
    auto* pane = e2e::openRailPane<fc::FaceClusterPane>(shell, kFacePane, "face clustering pane");
    if (!pane) return nullptr;
    fc::FcProjectCard* card = nullptr;
    // A card not found is reported by the wait; the caller sees nullptr.
    (void)awaitCondition(
        [&] {
          // The card is looked up anew on each check, since the pane may still be filling its
          // list. Hidden cards are passed over, as the caller is going to click the one returned.
          for (fc::FcProjectCard* c : pane->findChildren<fc::FcProjectCard*>())
            if (c->project().id == project && c->isVisible()) card = c;
          return card != nullptr;
        },
        "project card", kStepMs);
    return card;
  }

  // Ten persons over kTenPhotos photos: the first on every photo, each other
  // one on every ninth. Answers the project id; [sizes] gets the sizes of
  // the photo files, which every exported copy must have.
  qint64 seedTenPersons(QSet<qint64>* sizes) {
    const QString folder = work_.filePath(QStringLiteral("ten"));
    QDir().mkpath(folder);
    QList<QByteArray> variants;
    // Variants 5 to 7, so that these photos differ from the hundred-photo project's, which uses 0
    // to 4.
    for (int v = 0; v < 3; ++v) variants << fullSizeJpeg(v + 5);
    // A copy is later judged whole when its size is in this set, so each variant written below has
    // to be entered here.
    for (const QByteArray& v : variants) sizes->insert(v.size());
    const qint64 project = sql([&](SqliteConnection& c) {
      return c.insert("fc_projects", {{"name", QStringLiteral("十人分片")}, {"path", folder},
                                      {"created_at", QDateTime::currentMSecsSinceEpoch()}, {"updated_at", 1},
                                      {"is_clustered", 1}});
    });
    // The order counts: persons[0] is the one on every photo, persons[1] to persons[9] share the
    // second face.
    QList<qint64> persons;
    for (int k = 0; k < 10; ++k) {
      persons << sql([&](SqliteConnection& c) {
        return c.insert("fc_clusters", {{"project_id", project}, {"name", QStringLiteral("学生%1").arg(k + 1)},
                                        {"is_isolated", 0}, {"created_at", 1}, {"updated_at", 1}});
      });
    }
    for (int i = 0; i < kTenPhotos; ++i) {
      const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(variants[i % variants.size()]);
      file.close();
      const qint64 image = sql([&](SqliteConnection& c) {
        return c.insert("fc_images", {{"project_id", project}, {"path", path}, {"width", 6000}, {"height", 4000},
                                      {"file_size", file.size()}, {"created_at", 1}, {"is_deleted", 0}});
      });
      insertFace(image, persons[0], QRectF(2550, 1250, 900, 1100));
      // The index runs through 1 to 9: photo 0 goes to persons[1], photo 8 to persons[9], photo 9
      // to persons[1] again. Every photo thus belongs to exactly two persons, which makes 90
      // copies in a full export of 45 photos.
      insertFace(image, persons[1 + i % 9], QRectF(600, 900, 500, 600));
    }
    sql([&](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE fc_clusters SET image_count = (SELECT COUNT(DISTINCT image_id) FROM fc_faces "
                               "WHERE cluster_id = fc_clusters.id), representative_face_id = (SELECT MIN(id) FROM "
                               "fc_faces WHERE cluster_id = fc_clusters.id) WHERE project_id = ?"),
                {project});
      return c.execute(QStringLiteral("UPDATE fc_projects SET image_count = ?2, person_count = 10, cluster_count = 10 "
                                      "WHERE id = ?1"),
                       {project, kTenPhotos});
    });
    return project;
  }
};

TEST_F(FaceClusterDay, AHundredFullSizePhotosOpenRenameMergeAndExport) {
  // Filled by the callback while startAndLogIn runs, so the ids can be used only after it has
  // returned.
  Seeded seed;
  App* shell = startAndLogIn([&] { seed = seedProject(); });
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);

  // The rail's face clustering pane lists the project; its card opens it.
  fc::FcProjectCard* card = projectCard(shell, seed.project);
  ASSERT_NE(card, nullptr);
  shoot(top_, QStringLiteral("01_pane"));

  // Set by the wait's condition below, because the view comes into being only after the card is
  // clicked. It is not used until the run is known to have finished.
  fc::FcClusteredView* view = nullptr;
  const testing_support::GapRun open = measureEventLoopGap(
      [&] { clickCentre(card->container()); },
      [&] {
        auto* page = top_->findChild<fc::FcProjectDetailPage*>();
        view = page ? page->findChild<fc::FcClusteredView*>() : nullptr;
        // Both loads must be over, the persons' and the selected person's photos, and at least
        // eight tiles must show their picture. The gap of this step is only printed; the photo
        // clicks further down are the ones held to the freeze bound.
        return view && !view->controller()->isLoading() && !view->controller()->isLoadingImages() &&
               firstTilesShown(view, 8);
      },
      kStepMs);
  std::cout << "[e2e face] project opened, first tiles shown; longest gap " << open.longestGapMs << " ms" << std::endl;
  ASSERT_TRUE(open.finished);
  fc::FcClusteredController* c = view->controller();
  // Opening the project selects a person without a click, and it has to be the one on every photo.
  EXPECT_EQ(c->lastSelectedClusterId(), seed.everyone);
  QTest::qWait(300);
  shoot(top_, QStringLiteral("02_first_person"));

  // Photo clicks: the window keeps turning.
  for (int k : {0, 3, 6}) {
    // Asked for again in each round, so the index counts the tiles now in view. value() gives null
    // when there are fewer, which the next line turns into a failure instead of a crash.
    fc::FcFacePhotoTile* tile = tilesInView(view).value(k);
    ASSERT_NE(tile, nullptr);
    const testing_support::GapRun run = measureEventLoopGap(
        [&] { clickCentre(tile); }, [&] { return c->isImageSelected(tile->imageId()) && tile->selected(); }, kStepMs);
    std::cout << "[e2e face] photo click: longest gap " << run.longestGapMs << " ms" << std::endl;
    EXPECT_TRUE(run.finished);
    zv::testing_support::expectNoFreeze("face cluster day", "photo click", run);
  }
  // The sidebar reads the last photo's faces and cuts their avatars after the click.
  ASSERT_TRUE(awaitCondition(
      [&] {
        auto* sidebar = view->findChild<fc::ImageDetailSidebar*>();
        if (!sidebar || sidebar->loading()) return false;
        const QList<FaceBoxAvatarWidget*> avatars = sidebar->findChildren<FaceBoxAvatarWidget*>();
        // An empty list has to be ruled out first, since all_of is true for it and the wait would
        // end before any avatar exists.
        return !avatars.isEmpty() && std::all_of(avatars.cbegin(), avatars.cend(), [](const FaceBoxAvatarWidget* a) {
          return a->pictureReady();
        });
      },
      "the photo's faces in the sidebar", kStepMs));
  shoot(top_, QStringLiteral("03_photo_selected"));

  // Another person: its first tiles within a second.
  auto item = [&](qint64 id) { return view->findChild<fc::FcPersonItem*>(QStringLiteral("cluster_%1").arg(id)); };
  const testing_support::GapRun second = measureEventLoopGap(
      [&] { QTest::mouseClick(item(seed.half), Qt::LeftButton, {}, QPoint(item(seed.half)->width() / 2, 20)); },
      [&] {
        // The tile count tells the new person from the old one: 100 / 2 = 50 tiles, where the
        // first person had 100. Without it the wait could end on the first person's tiles, which
        // are ready already.
        return c->lastSelectedClusterId() == seed.half && !c->isLoadingImages() &&
               view->findChildren<fc::FcFacePhotoTile*>().size() == kPhotos / 2 && firstTilesShown(view, 8);
      },
      1000);
  std::cout << "[e2e face] second person: longest gap " << second.longestGapMs << " ms" << std::endl;
  EXPECT_TRUE(second.finished) << "the second person's first tiles took over a second";
  // Missing the one-second bound is recorded but does not end the test. This longer wait then
  // gives a slow machine the tiles that the next steps need.
  ASSERT_TRUE(awaitCondition([&] { return firstTilesShown(view, 8); }, "second person's tiles", kStepMs));
  QTest::qWait(300);
  shoot(top_, QStringLiteral("04_second_person"));

  // Rename: a click on the name, a new name, Enter.
  EditableNameWidget* name = item(seed.half)->nameEditor();
  QLabel* shown = name->findChild<QLabel*>();
  ASSERT_NE(shown, nullptr);
  // QTest delivers a click straight to the widget it is given, so the label inside the name editor
  // is clicked and not the editor around it.
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
  ASSERT_TRUE(awaitCondition([&] { return name->editing(); }, "name editing"));
  name->editor()->setText(QStringLiteral("李同学"));
  shoot(top_, QStringLiteral("05_renaming"));
  QTest::keyClick(name->editor(), Qt::Key_Return);
  // Reads the name from the controller's list and not from the label on screen, so the wait below
  // ends only when the rename has reached the data. An unknown id or a person without a name
  // answers an empty string.
  auto nameOf = [&](qint64 id) {
    for (const fc::ClusterModel& m : c->clusters())
      if (m.id == id) return m.name.value_or(QString());
    return QString();
  };
  ASSERT_TRUE(awaitCondition([&] { return nameOf(seed.half) == QStringLiteral("李同学"); }, "renamed", kStepMs));

  // Merge: the fifth-photos person joins the renamed one.
  testing_support::processPendingEvents();
  clickCentre(item(seed.fifth), Qt::ControlModifier);
  // Not loading may still be before the added person's photos are asked
  // for, with the renamed person's tiles still up.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The view is expected to show the person added last: 100 / 5 = 20 tiles, against the 50
        // of the renamed person.
        return c->selectedClusterIds().size() == 2 && c->lastSelectedClusterId() == seed.fifth && !c->isLoadingImages() &&
               view->findChildren<fc::FcFacePhotoTile*>().size() == kPhotos / 5 && firstTilesShown(view, 8);
      },
      "two persons selected", kStepMs));
  fc::ClusterModel fifth;
  for (const fc::ClusterModel& m : c->clusters())
    if (m.id == seed.fifth) fifth = m;
  fc::fcShowClusterContextMenu(view, c, fifth, 2, false, Qt::NoModifier, view->mapToGlobal(QPoint(100, 100)));
  // The menu above is opened but never clicked. The entries are built again here, and the merge is
  // started through its entry's own action. [merge] points into this list, so the list must stay
  // unchanged until the action has been called.
  QList<fc::FcMenuEntry> entries = fc::fcClusterMenuEntries(view, c, false);
  const fc::FcMenuEntry* merge = nullptr;
  for (const fc::FcMenuEntry& e : entries)
    if (e.text == QStringLiteral("合并")) merge = &e;
  ASSERT_NE(merge, nullptr);
  ASSERT_TRUE(merge->enabled);
  if (auto* m = view->findChild<QMenu*>(QStringLiteral("fcContextMenu"))) m->close();
  merge->action();
  auto* ok = awaitChild<QPushButton>(top_, QStringLiteral("confirmOk"));
  ASSERT_NE(ok, nullptr);
  shoot(top_, QStringLiteral("06_merge_confirm"));
  clickCentre(ok);
  // Three persons before, two after; the view may still be loading the merged person's photos,
  // which the next wait covers.
  ASSERT_TRUE(awaitCondition([&] { return c->clusters().size() == 2 && !c->isLoading(); }, "merged", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return firstTilesShown(view, 4); }, "tiles after the merge", kStepMs));
  QTest::qWait(300);
  shoot(top_, QStringLiteral("07_merged"));

  // Export every person to a folder chosen in the picker.
  auto* page = top_->findChild<fc::FcProjectDetailPage*>();
  ASSERT_NE(page, nullptr);
  clickCentre(page->toolbar()->button(fc::FcToolbarItem::exportResult));
  auto* dialog = awaitChild<fc::FcExportDialog>(top_, {}, kStepMs);
  ASSERT_NE(dialog, nullptr);
  const QString out = work_.filePath(QStringLiteral("export"));
  QDir().mkpath(out);
  // Set up before the click, because the picker runs an event loop of its own inside that click:
  // set up afterwards, nothing would be there to answer it.
  e2e::answerNextFolderPicker(out);
  clickCentre(dialog->chooseFolderButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->exportDirectory() == out; }, "folder chosen", kStepMs));
  shoot(top_, QStringLiteral("08_export_dialog"));
  bool exportEnded = false;
  QString exportMessage;
  // Subscribed before the export is confirmed, so that even a very quick end is noticed. The
  // progress events of a running export are ignored, as are those of other projects.
  const EventBus::Handle listening = bus().on(events::kFcExportProgress, [&](const std::any& payload) {
    const auto event = std::any_cast<fc::FcExportProgressEvent>(payload);
    if (event.projectId == seed.project && !event.isRunning) {
      exportEnded = true;
      exportMessage = event.message;
    }
  });
  clickCentre(dialog->confirmButton());
  auto exported = [&] {
    int files = 0;
    for (QDirIterator it(out, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
      ++files;
    return files;
  };
  // Everyone's hundred photos and the merged person's sixty (with covers).
  const bool ended = awaitCondition([&] { return exportEnded; }, "export finished", 180000);
  // Unsubscribed before the assertion, which leaves the test when it fails: the handler writes to
  // locals of this function and must not be called once they are gone.
  bus().off(events::kFcExportProgress, listening);
  ASSERT_TRUE(ended);
  // A lower bound, since exported() counts every .jpg and so takes in the cover pictures too.
  EXPECT_GE(exported(), kPhotos + 60) << exportMessage.toStdString();
  QStringList folders;
  for (QDirIterator it(out, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
    folders << QDir(out).relativeFilePath(it.next());
  }
  std::cout << "[e2e face] exported " << exported() << " files into " << folders.join(QStringLiteral(", ")).toStdString()
            << std::endl;
  // The folder carries the new name, so the rename and the merge have both reached what the export
  // reads.
  EXPECT_TRUE(folders.join(QStringLiteral("|")).contains(QStringLiteral("李同学")));
  EXPECT_TRUE(folders.join(QStringLiteral("|")).contains(QStringLiteral("班主任")));
  shoot(top_, QStringLiteral("09_exported"));
}

// Every file below [root] with its size; hidden files (a temporary copy
// left behind) included.
QHash<QString, qint64> filesBelow(const QString& root) {
  // Keys are paths relative to [root]. A folder that does not exist gives an empty result and no
  // error, so callers have to check that something was found.
  QHash<QString, qint64> out;
  for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    out.insert(QDir(root).relativeFilePath(path), QFileInfo(path).size());
  }
  return out;
}

// Ten persons of 24-megapixel originals exported twice from the page: the
// first export is cancelled from its progress dialog midway, the second
// runs to its end; the window never stalls while files are copied, and the
// cancelled export leaves only whole photos.
TEST_F(FaceClusterDay, TenPersonsExportWithoutStallingAndACancelMidwayKeepsOnlyWholePhotos) {
  qint64 project = 0;
  QSet<qint64> photoSizes;
  App* shell = startAndLogIn([&] { project = seedTenPersons(&photoSizes); });
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);
  fc::FcProjectCard* card = projectCard(shell, project);
  ASSERT_NE(card, nullptr);
  clickCentre(card->container());
  fc::FcProjectDetailPage* page = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        page = top_->findChild<fc::FcProjectDetailPage*>();
        auto* view = page ? page->findChild<fc::FcClusteredView*>() : nullptr;
        return view && !view->controller()->isLoading() && firstTilesShown(view, 4);
      },
      "project opened", kStepMs));

  // 45 copies for the first person and 9 x 5 = 45 for the others, 90 in all; covers are not among
  // them.
  const int copies = kTenPhotos * 2;  // everyone's photos and the nine others' fifths
  double lastProgress = 0;
  bool ended = false;
  QString endMessage;
  const EventBus::Handle listening = bus().on(events::kFcExportProgress, [&](const std::any& payload) {
    const auto event = std::any_cast<fc::FcExportProgressEvent>(payload);
    if (event.projectId != project) return;
    lastProgress = event.progress;
    if (!event.isRunning) {
      ended = true;
      endMessage = event.message;
    }
  });
  auto startExport = [&](const QString& out) -> QPushButton* {
    clickCentre(page->toolbar()->button(fc::FcToolbarItem::exportResult));
    auto* dialog = awaitChild<fc::FcExportDialog>(top_, {}, kStepMs);
    if (!dialog) return nullptr;
    QDir().mkpath(out);
    e2e::answerNextFolderPicker(out, [](QFileDialog* picker) { shoot(picker, QStringLiteral("10_export_folder_picker")); });
    clickCentre(dialog->chooseFolderButton());
    if (!awaitCondition([&] { return dialog->exportDirectory() == out; }, "folder chosen", kStepMs)) return nullptr;
    // One listener serves both exports, so the state of the last one is cleared here. Otherwise
    // the second export's wait would see the first one's end and finish at once. The button is
    // returned unpressed, so that the caller's measurement includes the press.
    ended = false;
    lastProgress = 0;
    return dialog->confirmButton();
  };
  // Answers null while there is no progress dialog or no cancel button that can be pressed. The
  // test uses that in two ways: to wait until cancelling is possible, and later to see that the
  // dialog has gone.
  auto cancelButton = [&]() -> QPushButton* {
    auto* progress = top_->findChild<FcEventProgressDialog*>();
    if (!progress) return nullptr;
    for (QPushButton* b : progress->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("取消") && b->isVisible() && b->isEnabled()) return b;
    return nullptr;
  };

  // 1. Cancelled midway from the progress dialog.
  const QString first = work_.filePath(QStringLiteral("export_cancelled"));
  QPushButton* confirm = startExport(first);
  ASSERT_NE(confirm, nullptr);
  // Measured up to the press and from it on: the screenshot between the two
  // is the test's own work, not the export's.
  const testing_support::GapRun runningRun = measureEventLoopGap(
      [&] { clickCentre(confirm); }, [&] { return ended || (lastProgress >= 0.4 && cancelButton()); }, 180000);
  ASSERT_TRUE(runningRun.finished);
  // Copied now, as the export keeps running during the screenshot and moves lastProgress on.
  const double pressedAt = lastProgress;
  // The wait above also ends when the export does. In that case there was nothing left to cancel,
  // and the check further down reports it.
  const bool pressed = !ended;
  shoot(top_, QStringLiteral("11_export_running"));
  testing_support::GapRun cancelledRun = measureEventLoopGap(
      [&] {
        // Looked up again, since the dialog may have changed during the screenshot. If the button
        // is gone nothing is clicked, and the run simply waits for the export's end.
        if (QPushButton* cancel = cancelButton()) clickCentre(cancel);
      },
      [&] { return ended; }, 180000);
  // The worst of both stretches stands for the whole export: 40 ms before the press and 25 ms
  // after it count as 40.
  cancelledRun.longestGapMs = std::max(cancelledRun.longestGapMs, runningRun.longestGapMs);
  cancelledRun.busiestGapMs = std::max(cancelledRun.busiestGapMs, runningRun.busiestGapMs);
  std::cout << "[e2e face] ten persons, cancelled at " << int(pressedAt * 100) << "%: longest gap "
            << cancelledRun.longestGapMs << " ms (the interface thread's own work at most " << cancelledRun.busiestGapMs
            << " ms)" << std::endl;
  ASSERT_TRUE(cancelledRun.finished);
  EXPECT_TRUE(pressed) << "the progress dialog offered no cancel while the export ran";
  // The closing message tells a cancelled export from one that ran to its end before the press
  // took effect.
  EXPECT_EQ(endMessage, QStringLiteral("已取消"));
  zv::testing_support::expectNoFreeze("face cluster day", "ten persons, cancelled export", cancelledRun);
  const QString firstRoot = QDir(first).filePath(QStringLiteral("十人分片_人脸分片"));
  const QHash<QString, qint64> kept = filesBelow(firstRoot);
  int photos = 0;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    const QString name = QFileInfo(it.key()).fileName();
    EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << it.key().toStdString();
    // Covers are pictures of their own with sizes of their own, so neither the count nor the size
    // check applies to them.
    if (name.startsWith(QStringLiteral("cluster_cover"))) continue;
    ++photos;
    EXPECT_TRUE(photoSizes.contains(it.value())) << "not a whole photo: " << it.key().toStdString();
  }
  std::cout << "[e2e face] the cancelled export kept " << photos << " of " << copies << " photos" << std::endl;
  EXPECT_GT(photos, 0);
  // Fewer than 90 shows that the cancel really stopped the copying; the check above it rules out
  // an export that had not copied anything yet.
  EXPECT_LT(photos, copies);
  ASSERT_TRUE(awaitCondition([&] { return cancelButton() == nullptr; }, "progress dialog closed", kStepMs));
  shoot(top_, QStringLiteral("12_export_cancelled"));

  // 2. The whole export.
  const QString second = work_.filePath(QStringLiteral("export_whole"));
  confirm = startExport(second);
  ASSERT_NE(confirm, nullptr);
  const testing_support::GapRun wholeRun =
      measureEventLoopGap([&] { clickCentre(confirm); }, [&] { return ended; }, 180000);
  bus().off(events::kFcExportProgress, listening);
  std::cout << "[e2e face] ten persons, whole export: longest gap " << wholeRun.longestGapMs
            << " ms (the interface thread's own work at most " << wholeRun.busiestGapMs << " ms)" << std::endl;
  ASSERT_TRUE(wholeRun.finished);
  EXPECT_EQ(endMessage, QStringLiteral("导出完成"));
  zv::testing_support::expectNoFreeze("face cluster day", "ten persons, whole export", wholeRun);
  const QHash<QString, qint64> all = filesBelow(QDir(second).filePath(QStringLiteral("十人分片_人脸分片")));
  QSet<QString> folders;
  photos = 0;
  for (auto it = all.begin(); it != all.end(); ++it) {
    // Entered before covers are skipped, so a folder counts even if it holds only a cover. A file
    // lying directly in the export's root would add "." and break the count of ten, one folder for
    // each person.
    folders.insert(QFileInfo(it.key()).path());
    if (QFileInfo(it.key()).fileName().startsWith(QStringLiteral("cluster_cover"))) continue;
    ++photos;
    EXPECT_TRUE(photoSizes.contains(it.value())) << it.key().toStdString();
  }
  EXPECT_EQ(photos, copies);
  EXPECT_EQ(folders.size(), 10);
  QTest::qWait(300);
  shoot(top_, QStringLiteral("13_export_whole"));
}

}  // namespace
}  // namespace zv
