// The face-clustering screens driven from the navigation rail on a project
// database of the test's own: the project list, a clustered project's
// persons, suspected persons and unclassified photos with their face boxes,
// and an unclustered project's photos with the start of the clustering.
// Each step leaves a screenshot under screenshots/face_cluster.
#include "app_shell_test_fixture.h"
#include "controller/face_cluster/fc_clustered_controller.h"
#include "controller/face_cluster/fc_project_controller.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "data/database.h"
#include "database/fc_db_fixture.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "data/face_cluster/project_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "page/component/face_cluster/assist_naming_dialog.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/window/window_manager.h"
#include "page/component/face_cluster/cover_avatar_image.h"
#include "page/component/face_cluster/editable_name_widget.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/face_cluster/fc_scene_split_progress_dialog.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "page/component/face_cluster/image_with_face_annotations.h"
#include "page/face_cluster/fc_naming_flows.h"
#include "page/face_cluster/fc_progress_dialog_hooks.h"
#include "page/component/face_cluster/auto_name_intro_dialog.h"
#include "page/face_cluster/view/fc_scene_tabs_row.h"
#include "service/preview_cache/face_avatar_batch.h"
#include "utils/event_bus.h"
#include "controller/face_cluster/fc_engine_port.h"
#include "page/component/face_cluster/start_clustering_confirm_dialog.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/fc_project_toolbar.h"
#include "page/face_cluster/fc_export_dialog.h"
#include "controller/face_cluster/fc_scene_editor_controller.h"
#include "page/face_cluster/view/scene_editor_dialog.h"
#include "page/face_cluster/view/uncluster_view.h"
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "page/face_cluster/view/fc_person_actions.h"
#include "controller/face_cluster/fc_uncluster_controller.h"
#include "page/component/face_cluster/import_target_person_dialog.h"
#include "page/component/face_cluster/person_selector_dialog.h"
#include "page/component/face_cluster/target_person_list_dialog.h"
#include "page/component/face_cluster/photo_hover_preview.h"
#include "page/component/face_cluster/scene_split_dialogs.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/container_with_more.h"
#include "page/face_cluster/pane/fc_project_card.h"
#include "page/face_cluster/view/clustered_view.h"
#include "page/face_cluster/view/fc_person_item.h"
#include "page/face_cluster/view/fc_photo_tile.h"
#include "widget_probe.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QSet>
#include <QScrollBar>
#include <QScrollArea>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace zv::fc {
namespace {

// Menus are dark like the pages, not the platform's white box.
bool fcMenuIsDark(QMenu* menu) {
  // Grabs the menu's own rendering, so nothing else on the desktop can influence the result, and
  // samples one pixel centred 4 above the lower edge. QColor lightness runs from 0 to 255, so the
  // limit of 80 is under a third of the range and a white box would fail by far.
  return menu->grab().toImage().pixelColor(menu->width() / 2, menu->height() - 4).lightness() < 80;
}

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Position of the face-clustering entry in the rail. openPaneFromRail presses the button at this
// index and TearDown clears the pane factory at the same index, so it has to match the slot that
// registerFaceClusterPane fills.
constexpr int kPaneIndex = 1;
// Size of each picture writePhoto draws. The same numbers go into the fc_images rows and into the
// engine's imageDimensions answer, and tests depend on them: the sidebar shows "800 × 600" and the
// hover preview comes out at 400 by 300. Face boxes are given in these pixels and have to fit
// inside.
constexpr int kPhotoW = 800, kPhotoH = 600;
// Face boxes of the seeded photos, and the photos' background colours.
const QRect kLeft(120, 150, 160, 200), kRight(500, 140, 160, 200), kMiddle(320, 180, 160, 200);
// Taken in turn by photo number: index i gets colour i % 5, so the sixth photo repeats the first
// colour. The colours just make neighbouring photos easy to tell apart in the screenshots; no
// check reads them.
const QColor kBackgrounds[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                               QColor(0x5A, 0x4A, 0x8C), QColor(0x3C, 0x3C, 0x44)};

// Clicks a widget that a lookup has just returned, so callers can pass findChild results straight
// in. A null widget records a fatal failure, but that leaves this helper alone: the calling test
// runs on until one of its own assertions stops it.
void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  ASSERT_NE(w, nullptr);
  // Press and release both land on the widget's centre, so a target with a child in its middle
  // needs care; that is why project cards are clicked through their container and name labels
  // directly.
  QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
}

// A photo with a face drawn in each box, so the boxes have something to frame.
void writePhoto(const QString& path, const QList<QRect>& faces, QColor background) {
  // A QImage built from a size has undefined pixels, so the fill on the next line is needed before
  // anything is drawn. The format carries no alpha, which JPEG could not store anyway.
  QImage image(kPhotoW, kPhotoH, QImage::Format_RGB32);
  image.fill(background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Features are placed as fractions of the box, with the eyes at 33 % and 67 % of its width and
  // 40 % of its height. addFace stores its eye landmarks by the same fractions, so for kLeft both
  // put the left eye at x = 120 + 160 * 0.33 = 172.8 and y = 150 + 200 * 0.4 = 230. Change both
  // together.
  for (const QRect& f : faces) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xC0, 0x9A));
    p.drawEllipse(f);
    p.setBrush(QColor(0x30, 0x20, 0x18));
    p.drawEllipse(QPointF(f.left() + f.width() * 0.33, f.top() + f.height() * 0.4), 8, 6);
    p.drawEllipse(QPointF(f.left() + f.width() * 0.67, f.top() + f.height() * 0.4), 8, 6);
    p.setPen(QPen(QColor(0x90, 0x40, 0x40), 4));
    // The mouth. QPainter counts angles in sixteenths of a degree, counter-clockwise from three
    // o'clock, so the arc starts at 200 degrees and spans 140 to end at 340, which is the lower
    // part of the ellipse.
    p.drawArc(QRectF(f.left() + f.width() * 0.3, f.top() + f.height() * 0.55, f.width() * 0.4, f.height() * 0.2),
              200 * 16, 140 * 16);
  }
  // Painting is closed before the save, so the file is written from a finished image that no
  // painter still holds as its device.
  p.end();
  // The format is named outright rather than taken from the path, so a file such as "a.JPG" is
  // written as a JPEG whatever the case of its suffix.
  ASSERT_TRUE(image.save(path, "JPG"));
}

// An engine that records the face batch it was asked for and holds it open
// until the test ends it.
class RecordingEngine : public FcFaceEngine {
 public:
  // The batch started last, or null before the first one. Nothing adds results to it, so a page
  // waiting on its future stays in the running state until cancelAllFaceTasks or the fixture's
  // TearDown finishes it. A second start replaces the pointer.
  std::shared_ptr<QPromise<bridge::ClusterProgress>> batch;
  // Empty until a batch has been asked for, so a test can wait on has_value() to learn that the
  // clustering reached the engine.
  std::optional<FcClusterOptions> lastOptions;
  QStringList lastPaths;

  // Keeps the paths and the options and drops the flag and the number between them. start() marks
  // the future as running before it is handed out; without it a watcher would see a future that
  // has not begun.
  QFuture<bridge::ClusterProgress> clusterWithProgress(QStringList paths, bool, double, FcClusterOptions o) override {
    lastPaths = paths;
    lastOptions = o;
    batch = std::make_shared<QPromise<bridge::ClusterProgress>>();
    batch->start();
    return batch->future();
  }
  // Clustering against target persons takes the same route, so batch and lastPaths are filled here
  // as well. The target features are not kept, and lastOptions ends up holding default options
  // instead of an empty optional.
  QFuture<bridge::ClusterProgress> clusterWithTargetPersonsProgress(bool, QStringList paths, std::optional<float>,
                                                                    std::vector<std::vector<float>>, float) override {
    return clusterWithProgress(paths, false, 0.55, {});
  }
  QFuture<bridge::ClusterResult> lastClusterResult() override { return QtFuture::makeReadyFuture(bridge::ClusterResult{}); }
  // Ends the open batch, if there is one, so that whoever waits on its future gets released. The
  // ready answer is 0 whether or not a batch was running, so it can't be used to tell the two
  // apart.
  QFuture<quint64> cancelAllFaceTasks() override {
    if (batch) batch->finish();
    return QtFuture::makeReadyFuture(quint64(0));
  }
  // Gives back a default-constructed future with no running work behind it. The scene split dialog
  // is tested with a QPromise of the test's own, handed directly to the progress hook, and not
  // through this engine.
  QFuture<bridge::ClusterProgress> sceneSplitWithProgress(QString, std::optional<QString>, int, double,
                                                          QStringList) override {
    return {};
  }
  QFuture<QList<int>> takeSceneSplitLabels() override { return QtFuture::makeReadyFuture(QList<int>()); }
  QFuture<QStringList> ocrDetect(QString, bool) override { return QtFuture::makeReadyFuture(QStringList()); }
  // The answer has one entry per text, each without a name, so a caller that pairs texts with
  // results by index stays in range.
  QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(QStringList t) override {
    return QtFuture::makeReadyFuture(QList<std::optional<QString>>(t.size()));
  }
  // Avatars come back as empty bytes straight away, so screens that ask for them go on without any
  // picture data from the engine.
  QFuture<QByteArray> extractFaceAvatar(QString, float, float, float, float, std::array<std::optional<float>, 10>,
                                        quint32) override {
    return QtFuture::makeReadyFuture(QByteArray());
  }
  QFuture<QByteArray> resizeImage(QString, quint32, quint8) override { return QtFuture::makeReadyFuture(QByteArray()); }
  // The same size is reported for whatever path is asked about. That agrees with the pictures from
  // writePhoto, though not with the 64 by 48 PNG that one of the drop tests creates, so no check
  // should take that picture's size from here.
  QFuture<bridge::ImageDimensions> imageDimensions(QString) override {
    return QtFuture::makeReadyFuture(bridge::ImageDimensions{kPhotoW, kPhotoH});
  }
};

// Gives each test a temporary folder with its own database, the recording engine and a pane
// registered with services that point at both. A test usually seeds rows first, then opens the
// window through openShell or one of the helpers above it, and leaves the closing to TearDown,
// whose order matters. Changes written to the database after the window is open need a refresh
// before the screens show them.
class FaceClusterPaneTest : public shell_testing::ShellTest {
 protected:
  // The folder comes first because the database file lies in it, and the pane is registered last,
  // when all the services are set. No window opens here, which lets a test insert its projects
  // before the list is loaded. A fatal failure in SetUp keeps the test body from running.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    // The file is new in a new folder, so each test starts without projects. The empty-list test
    // depends on that.
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("fc.db")), {}});
    FcScreenServices& services = services_;
    // A plain pointer: the fixture stays the owner. Pages and controllers use the database through
    // it, so it has to stay open until TearDown has seen them go.
    services.database = db_.get();
    // A factory, so each call builds a new set of services. Both delays are set to zero to spare
    // the tests the waits, and the engine is passed as a pointer to the fixture's member, which
    // has to outlive any page using it.
    services.detailServices = [this] {
      FcDetailServices d;
      d.initialLoadDelayMs = 0;
      d.dialogSettleMs = 0;
      d.engine = &engine_;
      // Model files resolve to paths in the temporary folder at once. No model is put there, so
      // nothing may actually load one; the recording engine never does.
      d.resolveModelFile = [this](const QString& relative) {
        return QtFuture::makeReadyFuture(dir_.filePath(relative));
      };
      // The engines count as ready: a start of the clustering shows up as this question.
      d.enginesInitialized = [this] {
        ++engine_questions_;
        return true;
      };
      return d;
    };
    // The picker reads chosen_folder_ when it is called, not when it is registered, so a test can
    // set a new answer before each click. An empty string stands for a user who closed the folder
    // dialog, as the avatar export test uses it.
    services.pickFolder = [this](QWidget*) { return chosen_folder_; };
    services.pickImageFiles = [this](QWidget*) { return chosen_files_; };
    registerFaceClusterPane(services);
  }
  // Takes things down from the users to the things used: the held batch, the pane factory, the
  // window, the controllers that outlast their pages, and last the database they all write to.
  void TearDown() override {
    // A test may end while its clustering is still held open. Finishing the batch lets a
    // controller that waits on it come to its end; tests that never started one have a null
    // pointer here.
    if (engine_.batch) engine_.batch->finish();
    // An empty factory replaces the registration, whose callbacks capture this fixture, so the
    // next test can't reach a destroyed one through the rail.
    setPaneFactory(kPaneIndex, {});
    // The project pages' controllers finish closing after their page.
    QList<QPointer<FcProjectDetailController>> closing;
    // The controllers are collected while the window exists, since their pages can't be searched
    // for them afterwards. app_ is null in tests that never open a window, and then the list stays
    // empty and the wait below ends at once.
    if (app_)
      for (FcProjectDetailPage* page : app_->findChildren<FcProjectDetailPage*>()) closing << page->controller();
    // Destroys the window and its pages. Their controllers may still have work to finish, which is
    // what the wait that follows is for.
    app_.reset();
    EXPECT_TRUE(awaitCondition(
        [&] {
          // A QPointer turns null when its object is destroyed, so the wait ends once the last
          // collected controller has gone.
          for (const auto& c : closing)
            if (c) return false;
          return true;
        },
        "project controllers closed"));
    // Closed only now because the controllers waited for above hold a plain pointer to it.
    db_.reset();
    ShellTest::TearDown();
  }

  // Runs the function on the database's writer and waits for its result before returning, which is
  // why callers can capture their locals by reference. It serves reads as well: tests use it to
  // look at what a screen really stored.
  template <typename F>
  auto sql(F fn) {
    return testing_support::awaitResult(db_->runWrite(std::move(fn)));
  }
  // Returns the id of the new row. The seeding helpers chain these ids, project to photo to face,
  // so rows have to be inserted in that order.
  qint64 insert(const char* table, const QVariantMap& row) {
    return sql([&](SqliteConnection& c) { return c.insert(QString::fromLatin1(table), row); });
  }
  // For statements whose result nobody needs. Statement and arguments are captured by value, so
  // the queued write does not depend on the caller's variables.
  void exec(const QString& statement, const QVariantList& args) {
    ASSERT_TRUE(testing_support::awaitFuture(
        db_->runWrite([statement, args](SqliteConnection& c) { return c.execute(statement, args); })));
  }
  // Returns the new project's id. The clustered flag decides which view its page opens with, the
  // persons or the plain photos. mkpath creates every missing level, so the name "A/B test" gives
  // a folder "B test" inside "A" and no error.
  qint64 addProject(const QString& name, bool clustered) {
    const QString folder = dir_.filePath(name);
    QDir().mkpath(folder);
    return insert("fc_projects", {{"name", name}, {"path", folder}, {"created_at", QDateTime::currentMSecsSinceEpoch()},
                                  {"updated_at", 1}, {"is_clustered", clustered ? 1 : 0}});
  }
  // Writes a real picture and the row that describes it. The file goes into the root of the
  // temporary folder, not into the project's, so two photos of one test need different file names
  // or the second overwrites the first.
  qint64 addPhoto(qint64 project, const QString& file, const QList<QRect>& faces, QColor background) {
    const QString path = dir_.filePath(file);
    writePhoto(path, faces, background);
    return insert("fc_images", {{"project_id", project}, {"path", path}, {"width", kPhotoW}, {"height", kPhotoH},
                                {"created_at", 1}, {"is_deleted", 0}});
  }
  // A null QVariant as the name stores an unnamed person, which the screens title by its id. The
  // isolated flag marks a suspected person, kept out of the main list and shown in the suspected
  // column.
  qint64 addCluster(qint64 project, const QVariant& name, bool isolated) {
    return insert("fc_clusters", {{"project_id", project}, {"name", name}, {"is_isolated", isolated ? 1 : 0},
                                  {"created_at", 1}, {"updated_at", 1}});
  }
  // Without a cluster the column stays NULL and the face counts as unclassified. Nose and mouth
  // are set around the box centre, which QRect gives in whole pixels: for kLeft that is (199,
  // 249), so the mouth corners are at (179, 279) and (219, 279).
  qint64 addFace(qint64 image, std::optional<qint64> cluster, const QRect& box) {
    const double cx = box.center().x(), cy = box.center().y();
    return insert("fc_faces", {{"image_id", image},
                               {"cluster_id", cluster ? QVariant(*cluster) : QVariant()},
                               {"x", box.x()}, {"y", box.y()}, {"width", box.width()}, {"height", box.height()},
                               {"confidence", 0.95}, {"feature", QByteArray(8, '\0')},
                               {"left_eye_x", box.left() + box.width() * 0.33}, {"left_eye_y", box.top() + box.height() * 0.4},
                               {"right_eye_x", box.left() + box.width() * 0.67}, {"right_eye_y", box.top() + box.height() * 0.4},
                               {"nose_x", cx}, {"nose_y", cy},
                               {"left_mouth_x", cx - 20}, {"left_mouth_y", cy + 30},
                               {"right_mouth_x", cx + 20}, {"right_mouth_y", cy + 30}});
  }
  // Stored counts and covers, as a saved clustering leaves them.
  void finishProject(qint64 project) {
    // Call it after the last face has been inserted; counts stored earlier would not include what
    // came later. The empty-project test calls it a second time for that reason, once its photos
    // have been added.
    ASSERT_TRUE(testing_support::awaitFuture(
        db_->runWrite([project](SqliteConnection& c) { fc::testing::settleClusteringCounts(c, project); })));
  }

  // A face of a seeded photo: its box and the index of its person in the
  // seed's list (none: a face in no cluster).
  struct SeedFace {
    QRect box;
    // An index, not a database id, since the persons have no id yet when a test writes its list.
    // It must lie within the persons list passed in the same call, because it is used as a
    // subscript directly.
    std::optional<int> person;
  };
  struct Seeded {
    qint64 project = 0;
    // Ids in the order of the seed. The faces of all photos run on in one flat list, photo by
    // photo: with two faces on the first photo, faces[1] is its second face and faces[2] the first
    // face of the next photo.
    QList<qint64> persons, photos, faces;
  };
  // A clustered project [name] with [persons] (name, suspected) and one photo
  // per entry of [photos], filed as [prefix] + number + ".jpg" on the colours
  // of kBackgrounds in turn; counts and covers stored as a clustering leaves them.
  Seeded seedClusteredProject(const QString& name, const QString& prefix, const QList<std::pair<QVariant, bool>>& persons,
                              const QList<QList<SeedFace>>& photos) {
    Seeded out;
    out.project = addProject(name, true);
    // Persons go in before any photo because the faces below need their cluster ids.
    for (const auto& [person, suspected] : persons) out.persons << addCluster(out.project, person, suspected);
    for (int i = 0; i < photos.size(); ++i) {
      QList<QRect> boxes;
      for (const SeedFace& f : photos[i]) boxes << f.box;
      // File numbers start at 1 while the lists start at 0, so photos[0] with the prefix "p" is
      // the file "p1.jpg". Tests that touch a file by its name rely on this.
      const qint64 photo = addPhoto(out.project, prefix + QString::number(i + 1) + QStringLiteral(".jpg"), boxes,
                                    kBackgrounds[i % std::size(kBackgrounds)]);
      out.photos << photo;
      for (const SeedFace& f : photos[i]) {
        // Turns the person's index into the cluster id it received above, or leaves the face
        // without a cluster.
        out.faces << addFace(photo, f.person ? std::optional(out.persons[*f.person]) : std::nullopt, f.box);
      }
    }
    // Comes last so that the stored counts and covers take in all the rows just written.
    finishProject(out.project);
    return out;
  }

  // The fixture keeps the window and hands out a reference, valid until TearDown or a second call
  // replaces it. The fixed size matters to layout checks and keeps the screenshots comparable.
  App& openShell() {
    app_ = openSignedInShell(QSize(1400, 860));
    return *app_;
  }
  // Returns null when the rail has no such entry, the pane is of another type or its list does not
  // finish loading, so the caller needs one check. Waiting for the load means the projects are
  // known before a test looks for a card.
  FaceClusterPane* openPaneFromRail(App& app) {
    NavRailButton* entry = app.railButton(kPaneIndex);
    if (!entry) return nullptr;
    click(reinterpret_cast<QWidget*>(entry));
    auto* pane = qobject_cast<FaceClusterPane*>(app.currentPane());
    if (pane && !awaitCondition([&] { return !pane->controller()->isLoading(); }, "project list loaded")) return nullptr;
    return pane;
  }
  // Opens [project] from the rail and its card; its page once shown.
  FcProjectDetailPage* openProjectPage(qint64 project) {
    // Opens the window itself, so a test calls it once, after seeding, and then reaches the window
    // through app_. Any step that fails gives null.
    App& app = openShell();
    FaceClusterPane* pane = openPaneFromRail(app);
    if (!pane) return nullptr;
    FcProjectCard* projectCard = card(pane, project);
    if (!projectCard) return nullptr;
    // The container receives the click, since that inner frame and not the outer card widget is
    // what reacts to the mouse.
    click(projectCard->container());
    return awaitChild<FcProjectDetailPage>(&app);
  }
  // The person view of [project] opened as above.
  FcClusteredView* openClusteredView(qint64 project) {
    // Meant for projects seeded as clustered. For another project the page never grows this view,
    // so the wait runs out and null comes back.
    FcProjectDetailPage* page = openProjectPage(project);
    return page ? awaitChild<FcClusteredView>(page) : nullptr;
  }
  // A click where the user clicks: on the card's hoverable frame.
  void openCard(FcProjectCard* c) {
    ASSERT_NE(c, nullptr);
    click(c->container());
  }
  // Waits until a visible card for the project exists. The list replaces its cards on a reload, so
  // hidden old ones are passed over, and the pointer returned should not be kept across an action
  // that reloads the list.
  FcProjectCard* card(FaceClusterPane* pane, qint64 projectId) {
    FcProjectCard* found = nullptr;
    EXPECT_TRUE(awaitCondition(
        [&] {
          for (FcProjectCard* c : pane->findChildren<FcProjectCard*>())
            if (c->project().id == projectId && c->isVisible()) found = c;
          return found != nullptr;
        },
        "project card"));
    return found;
  }

  // Declared first and so destroyed last: the database file and the photos lie in it, and members
  // go in the reverse order of their declaration.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<App> app_;
  FcScreenServices services_;
  int engine_questions_ = 0;
  // Pages reach the engine through a plain pointer. It is declared after app_ and would be
  // destroyed before it, so the window has to be taken down explicitly in TearDown while the
  // engine still exists.
  RecordingEngine engine_;
  // The next answer of the folder picker, set before the click that opens it. Empty means the
  // choice was cancelled.
  QString chosen_folder_;
  QStringList chosen_files_;
};

// Compares the whole text, not a part of it, and skips hidden labels, so text left in a closed
// message doesn't count as shown.
bool labelShown(QWidget* root, const QString& text) {
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisible() && l->text() == text) return true;
  return false;
}

// A missing hint and a hidden one both give the empty string, so a wait for a certain text covers
// both cases.
QString hintText(QWidget* root) {
  auto* hint = root->findChild<QLabel*>(QStringLiteral("fcHint"));
  return hint && hint->isVisible() ? hint->text() : QString();
}

// Tiles of a view that has been replaced can live on hidden until they are deleted. Leaving them
// out keeps the counts and the first tile those of the photos on screen.
QList<FcFacePhotoTile*> visibleTiles(QWidget* root) {
  QList<FcFacePhotoTile*> out;
  for (FcFacePhotoTile* t : root->findChildren<FcFacePhotoTile*>())
    if (t->isVisible()) out << t;
  return out;
}

// Every shown photo has finished loading its faces and draws at least one box,
// [accented] of them in the accent colour in total.
bool photosBoxed(QWidget* root, int photos, int accented) {
  // The tile count is checked first, so a view that still shows the previous person's photos
  // usually fails here. With two persons on photos 1 and 3 and one on photo 2, the first person
  // gives 3 tiles with 5 boxes, 3 of them accented: photosBoxed(view, 3, 3).
  const QList<FcFacePhotoTile*> tiles = visibleTiles(root);
  if (tiles.size() != photos) return false;
  int accents = 0;
  for (FcFacePhotoTile* t : tiles) {
    // One tile that is still loading fails the whole check, because the accents can't be added up
    // before all the faces are known. Polling calls it again.
    if (t->annotations()->loading() || t->annotations()->boxes().isEmpty()) return false;
    for (const FaceAnnotationBox& b : t->annotations()->boxes()) accents += b.accent ? 1 : 0;
  }
  return accents == accented;
}

// Doesn't look at visibility, unlike hintText, and gives an empty string when there is no title
// label.
QString paneTitle(QWidget* root) {
  auto* title = root->findChild<QLabel*>(QStringLiteral("fcPhotoPaneTitle"));
  return title ? title->text() : QString();
}

// Walks one window through the four places a face can end up in: a named person, an unnamed one, a
// suspected one and none at all, and then adds a person. Each step waits for a state that the step
// before could not already satisfy.
TEST_F(FaceClusterPaneTest, ClusteredProjectShowsPersonsSuspectedAndUnclassifiedPhotosWithFaceBoxes) {
  const Seeded seed = seedClusteredProject(
      QStringLiteral("毕业合影"), QStringLiteral("p"), {{QStringLiteral("张三"), false}, {QVariant(), false}, {QVariant(), true}},
      {{{kLeft, 0}, {kRight, 1}}, {{kMiddle, 0}}, {{kLeft, 0}, {kRight, 1}}, {{kMiddle, 2}}, {{kLeft, std::nullopt}}});
  // From the seed, 张三 is on photos 1, 2 and 3, the unnamed person on 1 and 3, the suspected one on
  // 4, and photo 5 has a face without a person. The expected tile and accent counts below follow:
  // 3 and 3, 2 and 2, 1 and 1, 1 and 1.
  const qint64 project = seed.project, a = seed.persons[0], b = seed.persons[1], suspect = seed.persons[2];
  const qint64 p4 = seed.photos[3], p5 = seed.photos[4];

  App& app = openShell();
  FaceClusterPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  FcProjectCard* projectCard = card(pane, project);
  ASSERT_NE(projectCard, nullptr);
  EXPECT_NE(projectCard->findChild<QLabel*>(QStringLiteral("fcClusteredBadge")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/01_project_list"));

  openCard(projectCard);
  auto* page = awaitChild<FcProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  auto* view = awaitChild<FcClusteredView>(page);
  ASSERT_NE(view, nullptr);
  FcClusteredController* c = view->controller();
  // The person with the most photos opens first: its three photos, its
  // faces accented, the other person's white.
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && photosBoxed(view, 3, 3); }, "the first person's photos"));
  // Three clusters were seeded, but the suspected one isn't part of this list.
  EXPECT_EQ(c->clusters().size(), 2);
  EXPECT_EQ(c->lastSelectedClusterId(), a);
  EXPECT_EQ(paneTitle(view), QStringLiteral("张三"));
  saveScreenshot(&app, QStringLiteral("face_cluster/02_person"));

  // An unnamed person is titled by its id.
  click(view->findChild<QWidget*>(QStringLiteral("cluster_%1").arg(b)));
  ASSERT_TRUE(awaitCondition([&] { return photosBoxed(view, 2, 2); }, "the unnamed person's photos boxed"));
  EXPECT_EQ(paneTitle(view), QStringLiteral("人物 #%1").arg(b));
  saveScreenshot(&app, QStringLiteral("face_cluster/03_unnamed_person"));


  // Suspected: the column opens with its hint, then its person's photo.
  click(view->findChild<QWidget*>(QStringLiteral("fcSuspectedEntry")));
  ASSERT_TRUE(awaitCondition([&] { return hintText(view) == QStringLiteral("选择一个人物查看"); }, "suspected hint"));
  ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("fcSuspectedColumn")), nullptr);
  click(view->findChild<QWidget*>(QStringLiteral("isolated_cluster_%1").arg(suspect)));
  ASSERT_TRUE(awaitCondition([&] { return photosBoxed(view, 1, 1); }, "the suspected person's photo boxed"));
  // The counts would also fit the unclassified photo, so the id settles that it is the suspected
  // person's.
  EXPECT_EQ(visibleTiles(view).first()->imageId(), p4);
  saveScreenshot(&app, QStringLiteral("face_cluster/04_suspected"));

  // A modifier held on an entry changes nothing.
  click(view->findChild<QWidget*>(QStringLiteral("fcUnclassifiedEntry")), Qt::ControlModifier);
  // Lets a selection that was wrongly queued take effect before the check that none happened;
  // without this turn the check could pass too early.
  testing_support::processPendingEvents();
  EXPECT_FALSE(c->isUnclassifiedSelected());

  // Unclassified: the photo whose face has no person, its face accented.
  click(view->findChild<QWidget*>(QStringLiteral("fcUnclassifiedEntry")));
  // The title belongs to the condition: the suspected person shown just before also has one photo
  // with one accented box, so photosBoxed alone would be true before the view has changed.
  ASSERT_TRUE(awaitCondition(
      [&] { return paneTitle(view) == QStringLiteral("未分类") && photosBoxed(view, 1, 1); }, "the unclassified photo boxed"));
  EXPECT_EQ(visibleTiles(view).first()->imageId(), p5);
  saveScreenshot(&app, QStringLiteral("face_cluster/05_unclassified"));

  // The add-person tile: a blank name creates an unnamed person. (The
  // creation's project-updated event reloads the view, which selects the
  // first person again.)
  click(view->findChild<QWidget*>(QStringLiteral("fcAddPersonTile")));
  auto* personName = awaitChild<QLineEdit>(&app, QStringLiteral("fcPersonName"));
  ASSERT_NE(personName, nullptr);
  // The dialog starts with a suggested name, so the blank one has to be typed over it; otherwise
  // the person would be created with the suggestion.
  EXPECT_EQ(personName->text(), c->getNextDefaultClusterName());
  saveScreenshot(&app, QStringLiteral("face_cluster/06_add_person"));
  personName->setText(QStringLiteral("  "));
  click(app.findChild<QPushButton*>(QStringLiteral("fcCreatePersonButton")));
  // Done once the reload after the creation has selected the first person again.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Each part excludes a state in between: the new person not yet listed, the reload still
        // running, the selection not yet back on the first person, and the tiles not yet loaded.
        return c->clusters().size() == 3 && !c->isLoading() && c->lastSelectedClusterId() == a &&
               photosBoxed(view, 3, 3);
      },
      "the new person"));
  // The new id isn't returned to the test, so the person is found by ruling out the two known
  // ones. The suspected cluster needs no exclusion, as it is not in this list.
  std::optional<ClusterModel> created;
  for (const ClusterModel& m : c->clusters())
    if (m.id != a && m.id != b) created = m;
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(created->name.has_value());
  auto* tile = awaitChild<FcPersonItem>(view, QStringLiteral("cluster_%1").arg(created->id));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->nameEditor()->text(), QStringLiteral("人物 #%1").arg(created->id));
  saveScreenshot(&app, QStringLiteral("face_cluster/07_person_added"));
}

// More persons than the column shows at once: the list scrolls, and both
// columns of cards stay whole beside its bar, as do the suspected ones.
TEST_F(FaceClusterPaneTest, BothColumnsOfPersonCardsStayWholeBesideTheScrollBar) {
  // Persons 0 to 13 are confirmed and 14 to 27 suspected, each with one photo and one face.
  // Fourteen cards in two columns make seven rows, enough that both lists have to scroll; the
  // check for a visible bar below depends on that.
  QList<std::pair<QVariant, bool>> persons;
  QList<QList<SeedFace>> photos;
  for (int i = 0; i < 28; ++i) {
    persons.append({QStringLiteral("人物%1").arg(i), i >= 14});
    photos.append({{kMiddle, i}});
  }
  const Seeded seed = seedClusteredProject(QStringLiteral("年会"), QStringLiteral("n"), persons, photos);
  FcClusteredView* view = openClusteredView(seed.project);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !view->controller()->isLoading() && view->controller()->clusters().size() == 14; },
                             "the persons"));
  click(view->findChild<QWidget*>(QStringLiteral("fcSuspectedEntry")));
  ASSERT_TRUE(awaitCondition([&] { return view->findChild<QWidget*>(QStringLiteral("fcSuspectedColumn")) != nullptr; },
                             "the suspected column"));
  testing_support::processPendingEvents();
  saveScreenshot(app_.get(), QStringLiteral("face_cluster/08_many_persons"));
  // Both lists go through the same checks, with the trace naming the one that failed.
  for (const char* column : {"fcPersonList", "fcSuspectedColumn"}) {
    SCOPED_TRACE(column);
    auto* panel = view->findChild<QWidget*>(QString::fromLatin1(column));
    ASSERT_NE(panel, nullptr);
    auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The column lays its cards out over a few turns once it is shown.
    const auto laidOut = [&] {
      // Collects the distinct left edges of the cards. Before the layout has run they can share
      // one position, so two different edges together with a visible scroll bar show that it is
      // done.
      QSet<int> lefts;
      for (FcPersonItem* card : scroll->widget()->findChildren<FcPersonItem*>())
        lefts.insert(card->mapTo(scroll->viewport(), QPoint(0, 0)).x());
      return scroll->verticalScrollBar()->isVisible() && lefts.size() >= 2;
    };
    ASSERT_TRUE(awaitCondition(laidOut, "the cards laid out beside a scroll bar"));
    const QList<FcPersonItem*> cards = scroll->widget()->findChildren<FcPersonItem*>();
    ASSERT_GE(cards.size(), 4);
    QSet<int> lefts;
    for (FcPersonItem* card : cards) {
      // Measured in viewport coordinates, the area that remains beside the bar. QRect::right() is
      // left + width - 1, so in a viewport 200 wide the last allowed value is 199, hence the - 1
      // in the comparison below.
      const QRect at(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
      lefts.insert(at.left());
      EXPECT_GE(at.left(), 0) << card->objectName().toStdString();
      EXPECT_LE(at.right(), scroll->viewport()->width() - 1) << card->objectName().toStdString();
    }
    EXPECT_EQ(lefts.size(), 2);  // two columns
  }
}

// Follows one project from the empty list to a running clustering, so each part works on what the
// one before has left behind.
TEST_F(FaceClusterPaneTest, EmptyListCreatesAProjectAndAnUnclusteredProjectStartsClustering) {
  App& app = openShell();
  FaceClusterPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pane->findChild<QWidget*>(QStringLiteral("fcEmptyCreateTile")) &&
                                          pane->findChild<QWidget*>(QStringLiteral("fcEmptyCreateTile"))->isVisible(); },
                             "the create tile"));
  saveScreenshot(&app, QStringLiteral("face_cluster/10_empty_list"));

  // A blank name keeps the dialog open; a name creates and opens the project.
  click(pane->findChild<QWidget*>(QStringLiteral("fcEmptyCreateTile")));
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("fcProjectName"));
  ASSERT_NE(name, nullptr);
  auto* create = awaitChild<QPushButton>(&app, QStringLiteral("fcCreateProjectButton"));
  ASSERT_NE(create, nullptr);
  // Spaces only: neither a project may appear nor the dialog close, and the events are processed
  // before both are checked so that a late creation would be seen.
  name->setText(QStringLiteral("   "));
  click(create);
  testing_support::processPendingEvents();
  EXPECT_TRUE(pane->controller()->projects().isEmpty());
  EXPECT_NE(app.findChild<QLineEdit*>(QStringLiteral("fcProjectName")), nullptr);
  name->setText(QStringLiteral("  春游  "));
  saveScreenshot(&app, QStringLiteral("face_cluster/11_create_dialog"));
  click(create);
  auto* page = awaitChild<FcProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  // One project and not two also shows that the refused blank attempt left nothing behind. Its
  // name has lost the spaces typed around it.
  ASSERT_EQ(pane->controller()->projects().size(), 1);
  EXPECT_EQ(pane->controller()->projects().first().name, QStringLiteral("春游"));
  // Without a photo the toolbar is empty.
  ASSERT_TRUE(awaitCondition([&] { return !page->controller()->isLoading(); }, "project loaded"));
  EXPECT_TRUE(page->toolbar()->findChildren<QPushButton*>().isEmpty());

  // Photos added to it show on its page with the start button; the start
  // dialog's choice reaches the engine's face batch.
  const qint64 project = pane->controller()->projects().first().id;
  // The photos go straight into the database, behind the page's back, so the counts have to be
  // settled and the project refreshed before the page can show them.
  addPhoto(project, QStringLiteral("u1.jpg"), {QRect(300, 150, 160, 200)}, QColor(0x4A, 0x6F, 0x8C));
  addPhoto(project, QStringLiteral("u2.jpg"), {QRect(200, 150, 160, 200)}, QColor(0x6C, 0x8C, 0x4A));
  finishProject(project);
  ASSERT_TRUE(testing_support::awaitFuture(page->controller()->refreshProject()));
  QPushButton* start = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Looked up again on each try, because the toolbar makes new buttons when its state
        // changes. When the wait succeeds, start holds the button of the current toolbar.
        start = page->toolbar()->button(FcToolbarItem::start);
        return start && page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^fcUnclusterPhoto_"))).size() == 2;
      },
      "the project's photos"));
  EXPECT_EQ(start->property("fcText").toString(), QStringLiteral("开始分片"));
  EXPECT_NE(page->toolbar()->button(FcToolbarItem::targetPersonImport), nullptr);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("fcPhotoCount"))->text(), QStringLiteral("共 2张照片"));
  saveScreenshot(&app, QStringLiteral("face_cluster/12_unclustered_project"));
  click(start);
  auto* dialog = awaitChild<StartClusteringConfirmDialog>(&app);
  ASSERT_NE(dialog, nullptr);
  // The third quality choice and the switch for passers-by are the two inputs that the engine
  // options below are checked against.
  click(dialog->qualityButton(2));
  click(dialog->passersbyButton(true));
  saveScreenshot(&app, QStringLiteral("face_cluster/13_start_dialog"));
  click(dialog->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return engine_.lastOptions.has_value(); }, "the clustering started"));
  // Quality index 2 has to arrive as 0.7, and the passers-by switch as saliency detection turned
  // on with a threshold of 0.65. Exact comparison works because the expected values are float
  // literals too, not doubles rounded on the way.
  EXPECT_EQ(engine_.lastOptions->faceQualityThreshold, std::optional<float>(0.7f));
  EXPECT_EQ(engine_.lastOptions->enableSaliencyDetection, std::optional<bool>(true));
  EXPECT_EQ(engine_.lastOptions->saliencyThreshold, std::optional<float>(0.65f));
  // Both photos of the project went into the batch.
  EXPECT_EQ(engine_.lastPaths.size(), 2);
  // While it runs: no target-person button, the disabled "处理中...".
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->button(FcToolbarItem::running) != nullptr; }, "running"));
  // The engine holds its batch open, so the running state stays put for these checks and the
  // screenshot, and ends when TearDown finishes the batch.
  EXPECT_FALSE(page->toolbar()->button(FcToolbarItem::running)->isEnabled());
  EXPECT_EQ(page->toolbar()->button(FcToolbarItem::targetPersonImport), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/14_running"));
}

// Covers the import from a dropped folder and the removal of what it brought in, with the overlay
// and the toolbar following along.
TEST_F(FaceClusterPaneTest, DroppedFolderOfPhotosFillsANewProjectsPhotosView) {
  // A folder of generated photos beside a file that is no photo.
  const QString folder = dir_.filePath(QStringLiteral("drop"));
  // The three files cover three rules of the scan: a suffix in capitals counts, subfolders are
  // entered, and a file that is no picture is left out. Two photos are expected in the end.
  QDir().mkpath(folder + QStringLiteral("/sub"));
  writePhoto(folder + QStringLiteral("/a.JPG"), {QRect(300, 150, 160, 200)}, QColor(0x4A, 0x6F, 0x8C));
  writePhoto(folder + QStringLiteral("/sub/b.jpg"), {QRect(200, 150, 160, 200)}, QColor(0x6C, 0x8C, 0x4A));
  QFile ini(folder + QStringLiteral("/desktop.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[.ShellClassInfo]");
  ini.close();
  const qint64 project = addProject(QStringLiteral("拖入"), false);
  FcProjectDetailPage* page = openProjectPage(project);
  ASSERT_NE(page, nullptr);
  App& app = *app_;
  auto* pane = qobject_cast<FaceClusterPane*>(app.currentPane());
  ASSERT_NE(pane, nullptr);
  auto* view = awaitChild<FcUnclusterView>(page);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("fcPickImageTile")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/15_empty_photos_view"));
  // The pane refreshes the project after the import and after the removal
  // (twice each); the test ends after that, since that refresh does not
  // outlive the pane's controller.
  int paneChanges = 0;
  // Connected before the import starts, so none of the refreshes it causes are missed in the
  // count.
  QObject::connect(pane->controller(), &FcProjectController::changed, pane, [&] { ++paneChanges; });
  // The import shows the loading overlay with its count and a cancel.
  QFuture<void> import = view->importDropped({folder});
  ASSERT_TRUE(awaitCondition(
      [&] {
        // There may be no overlay yet on the first tries, hence the null check. The import's
        // future is awaited only after this, since the overlay can be seen just while the import
        // runs.
        LoadingOverlay* overlay = ViewUtilLoading::overlay();
        return overlay && overlay->isVisible();
      },
      "import overlay"));
  EXPECT_TRUE(ViewUtilLoading::ui().message.startsWith(QStringLiteral("正在导入照片 ("))) << ViewUtilLoading::ui().message.toStdString();
  EXPECT_TRUE(ViewUtilLoading::hasCancelAction());
  saveScreenshot(&app, QStringLiteral("face_cluster/15b_import_overlay"));
  ASSERT_TRUE(testing_support::awaitFuture(import));
  // The overlay is counted by reference, so a show without its matching hide would leave a number
  // above zero here and cover the window for good.
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The controller learns of the photos before the view has built their widgets, so both are
        // part of the wait.
        return page->controller()->images().size() == 2 &&
               page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^fcUnclusterPhoto_"))).size() == 2;
      },
      "the dropped photos"));
  // The toolbar follows the controller's change on the next turn of the loop.
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->button(FcToolbarItem::start) != nullptr; }, "start button"));

  // Ctrl+A selects both; the delete asks about 2 photos.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->unclusterController()->selectedImageIds().size(), 2);
  saveScreenshot(&app, QStringLiteral("face_cluster/16_dropped_photos_selected"));
  view->askDeleteSelected();
  auto* content = awaitChild<QLabel>(&app, QStringLiteral("confirmContent"));
  ASSERT_NE(content, nullptr);
  QTextDocument text;
  // The label holds rich text. Passing it through a QTextDocument strips the markup, so the check
  // is on the words a user reads.
  text.setHtml(content->text());
  EXPECT_EQ(text.toPlainText(), QStringLiteral("确定要删除 2 张照片 吗？删除后无法撤销。"));
  click(app.findChild<QWidget*>(QStringLiteral("confirmOk")));
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images().isEmpty(); }, "photos removed"));
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->findChildren<QPushButton*>().isEmpty(); }, "empty toolbar"));
  // The pictures' sizes are filled in by a task of their own, which is waited for so that it
  // doesn't still run when the window and the database are taken down.
  ASSERT_TRUE(testing_support::awaitFuture(view->unclusterController()->dimensionFill()));
  // Two changes for the import and two for the removal make four.
  ASSERT_TRUE(awaitCondition([&] { return paneChanges >= 4; }, "pane refreshed"));
  testing_support::processPendingEvents();
}

// Goes through the toolbar of a clustered project button by button. Dialogs are closed with
// popCurrentRoute after a look at them, so they change nothing, up to the re-clustering, which is
// confirmed and really resets the project.
TEST_F(FaceClusterPaneTest, ClusteredPageToolbarDialogsAndRecluster) {
  // Photo 1 holds both persons and photo 2 just 张三. The export dialog's figures come from this:
  // two persons, and at most two faces on one photo.
  const Seeded seed = seedClusteredProject(QStringLiteral("A/B test"), QStringLiteral("c"),
                                           {{QStringLiteral("张三"), false}, {QStringLiteral("李四"), false}},
                                           {{{kLeft, 0}, {kRight, 1}}, {{kLeft, 0}}});
  const qint64 project = seed.project, b = seed.persons[1];
  FcProjectDetailPage* page = openProjectPage(project);
  ASSERT_NE(page, nullptr);
  App& app = *app_;
  auto* pane = qobject_cast<FaceClusterPane*>(app.currentPane());
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(awaitChild<FcClusteredView>(page), nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->button(FcToolbarItem::exportResult) != nullptr; }, "toolbar"));
  EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("fcPhotoCount"))->isVisible());
  // The seeded project has not been split into scenes, so the button offers the split. The same
  // toolbar item reads "编辑场景" once the project is marked as split.
  EXPECT_EQ(page->toolbar()->button(FcToolbarItem::scenes)->property("fcText").toString(), QStringLiteral("拆分场景"));
  saveScreenshot(&app, QStringLiteral("face_cluster/30_clustered_toolbar"));

  // The naming menu opens 4 below its button.
  QPushButton* naming = page->toolbar()->button(FcToolbarItem::naming);
  click(naming);
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("fcNamingMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return menu->isVisible(); }, "naming menu"));
  // (The screen may push it sideways, never up or down.)
  EXPECT_EQ(menu->pos().y(), naming->mapToGlobal(QPoint(0, naming->height() + 4)).y());
  QStringList entries;
  for (QAction* action : menu->actions()) entries << action->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("自动命名"), QStringLiteral("协助命名")}));
  EXPECT_TRUE(fcMenuIsDark(menu));
  // A backdrop of black at 10 % covers the window while the menu is open.
  QPointer<QWidget> barrier = app.findChild<QWidget*>(QStringLiteral("fcNamingBarrier"));
  ASSERT_TRUE(barrier);
  EXPECT_TRUE(barrier->isVisible());
  // The backdrop has to cover the whole window, or a press on an uncovered part would reach the
  // page under the open menu.
  EXPECT_EQ(barrier->geometry(), app.rect());
  {
    // The green export button seen through the backdrop keeps 90 % of its light.
    QPushButton* green = page->toolbar()->button(FcToolbarItem::exportResult);
    // A point 4 inside the left edge at half height lies on the button's fill and away from its
    // centred text, so the colour read is a flat one.
    const QPoint at = green->mapTo(&app, QPoint(4, green->height() / 2));
    const QColor veiled = app.grab().toImage().pixelColor(at);
    // The same pixel is read with and without the backdrop, which is then shown again because the
    // menu is still open and the later steps expect it.
    barrier->hide();
    const QColor clear = app.grab().toImage().pixelColor(at);
    barrier->show();
    // Makes sure that the bright green button was really hit: on a dark pixel the 90 % check below
    // would hold almost by itself. With 210 unveiled, about 189 is expected under the backdrop,
    // and the 3 allows for rounding.
    EXPECT_GT(clear.green(), 200);
    EXPECT_NEAR(veiled.green(), clear.green() * 0.9, 3);
  }
  saveScreenshot(&app, QStringLiteral("face_cluster/31_naming_menu"));
  // "文件名命名" closes the menu and its backdrop, then opens its guide.
  QMenu* automatic = menu->actions().first()->menu();
  ASSERT_NE(automatic, nullptr);
  // Entry 0 of this submenu is the OCR naming and entry 1 the naming by file name. Triggering the
  // action directly spares moving a mouse through the submenu.
  automatic->actions().at(1)->trigger();
  ASSERT_TRUE(awaitCondition([&] { return !page->namingFlyout()->isOpen(); }, "naming menu closed"));
  ASSERT_TRUE(awaitCondition([&] { return !barrier; }, "backdrop gone with the menu"));
  ASSERT_NE(awaitChild<QWidget>(&app, QStringLiteral("referenceAutoNameIntroDialog")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/32_file_name_naming"));
  // Closes the guide without starting the naming, so the persons keep their names for the steps
  // that follow.
  ASSERT_TRUE(popCurrentRoute(app.findChild<QWidget*>(QStringLiteral("referenceAutoNameIntroDialog"))));
  // "OCR 命名" opens the naming intro, "协助命名" the workbook dialog (the
  // menu closes on each).
  const auto openNamingMenu = [&]() -> QMenu* {
    click(naming);
    // The menu closed before is only deleted later.
    QMenu* shown = nullptr;
    const auto find = [&] {
      // More than one menu of this name can exist at this point, so the visible one is taken; the
      // first match might be the one already closed.
      for (QMenu* m : page->findChildren<QMenu*>(QStringLiteral("fcNamingMenu"))) {
        if (m->isVisible()) shown = m;
      }
      return shown != nullptr;
    };
    return awaitCondition(find, "naming menu") ? shown : nullptr;
  };
  menu = openNamingMenu();
  ASSERT_NE(menu, nullptr);
  automatic = menu->actions().first()->menu();
  automatic->actions().at(0)->trigger();
  ASSERT_TRUE(awaitCondition([&] { return !page->namingFlyout()->isOpen(); }, "naming menu closed"));
  ASSERT_TRUE(popCurrentRoute(awaitChild<AutoNameIntroDialog>(&app)));
  menu = openNamingMenu();
  ASSERT_NE(menu, nullptr);
  QAction* assist = menu->actions().at(1);
  EXPECT_TRUE(assist->isEnabled());
  assist->trigger();
  ASSERT_TRUE(awaitCondition([&] { return !page->namingFlyout()->isOpen(); }, "naming menu closed"));
  auto* assistDialog = awaitChild<AssistNamingDialog>(&app);
  ASSERT_NE(assistDialog, nullptr);
  EXPECT_EQ(assistDialog->exportButton()->text(), QStringLiteral("⇪ 导出Excel"));
  ASSERT_TRUE(popCurrentRoute(assistDialog));

  // The export dialog: two persons, two faces at most on one photo.
  click(page->toolbar()->button(FcToolbarItem::exportResult));
  auto* exportDialog = awaitChild<FcExportDialog>(&app);
  ASSERT_NE(exportDialog, nullptr);
  EXPECT_EQ(exportDialog->countLabel()->text(), QStringLiteral("共 2 个人物"));
  EXPECT_EQ(exportDialog->currentMaxFaceCount(), 2);
  EXPECT_TRUE(exportDialog->groupModeRow()->isVisible());
  // Set before the click, because the picker answers with whatever the field holds at that moment.
  chosen_folder_ = dir_.filePath(QStringLiteral("out"));
  click(exportDialog->chooseFolderButton());
  saveScreenshot(&app, QStringLiteral("face_cluster/33_export_dialog"));
  click(exportDialog->selectPersonsLink());
  auto* selector = awaitChild<PersonSelectorDialog>(&app);
  ASSERT_NE(selector, nullptr);
  // The selector opens with both persons ticked, so the single toggle below takes 李四 out and
  // leaves one of two.
  ASSERT_TRUE(awaitCondition([&] { return !selector->isLoading() && selector->selectedIds().size() == 2; }, "persons"));
  saveScreenshot(&app, QStringLiteral("face_cluster/34_person_selector"));
  selector->toggleSelection(b);
  click(selector->confirmButton());
  ASSERT_TRUE(awaitCondition([&] { return exportDialog->countLabel()->text() == QStringLiteral("已选 1 / 2 个人物"); },
                             "one person chosen"));
  ASSERT_TRUE(popCurrentRoute(exportDialog));

  // The target-person list of a clustered project: tabs, no header buttons.
  click(page->toolbar()->button(FcToolbarItem::scenes));
  ASSERT_NE(awaitChild<FcSceneSplitConfirmDialog>(&app), nullptr) << "scene split options";
  saveScreenshot(&app, QStringLiteral("face_cluster/35_scene_split_options"));
  ASSERT_TRUE(popCurrentRoute(app.findChild<FcSceneSplitConfirmDialog*>()));

  // Re-cluster: the photos view and the start state come back.
  click(page->toolbar()->button(FcToolbarItem::recluster));
  ASSERT_NE(awaitChild<QLabel>(&app, QStringLiteral("confirmContent")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/36_recluster_confirm"));
  click(app.findChild<QWidget*>(QStringLiteral("confirmOk")));
  // The start button comes back when the project no longer counts as clustered. The photos
  // themselves stay, as the count of two below confirms.
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->button(FcToolbarItem::start) != nullptr; }, "start state"));
  ASSERT_NE(awaitChild<FcUnclusterView>(page), nullptr);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("fcPhotoCount"))->text(), QStringLiteral("共 2张照片"));
  saveScreenshot(&app, QStringLiteral("face_cluster/37_after_recluster"));

  // The target-person import dialog from the toolbar.
  click(page->toolbar()->button(FcToolbarItem::targetPersonImport));
  auto* import = awaitChild<ImportTargetPersonDialog>(&app);
  ASSERT_NE(import, nullptr);
  // A picture that already exists from the seed, the first one with the prefix "c", serves as the
  // reference photo.
  chosen_files_ = {dir_.filePath(QStringLiteral("c1.jpg"))};
  click(import->chooseButton());
  saveScreenshot(&app, QStringLiteral("face_cluster/38_target_import"));
  ASSERT_TRUE(popCurrentRoute(import));
  // The pane has taken in the reset before the window goes (its refresh
  // does not outlive its controller).
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Answers by the one project that matters; while it is missing from the list the wait goes
        // on.
        for (const Project& p : pane->controller()->projects())
          if (p.id == project) return !p.isClustered;
        return false;
      },
      "pane refreshed"));
  testing_support::processPendingEvents();
}

TEST_F(FaceClusterPaneTest, SplitProjectEditsScenesAndAvatarExportAsksBeforeItStarts) {
  const Seeded seed = seedClusteredProject(QStringLiteral("春游合影"), QStringLiteral("e"),
                                           {{QStringLiteral("张三"), false}, {QStringLiteral("李四"), false}},
                                           {{{kLeft, 0}, {kRight, 1}}, {{kLeft, 0}}, {{kRight, 1}}});
  // One scene number per photo, in the order of the photo list: photos 1 and 2 go to the first
  // scene and photo 3 to the second. The editor is therefore expected to open with two scenes and
  // two pictures.
  ASSERT_TRUE(testing_support::awaitFuture(
      FcSceneRepository(*db_).replaceProjectScenes(seed.photos, {0, 0, 1}, seed.project)));
  // This flag makes the toolbar offer editing in place of splitting. It is written before the page
  // opens, so it is already there on the first load.
  exec(QStringLiteral("UPDATE fc_projects SET is_scene_split = 1 WHERE id = ?"), {seed.project});
  FcProjectDetailPage* page = openProjectPage(seed.project);
  ASSERT_NE(page, nullptr);
  App& app = *app_;
  ASSERT_NE(awaitChild<FcClusteredView>(page), nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->toolbar()->button(FcToolbarItem::scenes) != nullptr; }, "toolbar"));
  QPushButton* scenes = page->toolbar()->button(FcToolbarItem::scenes);
  EXPECT_EQ(scenes->property("fcText").toString(), QStringLiteral("编辑场景"));
  saveScreenshot(&app, QStringLiteral("face_cluster/70_split_project_toolbar"));

  // "编辑场景" opens the editor on the first scene.
  click(scenes);
  auto* editor = awaitChild<FcEditScenesDialog>(&app);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The rows are an optional that stays empty until the scenes are loaded. Scenes and
        // pictures arrive in separate steps, so the pictures have their own loading flag in the
        // condition.
        const auto& rows = editor->controller()->scenes();
        return rows && rows->size() == 2 && !editor->controller()->isLoadingImages() &&
               editor->controller()->sceneImages().size() == 2;
      },
      "scenes loaded"));
  testing_support::processPendingEvents();
  saveScreenshot(&app, QStringLiteral("face_cluster/71_scene_editor"));
  ASSERT_TRUE(popCurrentRoute(editor));

  // "导出所有头像" asks first; cancelling it, or the folder choice, exports nothing.
  const QString out = dir_.filePath(QStringLiteral("avatars"));
  QDir().mkpath(out);
  auto progressShown = [&] { return app.findChild<FcEventProgressDialog*>() != nullptr; };
  click(page->toolbar()->button(FcToolbarItem::exportAvatars));
  ASSERT_NE(awaitChild<QLabel>(&app, QStringLiteral("confirmContent")), nullptr);
  QTextDocument shownText;
  shownText.setHtml(app.findChild<QLabel*>(QStringLiteral("confirmContent"))->text());
  EXPECT_EQ(shownText.toPlainText(), QStringLiteral("将导出所有确定分类的人物头像（不包含疑似分类和未分类）。是否继续？"));
  saveScreenshot(&app, QStringLiteral("face_cluster/72_export_avatars_confirm"));
  // A valid folder is set although the question is about to be cancelled: if an export started
  // anyway, it would have somewhere to go and its progress dialog would show.
  chosen_folder_ = out;
  click(app.findChild<QWidget*>(QStringLiteral("confirmCancel")));
  testing_support::processPendingEvents();
  EXPECT_FALSE(progressShown());
  // This time the question is accepted and the folder choice is what gets cancelled, so both ways
  // out are tried separately.
  chosen_folder_.clear();
  click(page->toolbar()->button(FcToolbarItem::exportAvatars));
  click(awaitChild<QWidget>(&app, QStringLiteral("confirmOk")));
  testing_support::processPendingEvents();
  EXPECT_FALSE(progressShown());
  EXPECT_TRUE(QDir(out).isEmpty());

  // With a folder the progress dialog opens over the page.
  chosen_folder_ = out;
  click(page->toolbar()->button(FcToolbarItem::exportAvatars));
  click(awaitChild<QWidget>(&app, QStringLiteral("confirmOk")));
  ASSERT_TRUE(awaitCondition(progressShown, "export progress"));
  saveScreenshot(&app, QStringLiteral("face_cluster/73_export_progress"));
  // Waiting for the end keeps the export from still running when the window and its database are
  // taken down.
  ASSERT_TRUE(awaitCondition([&] { return !progressShown(); }, "export ended"));
}

// Keeps the order of the menu, so a comparison also checks the sequence. With enabledOnly the
// greyed entries drop out, which shows in one comparison what the user may do.
QStringList entryTexts(const QList<FcMenuEntry>& entries, bool enabledOnly = false) {
  QStringList out;
  for (const FcMenuEntry& e : entries) {
    if (!enabledOnly || e.enabled) out << e.text;
  }
  return out;
}

// The result points into the list passed in, so that list has to stay alive while the entry is
// used; callers keep it in a named variable for that. Null when no entry has this text.
const FcMenuEntry* entry(const QList<FcMenuEntry>& entries, const QString& text) {
  for (const FcMenuEntry& e : entries) {
    if (e.text == text) return &e;
  }
  return nullptr;
}

// Waits for the dialog, so it can be called right after the action that opens it. Markup is
// removed, and an empty string means that no dialog came.
QString confirmText(QWidget* root) {
  auto* content = awaitChild<QLabel>(root, QStringLiteral("confirmContent"));
  if (!content) return {};
  QTextDocument doc;
  doc.setHtml(content->text());
  return doc.toPlainText();
}

// Tests the rules behind the menus mostly through the functions that build them, passing ids and
// positions directly, and opens real menus just where their look or their effect on the selection
// counts. Most dialogs are read and dismissed; the drop at the end is the one step that changes
// the data.
TEST_F(FaceClusterPaneTest, PersonAndPhotoMenusSelectionAndDragRules) {
  const Seeded seed = seedClusteredProject(
      QStringLiteral("班级"), QStringLiteral("m"),
      {{QStringLiteral("张三"), false}, {QStringLiteral("李四"), false}, {QStringLiteral("王五"), false}, {QVariant(), true}},
      {{{kLeft, 0}, {kRight, 1}}, {{kLeft, 0}}, {{kLeft, 0}}, {{kLeft, 2}}, {{kLeft, 3}}});
  const qint64 project = seed.project, a = seed.persons[0], b = seed.persons[1], c3 = seed.persons[2],
               suspect = seed.persons[3];
  // 张三 is on photos 1 to 3 and 李四 shares photo 1, 王五 is alone on photo 4 and the suspected person
  // on photo 5. 张三 therefore has three photos to select from, and two other persons remain as
  // targets.
  const qint64 p1 = seed.photos[0], p2 = seed.photos[1], p3 = seed.photos[2];
  FcProjectDetailPage* page = openProjectPage(project);
  ASSERT_NE(page, nullptr);
  App& app = *app_;
  auto* pane = qobject_cast<FaceClusterPane*>(app.currentPane());
  ASSERT_NE(pane, nullptr);
  auto* view = awaitChild<FcClusteredView>(page);
  ASSERT_NE(view, nullptr);
  FcClusteredController* c = view->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && c->lastSelectedClusterId() == a && photosBoxed(view, 3, 3); },
                             "first person"));
  // Hands back a copy, so it stays valid when the controller reloads its list. An unknown id gives
  // an empty model.
  auto clusterOf = [&](qint64 id) {
    for (const ClusterModel& m : c->allClusters())
      if (m.id == id) return m;
    return ClusterModel{};
  };

  // Right click on an unselected person while two are selected: only it.
  click(view->findChild<QWidget*>(QStringLiteral("cluster_%1").arg(b)), Qt::ControlModifier);
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds().size() == 2; }, "two selected"));
  fcShowClusterContextMenu(view, c, clusterOf(c3), 2, false, Qt::NoModifier, view->mapToGlobal(QPoint(100, 100)));
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds() == QSet<qint64>{c3}; }, "only the clicked person"));
  auto* menu = awaitChild<QMenu>(view, QStringLiteral("fcContextMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(fcMenuIsDark(menu));
  saveScreenshot(&app, QStringLiteral("face_cluster/40_person_menu"));
  menu->close();
  // With one person selected there is nothing to merge it with, so deleting is the sole entry left
  // enabled.
  EXPECT_EQ(entryTexts(fcClusterMenuEntries(view, c, false), true), QStringList{QStringLiteral("删除")});

  // Right click on one of three selected persons keeps three.
  click(view->findChild<QWidget*>(QStringLiteral("cluster_%1").arg(a)), Qt::ControlModifier);
  click(view->findChild<QWidget*>(QStringLiteral("cluster_%1").arg(b)), Qt::ControlModifier);
  // Besides the three selected persons the photos have to be in, or a late load could fall into
  // the steps below.
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds().size() == 3 && !c->isLoadingImages(); }, "three"));
  fcShowClusterContextMenu(view, c, clusterOf(a), 0, false, Qt::NoModifier, view->mapToGlobal(QPoint(100, 100)));
  EXPECT_EQ(c->selectedClusterIds().size(), 3);
  const QList<FcMenuEntry> three = fcClusterMenuEntries(view, c, false);
  ASSERT_TRUE(entry(three, QStringLiteral("合并"))->enabled);
  // Runs the entry's action, which asks first. The dialog is then dismissed, so the three persons
  // stay separate for the rest of the test.
  entry(three, QStringLiteral("合并"))->action();
  EXPECT_EQ(confirmText(&app), QStringLiteral("确定要合并选中的 3 个人物吗？合并后无法撤销。"));
  ASSERT_TRUE(popCurrentRoute(app.findChild<QWidget*>(QStringLiteral("confirmContent"))));
  // The menu may have gone by itself already, hence the check. One left open would take the clicks
  // meant for the page.
  if (auto* m = view->findChild<QMenu*>(QStringLiteral("fcContextMenu"))) m->close();

  // One suspected person selected: merges are off, the texts say 1.
  click(view->findChild<QWidget*>(QStringLiteral("fcSuspectedEntry")));
  ASSERT_TRUE(awaitCondition([&] { return view->findChild<QWidget*>(QStringLiteral("isolated_cluster_%1").arg(suspect)); },
                             "suspected column"));
  fcShowClusterContextMenu(view, c, clusterOf(suspect), 0, true, Qt::NoModifier, view->mapToGlobal(QPoint(100, 100)));
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds() == QSet<qint64>{suspect}; }, "suspected selected"));
  if (auto* m = view->findChild<QMenu*>(QStringLiteral("fcContextMenu"))) m->close();
  const QList<FcMenuEntry> suspected = fcClusterMenuEntries(view, c, true);
  EXPECT_EQ(entryTexts(suspected),
            (QStringList{QStringLiteral("合并"), QStringLiteral("删除"), QStringLiteral("转为确定分类"),
                         QStringLiteral("合并后转为确定分类")}));
  // Merging needs at least two, so with one suspected person both merge entries are off, while
  // deleting and confirming it remain.
  EXPECT_EQ(entryTexts(suspected, true), (QStringList{QStringLiteral("删除"), QStringLiteral("转为确定分类")}));
  entry(suspected, QStringLiteral("删除"))->action();
  EXPECT_EQ(confirmText(&app), QStringLiteral("确定要删除选中的 1 个疑似分类吗？删除后无法撤销。"));
  ASSERT_TRUE(popCurrentRoute(app.findChild<QWidget*>(QStringLiteral("confirmContent"))));

  // Photos of 张三: right click on an unselected photo selects it alone.
  click(view->findChild<QWidget*>(QStringLiteral("cluster_%1").arg(a)));
  ASSERT_TRUE(awaitCondition([&] { return c->lastSelectedClusterId() == a && photosBoxed(view, 3, 3); }, "张三's photos"));
  c->toggleSelection(p1, 0, c->displayedClusterImages(), false);
  // The last argument decides whether the photo is added to the selection or replaces it. Two
  // photos are selected after this line, and the right click on the third has to drop them both.
  c->toggleSelection(p2, 1, c->displayedClusterImages(), true);
  fcShowPhotoContextMenu(view, c, p3, 2, Qt::NoModifier, view->mapToGlobal(QPoint(300, 200)));
  EXPECT_EQ(c->selectedImageIds(), QSet<qint64>{p3});
  ASSERT_NE(awaitChild<QMenu>(view, QStringLiteral("fcContextMenu")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/41_photo_menu"));
  view->findChild<QMenu*>(QStringLiteral("fcContextMenu"))->close();
  const QList<FcMenuEntry> photoMenu = fcPhotoMenuEntries(view, c);
  EXPECT_EQ(entryTexts(photoMenu), (QStringList{QStringLiteral("设为封面"), QStringLiteral("移动到"),
                                                QStringLiteral("复制到…"), QStringLiteral("删除")}));
  // Targets are the confirmed persons other than the one shown: 张三 is missing as the current
  // person, and so is the suspected one.
  EXPECT_EQ(entryTexts(entry(photoMenu, QStringLiteral("移动到"))->submenu),
            (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
  entry(photoMenu, QStringLiteral("删除"))->action();
  EXPECT_EQ(confirmText(&app), QStringLiteral("确定要删除 该照片 吗？删除后无法撤销。"));
  ASSERT_TRUE(popCurrentRoute(app.findChild<QWidget*>(QStringLiteral("confirmContent"))));

  // The copy dialog: "复制" only with a tick.
  entry(photoMenu, QStringLiteral("复制到…"))->action();
  auto* copy = awaitChild<CopyTargetsDialog>(&app);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->copyButton()->isEnabled());
  copy->tickAll();
  // Ticking everything gives the same two persons as the move menu, without the current one.
  EXPECT_EQ(copy->ticked(), (QList<qint64>{b, c3}));
  EXPECT_TRUE(copy->copyButton()->isEnabled());
  saveScreenshot(&app, QStringLiteral("face_cluster/42_copy_to_persons"));
  copy->clearTicks();
  EXPECT_FALSE(copy->copyButton()->isEnabled());
  ASSERT_TRUE(popCurrentRoute(copy));

  // Dragging an unselected photo takes it alone; a selected one takes all.
  c->toggleSelection(p1, 0, c->displayedClusterImages(), false);
  c->toggleSelection(p2, 1, c->displayedClusterImages(), true);
  // Starting the drag returns the photos it carries and, as the next line checks, changes the
  // selection to match them.
  EXPECT_EQ(fcStartPhotoDrag(c, p3), QList<qint64>{p3});
  EXPECT_EQ(c->selectedImageIds(), QSet<qint64>{p3});
  c->toggleSelection(p2, 1, c->displayedClusterImages(), true);
  // p2 was added to the selection after p3 and still comes first, so the dragged photos don't
  // follow the order in which they were picked.
  EXPECT_EQ(fcStartPhotoDrag(c, p2), (QList<qint64>{p2, p3}));
  // What is written into the drag's data has to be read back unchanged, order included, since the
  // target of a drop sees nothing else.
  EXPECT_EQ(fcPhotoIdsOf(fcPhotoIdsMime({p2, p3})), (QList<qint64>{p2, p3}));
  // Refused on the current person; onto 王五 the faces move.
  EXPECT_FALSE(fcAcceptsPhotoDrop(c, a, {p2}));
  // A drag without photos is refused even on a person that would otherwise accept it.
  EXPECT_FALSE(fcAcceptsPhotoDrop(c, c3, {}));
  // The pane refreshes its covers after the move; the test ends after that
  // (its refresh does not outlive its controller).
  int paneChanges = 0;
  QObject::connect(pane->controller(), &FcProjectController::changed, pane, [&] { ++paneChanges; });
  fcDropPhotos(c, c3, {p2});
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The drop starts a write and returns, so the table is polled. Photo 2 has a single face,
        // which is why one value is enough to tell that the move is complete.
        return sql([&](SqliteConnection& conn) {
                 return conn.queryValue(QStringLiteral("SELECT cluster_id FROM fc_faces WHERE image_id = ?"), {p2});
               }).toLongLong() == c3;
      },
      "the photo's face moved"));
  EXPECT_EQ(fcDeletePhotosText(5), QStringLiteral("确定要删除 5 张照片 吗？删除后无法撤销。"));
  ASSERT_TRUE(awaitCondition([&] { return paneChanges > 0; }, "pane covers refreshed"));
  testing_support::processPendingEvents();
}

// Looks at the menu's own entries, not into submenus, and needs the full text. Null when there is
// none.
QAction* menuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// Both dialogs work on the same list: the rename reloads it, and the deletion that follows needs a
// card from after that reload.
TEST_F(FaceClusterPaneTest, CardMenuRenamesAndDeletesAfterConfirmation) {
  const qint64 keep = addProject(QStringLiteral("婚礼"), false);
  const qint64 gone = addProject(QStringLiteral("年会"), false);
  App& app = openShell();
  FaceClusterPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->findChild<QLabel*>()->text(), QStringLiteral("人脸分片"));
  // Read fresh from the controller on each call, so it can be used inside the waits.
  auto projectNames = [&] {
    QStringList names;
    for (const Project& p : pane->controller()->projects()) names << p.name;
    return names;
  };

  // The cards are rebuilt (with their menus) once the covers have loaded.
  ASSERT_TRUE(awaitCondition(
      [&] { return pane->controller()->projectImages().contains(keep) && pane->controller()->projectImages().contains(gone); },
      "covers loaded"));
  testing_support::processPendingEvents();
  // Rename: the trimmed new name is stored and the dialog closes.
  FcProjectCard* keepCard = card(pane, keep);
  ASSERT_NE(keepCard, nullptr);
  QMenu* menu = keepCard->openMenu(keepCard->mapToGlobal(keepCard->rect().center()));
  ASSERT_NE(menuAction(menu, QStringLiteral("重命名")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/20_card_menu"));
  menuAction(menu, QStringLiteral("重命名"))->trigger();
  auto* field = awaitChild<QLineEdit>(&app, QStringLiteral("fcRenameField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("婚礼"));
  // The spaces around the new name must not be stored; the wait below looks for the trimmed one.
  field->setText(QStringLiteral("  婚礼跟拍 "));
  click(app.findChild<QPushButton*>(QStringLiteral("fcRenameOk")));
  ASSERT_TRUE(awaitCondition([&] { return projectNames().contains(QStringLiteral("婚礼跟拍")); }, "renamed"));
  ASSERT_TRUE(awaitCondition([&] { return app.findChild<QLineEdit*>(QStringLiteral("fcRenameField")) == nullptr; },
                             "rename dialog closed"));

  // Delete: only after the confirmation. The rename reloads the pane, which
  // builds its cards anew: the menu's press is dropped with a card it replaced.
  QPointer<FcProjectCard> goneCard;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // Done when two tries in a row find the same card. The first try can't succeed, as
        // goneCard is still null, and if a card is destroyed between tries its QPointer is null
        // too, so a new card at the old address isn't taken for it.
        FcProjectCard* now = card(pane, gone);
        const bool settled = now && now == goneCard;
        goneCard = now;
        return settled;
      },
      "cards built again"));
  menu = goneCard->openMenu(goneCard->mapToGlobal(goneCard->rect().center()));
  menuAction(menu, QStringLiteral("删除"))->trigger();
  auto* content = awaitChild<QLabel>(&app, QStringLiteral("confirmContent"));
  ASSERT_NE(content, nullptr);
  QTextDocument shown;
  shown.setHtml(content->text());
  EXPECT_EQ(shown.toPlainText(), QStringLiteral("确定要删除项目\"年会\"吗？"));
  saveScreenshot(&app, QStringLiteral("face_cluster/21_delete_confirm"));
  // With the question still open both projects have to be there; the deletion may not run ahead of
  // the answer.
  EXPECT_EQ(pane->controller()->projects().size(), 2);
  click(app.findChild<QWidget*>(QStringLiteral("confirmOk")));
  ASSERT_TRUE(awaitCondition([&] { return projectNames() == QStringList{QStringLiteral("婚礼跟拍")}; }, "deleted"));
}

}  // namespace
}  // namespace zv::fc

namespace zv::fc {
namespace {

// Searches the visible tiles only. Null when the photo isn't shown, which click then reports.
FcFacePhotoTile* tileOf(QWidget* root, qint64 imageId) {
  for (FcFacePhotoTile* t : visibleTiles(root))
    if (t->imageId() == imageId) return t;
  return nullptr;
}

// Unlike hintText this returns the text even when the label is hidden; a sidebar without the label
// gives an empty string.
QString sidebarHint(ImageDetailSidebar* sidebar) {
  auto* hint = sidebar->findChild<QLabel*>(QStringLiteral("fcSidebarHint"));
  return hint ? hint->text() : QString();
}

// The values follow the order in which the sidebar holds its labels, expected as file name,
// dimensions and file size.
QStringList detailValues(ImageDetailSidebar* sidebar) {
  QStringList out;
  for (QLabel* l : sidebar->findChildren<QLabel*>(QStringLiteral("fcDetailValue"))) out << l->text();
  return out;
}

// The sidebar's faces have loaded and every avatar has its photo size.
bool sidebarSettled(ImageDetailSidebar* sidebar, int faces) {
  // The number of faces is checked first, because a sidebar that has no faces yet has no avatars
  // either and would pass the loop below at once.
  if (sidebar->loading() || sidebar->faces().size() != faces) return false;
  for (FaceBoxAvatarWidget* a : sidebar->findChildren<FaceBoxAvatarWidget*>())
    if (a->showsPlaceholder()) return false;
  return true;
}

// Uses the sidebar in both directions: it follows the photo selection and renames made elsewhere,
// and it renames a person and switches the view to another one itself.
TEST_F(FaceClusterPaneTest, PhotoSidebarGroupsTheFacesAndGoesToAnotherPerson) {
  const Seeded seed = seedClusteredProject(QStringLiteral("班级合影"), QStringLiteral("s"),
                                           {{QStringLiteral("张三"), false}, {QVariant(), false}},
                                           {{{kLeft, 0}, {kRight, 1}}, {{kLeft, 0}}, {{kLeft, 0}, {kRight, 1}}});
  const qint64 project = seed.project, a = seed.persons[0], b = seed.persons[1];
  const qint64 p1 = seed.photos[0], p2 = seed.photos[1];
  // Index 1 in the flat face list is the second face of the first photo, the unnamed person's one
  // on the right.
  const qint64 bFace = seed.faces[1];
  // The seed leaves the file size out, so it is added before the page loads. 1536 bytes divided by
  // 1024 is the "1.5 KB" expected in the details.
  exec(QStringLiteral("UPDATE fc_images SET file_size = 1536 WHERE id = ?"), {p1});

  FcClusteredView* view = openClusteredView(project);
  ASSERT_NE(view, nullptr);
  App& app = *app_;
  FcClusteredController* c = view->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->lastSelectedClusterId() == a && photosBoxed(view, 3, 3); }, "first person"));
  ImageDetailSidebar* sidebar = view->sidebar();
  ASSERT_TRUE(sidebar->isVisible());
  EXPECT_EQ(sidebarHint(sidebar), QStringLiteral("选择一张照片查看"));

  // One photo: its details, the own group (cover and current) and the other
  // person's face under its fallback name.
  click(tileOf(view, p1));
  ASSERT_TRUE(awaitCondition([&] { return sidebarSettled(sidebar, 2); }, "the photo's faces"));
  EXPECT_EQ(detailValues(sidebar), (QStringList{QStringLiteral("s1.jpg"), QStringLiteral("800 × 600"), QStringLiteral("1.5 KB")}));
  ASSERT_NE(sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarOwnGroup")), nullptr);
  EXPECT_NE(sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarCoverAvatar")), nullptr);
  EXPECT_NE(sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarCurrentAvatar")), nullptr);
  auto* other = sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarOtherGroup"));
  ASSERT_NE(other, nullptr);
  QStringList otherTexts;
  for (QLabel* l : other->findChildren<QLabel*>()) otherTexts << l->text();
  EXPECT_TRUE(otherTexts.contains(QStringLiteral("其他头像")));
  // Photo 1 shows one face of this person, but the count takes in the project's two, on photos 1
  // and 3.
  EXPECT_TRUE(otherTexts.contains(QStringLiteral("共 2 个头像")));
  auto* bName = sidebar->findChild<EditableNameWidget*>(QStringLiteral("fcSidebarName_%1").arg(b));
  ASSERT_NE(bName, nullptr);
  EXPECT_EQ(bName->text(), QStringLiteral("人物 #%1").arg(b));
  saveScreenshot(&app, QStringLiteral("face_cluster/30_sidebar_one_photo"));

  // A rename made elsewhere reaches the name without a reload.
  bus().emitEvent(events::kFcClusterRenamed, QVariantMap{{"clusterId", b}, {"newName", QStringLiteral("李四")}});
  // Checked without a wait: the name field has to take the new name over while the event is being
  // delivered. The event alone stores nothing, so the edit below still has a rename to do.
  EXPECT_EQ(bName->text(), QStringLiteral("李四"));
  EXPECT_EQ(sidebar->names().value(b), QStringLiteral("李四"));

  // Editing the name in the sidebar renames the person once.
  bName->startEditing();
  // The spaces must be cut off before the name is stored, as the comparison below uses the bare
  // one.
  bName->editor()->setText(QStringLiteral(" 王五 "));
  QTest::keyClick(bName->editor(), Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return c->allClusters().size() == 2 && [&] {
    for (const ClusterModel& m : c->allClusters())
      if (m.id == b) return m.name == QStringLiteral("王五");
    return false;
  }(); }, "renamed in the database"));

  // Two photos: the count replaces the details.
  click(tileOf(view, p2), Qt::ControlModifier);
  ASSERT_TRUE(awaitCondition([&] { return sidebarHint(sidebar) == QStringLiteral("已选中2张照片"); }, "two selected"));
  saveScreenshot(&app, QStringLiteral("face_cluster/31_sidebar_two_photos"));

  // A click on the other person's face asks, then shows that person with the
  // same photo selected.
  click(tileOf(view, p1));
  ASSERT_TRUE(awaitCondition([&] { return sidebarSettled(sidebar, 2); }, "one photo again"));
  auto* cell = sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarFace_%1").arg(bFace));
  ASSERT_NE(cell, nullptr);
  // The hand cursor marks another person's face as something to click.
  EXPECT_EQ(cell->cursor().shape(), Qt::PointingHandCursor);
  click(cell);
  auto* ok = awaitChild<QWidget>(&app, QStringLiteral("confirmOk"));
  ASSERT_NE(ok, nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/32_sidebar_go_to_person"));
  click(ok);
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The switch has several stages, and the wait covers them together: the person, the photo
        // carried over, and the sidebar rebuilt with its own group now belonging to the new
        // person.
        return c->lastSelectedClusterId() == b && c->selectedImageIds() == QSet<qint64>{p1} &&
               sidebar->isVisible() && sidebarSettled(sidebar, 2) &&
               sidebar->findChild<QWidget*>(QStringLiteral("fcSidebarCurrentAvatar"));
      },
      "the other person with the same photo"));
  EXPECT_EQ(paneTitle(view), QStringLiteral("王五"));
  saveScreenshot(&app, QStringLiteral("face_cluster/33_sidebar_after_switch"));
}

// The scene tabs, the sort menu and the expanded list share one project here, seeded by hand
// because the counts per person have to differ.
TEST_F(FaceClusterPaneTest, SceneTabsSortMenuAndExpandedList) {
  const QRect left = kLeft, right = kRight;
  const qint64 project = addProject(QStringLiteral("旅行"), true);
  const qint64 a = addCluster(project, QStringLiteral("小明"), false);
  const qint64 b = addCluster(project, QStringLiteral("小红"), false);
  QList<qint64> photos;
  for (int i = 0; i < 4; ++i) {
    photos << addPhoto(project, QStringLiteral("t%1.jpg").arg(i), {left, right}, QColor(0x40 + 20 * i, 0x60, 0x80));
    addFace(photos.last(), a, left);
    // 小明 is on all four photos and 小红 on the first two, so sorting by photo count gives a clear
    // order in both directions.
    if (i < 2) addFace(photos.last(), b, right);
  }
  finishProject(project);
  // The first photo forms scene one and the other three scene two. For 小明 the tabs therefore show
  // 4 in total and 3 in the second scene.
  ASSERT_TRUE(testing_support::awaitFuture(FcSceneRepository(*db_).replaceProjectScenes(photos, {0, 1, 1, 1}, project)));

  FcClusteredView* view = openClusteredView(project);
  ASSERT_NE(view, nullptr);
  App& app = *app_;
  FcClusteredController* c = view->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->lastSelectedClusterId() == a && photosBoxed(view, 4, 4); }, "first person"));

  // "全部" and the two scenes with the person's counts; a tab filters the
  // grid while the header keeps the person's total.
  auto* all = awaitChild<FcSceneTabChip>(view, QStringLiteral("fcSceneTab_0"));
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->selected());
  EXPECT_EQ(all->tab().label, QStringLiteral("全部"));
  EXPECT_EQ(all->tab().count, 4);
  // Tab 0 is the one for everything, so the scenes count from 1 and tab 2 is the second scene.
  auto* second = view->findChild<FcSceneTabChip*>(QStringLiteral("fcSceneTab_2"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tab().label, QStringLiteral("场景二"));
  EXPECT_EQ(second->tab().count, 3);
  click(second);
  ASSERT_TRUE(awaitCondition([&] { return c->clusterPhotoSceneTabIndex() == 2 && photosBoxed(view, 3, 3); }, "scene tab"));
  QStringList labels;
  for (QLabel* l : view->findChildren<QLabel*>())
    if (l->isVisible()) labels << l->text();
  // The grid is down to three photos while the header still has to say four.
  EXPECT_TRUE(labels.contains(QStringLiteral("共 4 张照片")));
  saveScreenshot(&app, QStringLiteral("face_cluster/40_scene_tabs"));

  // The sort menu shows one check, beside the active key and direction.
  auto checks = [](QMenu* menu) {
    QStringList out;
    // The keys are entries with a submenu for the direction, and the checks sit in the submenus.
    // Reading them all would reveal a second check left over from an earlier sort.
    for (QAction* key : menu->actions())
      for (QAction* order : key->menu()->actions())
        if (order->isChecked()) out << key->text() + QLatin1Char('/') + order->text();
    return out;
  };
  QMenu* menu = view->openSortMenu(view->mapToGlobal(QPoint(150, 40)));
  EXPECT_EQ(checks(menu), QStringList{QStringLiteral("按照片数量/降序")});  // the default sort
  ASSERT_EQ(menu->actions().size(), 2);
  // The first key is the photo count and its first direction ascending. The menu is opened again
  // afterwards to see that its check has moved.
  menu->actions()[0]->menu()->actions()[0]->trigger();
  ASSERT_TRUE(awaitCondition([&] { return c->sortType() == ClusterSortType::imageCount && c->sortOrder() == ClusterSortOrder::ascending; }, "sorted"));
  // 小红 with two photos now comes before 小明 with four.
  ASSERT_TRUE(awaitCondition([&] { return c->clusters().first().id == b; }, "fewest photos first"));
  menu = view->openSortMenu(view->mapToGlobal(QPoint(150, 40)));
  EXPECT_EQ(checks(menu), QStringList{QStringLiteral("按照片数量/升序")});
  menu->close();

  // Expanded: the person list alone.
  auto* expand = awaitChild<QPushButton>(view, QStringLiteral("fcExpandButton"));
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->toolTip(), QStringLiteral("展开"));
  click(expand);
  ASSERT_TRUE(awaitCondition([&] { return c->isClusterListExpanded() && !view->sidebar()->isVisible(); }, "expanded"));
  ASSERT_TRUE(awaitCondition([&] {
    // The button is fetched again on each try, since the layout change may have replaced the one
    // that was clicked.
    auto* e = view->findChild<QPushButton*>(QStringLiteral("fcExpandButton"));
    return e && e->toolTip() == QStringLiteral("收起") && visibleTiles(view).isEmpty();
  }, "list alone"));
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("fcUnclassifiedEntry")), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/41_expanded_list"));
}

TEST_F(FaceClusterPaneTest, NewProjectImportsTheDroppedPhotosOnceAfterItsPageAppears) {
  App& app = openShell();
  FaceClusterPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  // Inserted after the list has loaded, so no card for it can be expected. The page is opened from
  // the stored record instead.
  const qint64 project = addProject(QStringLiteral("拖入"), false);
  const QString one = dir_.filePath(QStringLiteral("d1.jpg")), two = dir_.filePath(QStringLiteral("d2.png"));
  writePhoto(one, {QRect(300, 150, 160, 200)}, QColor(0x4A, 0x6F, 0x8C));
  // A small PNG beside the JPEG, so the import is tried with both formats.
  QImage png(64, 48, QImage::Format_RGB32);
  png.fill(Qt::darkGreen);
  ASSERT_TRUE(png.save(two, "PNG"));
  std::optional<Project> record = testing_support::awaitResult(ProjectRepository(*db_).getProject(project));
  ASSERT_TRUE(record.has_value());
  // The paths travel with the opening of the page, which has to import them once its view is
  // there.
  openFcProjectDetailPage(pane, *record, services_, {one, two});
  auto* page = awaitChild<FcProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^fcUnclusterPhoto_"))).size() == 2; }, "imported photos"));
  testing_support::processPendingEvents();
  // The count is read from the table after the pending events have run, so a repeated import would
  // show as extra rows even if the view displayed each photo once.
  EXPECT_EQ(sql([&](SqliteConnection& c) {
              return c.queryValue(QStringLiteral("SELECT COUNT(*) FROM fc_images WHERE project_id = ?"), {project});
            }).toInt(),
            2);
  saveScreenshot(&app, QStringLiteral("face_cluster/50_new_project_imported"));
}

// Opens the naming and split dialogs with services and events of the test's own, so neither the
// engine nor a real naming run is needed to see how they progress and close.
TEST_F(FaceClusterPaneTest, AssistNamingAndNamingProgressDialogsOverTheProjectPage) {
  const Seeded seed = seedClusteredProject(QStringLiteral("协助"), QStringLiteral("x"), {{QStringLiteral("张三"), false}},
                                           {{{kLeft, 0}}});
  const qint64 project = seed.project;
  FcProjectDetailPage* page = openProjectPage(project);
  ASSERT_NE(page, nullptr);
  App& app = *app_;
  ASSERT_TRUE(awaitCondition([&] { return !page->controller()->isLoading(); }, "page loaded"));

  // Assist naming: the export writes the chosen file and the dialog stays.
  const QString book = dir_.filePath(QStringLiteral("assist.xlsx"));
  AssistNamingDialogSetup setup;
  setup.projectId = project;
  setup.services.database = db_.get();
  // Returns one empty picture per requested face. The list has to be as long as the request so
  // that the export can match avatars to persons by position.
  setup.services.extractFaceAvatarsBatch = [](const QList<FaceAvatarBatchItem>& items, bool, std::function<void(int, int)>) {
    return QtFuture::makeReadyFuture(QList<QByteArray>(items.size()));
  };
  setup.detail = page->controller();
  // Stands in for the save dialog and always answers with the same file, which the test can then
  // look for.
  setup.pickSavePath = [book](const QString&) { return QtFuture::makeReadyFuture(book); };
  showAssistNamingDialog(page, setup);
  auto* dialog = awaitChild<AssistNamingDialog>(&app);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->exportButton()->text(), QStringLiteral("⇪ 导出Excel"));
  saveScreenshot(&app, QStringLiteral("face_cluster/60_assist_naming"));
  click(dialog->exportButton());
  // The file can exist before the export has finished writing, so the controller's flag is part of
  // the wait.
  ASSERT_TRUE(awaitCondition([&] { return QFile::exists(book) && !dialog->controller()->isExporting(); }, "exported"));
  EXPECT_TRUE(dialog->isVisible());
  click(app.findChild<QPushButton*>(QStringLiteral("assistCancelButton")));
  ASSERT_TRUE(awaitCondition([&] { return app.findChild<AssistNamingDialog*>() == nullptr; }, "assist dialog closed"));

  // The naming intro: a reference folder without photos is refused after the
  // dialog has closed.
  const QString empty = dir_.filePath(QStringLiteral("no_refs"));
  QDir().mkpath(empty);
  // The folder picker hands back a folder that exists but has nothing in it.
  showAutoNameIntroFlow(page, page->controller(), [empty] { return empty; });
  auto* intro = awaitChild<AutoNameIntroDialog>(&app);
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->fastButton()->isChecked());
  // The reference mode has to be on before a folder is chosen and the flow started, since only
  // that mode uses reference photos.
  intro->referenceBox()->click();
  click(intro->browseButton());
  EXPECT_EQ(intro->folderEdit()->text(), empty);
  saveScreenshot(&app, QStringLiteral("face_cluster/63_naming_intro"));
  click(intro->startButton());
  ASSERT_TRUE(awaitCondition([&] { return labelShown(&app, QStringLiteral("所选文件夹中没有支持的图片")); }, "no photos"));
  EXPECT_TRUE(awaitCondition([&] { return app.findChild<AutoNameIntroDialog*>() == nullptr; }, "intro closed"));
  // The same search does find the seeded photo in the temporary folder, so the refusal above came
  // from the empty folder and not from a search that never finds anything.
  EXPECT_TRUE(referencePhotosIn(dir_.path()).size() >= 1);

  // The naming progress dialog follows its project's events and closes once
  // on the final one.
  FcDetailViewHooks hooks;
  // Fills the hooks with functions that open the dialogs over this page; they are called directly
  // below, in place of a controller.
  installProgressDialogHooks(hooks, page, page->controller());
  ASSERT_TRUE(hooks.openOcrNamingProgressDialog);
  hooks.openOcrNamingProgressDialog();
  auto* progress = awaitChild<FcEventProgressDialog>(&app);
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  // An event of another project, with numbers that would show if it were taken in. The message has
  // to stay the initial one.
  bus().emitEvent(events::kFcOcrAutoNameProgress, FcOcrAutoNameProgressEvent{project + 1, 9, 10, QStringLiteral("别的项目"), true});
  EXPECT_EQ(progress->message(), QStringLiteral("准备开始..."));
  bus().emitEvent(events::kFcOcrAutoNameProgress, FcOcrAutoNameProgressEvent{project, 3, 4, QStringLiteral("识别中 3/4"), true});
  // Three of four steps. Checked straight after the event, so the dialog has to update while the
  // event is delivered.
  EXPECT_DOUBLE_EQ(progress->progress(), 0.75);
  saveScreenshot(&app, QStringLiteral("face_cluster/61_naming_progress"));
  QPointer<FcEventProgressDialog> guard(progress);
  // The last field tells whether the naming is still running; false is what closes the dialog, and
  // not the full count of 4 of 4.
  bus().emitEvent(events::kFcOcrAutoNameProgress, FcOcrAutoNameProgressEvent{project, 4, 4, QStringLiteral("完成"), false});
  ASSERT_TRUE(awaitCondition([&] { return guard.isNull(); }, "progress dialog closed"));
  // Its listener went with it.
  bus().emitEvent(events::kFcOcrAutoNameProgress, FcOcrAutoNameProgressEvent{project, 4, 4, QStringLiteral("完成"), false});
  // The event repeated after the close must neither reach the old dialog nor open a new one.
  EXPECT_EQ(app.findChild<FcEventProgressDialog*>(), nullptr);

  // The scene split's dialog follows its stream and closes with true once
  // the result is applied.
  QPromise<bridge::ClusterProgress> stream;
  // The stream has to be started before its future is handed over, so that the dialog sees running
  // work rather than a future that has not begun.
  stream.start();
  bool applied = false;
  // The second argument is the step that applies the result. It sets a flag here, which shows at
  // the end that the dialog ran it before reporting success.
  QFuture<bool> split = hooks.showSceneSplitProgress(stream.future(), [&applied] {
    applied = true;
    return QtFuture::makeReadyFuture();
  });
  auto* splitDialog = awaitChild<FcSceneSplitProgressDialog>(&app);
  ASSERT_NE(splitDialog, nullptr);
  EXPECT_TRUE(splitDialog->isVisible());
  bridge::ClusterProgress step;
  step.fraction = 0.4;
  step.message = "正在分析场景 4/10";
  stream.addResult(step);
  ASSERT_TRUE(awaitCondition([&] { return splitDialog->message() == QStringLiteral("正在分析场景 4/10"); }, "split progress"));
  saveScreenshot(&app, QStringLiteral("face_cluster/62_scene_split_progress"));
  // Finishing the stream sets off the last part: the result is applied, the dialog closes and the
  // returned future delivers true.
  stream.finish();
  ASSERT_TRUE(testing_support::awaitFuture(split));
  EXPECT_TRUE(split.result());
  EXPECT_TRUE(applied);
}

}  // namespace
}  // namespace zv::fc

namespace zv::fc {
namespace {

// A refresh announced just before the list goes away finishes on a live
// controller, which then deletes itself.
TEST_F(FaceClusterPaneTest, ReleasedProjectListOutlivesItsRunningRefresh) {
  // No window is opened here; the controller is created directly so that the moment of its release
  // can be chosen.
  const qint64 project = addProject(QStringLiteral("收尾"), true);
  FcProjectListServices services;
  services.database = db_.get();
  // Created without a parent and never deleted by the test: release() passes the responsibility to
  // the controller, and the QPointer watches for its end.
  auto* controller = new FcProjectController(services);
  QPointer<FcProjectController> alive(controller);
  controller->onInit();
  // The list and its covers are loaded completely first, so the refresh started by the next event
  // is the one running at the release.
  ASSERT_TRUE(awaitCondition([&] { return !controller->isLoading() && controller->coverLoad().isFinished(); }, "loaded"));
  bus().emitEvent(events::kFcProjectUpdated, project);
  controller->release();
  // Right after the release the object still has to exist, because its refresh would otherwise
  // come back to a destroyed controller.
  EXPECT_FALSE(alive.isNull());
  ASSERT_TRUE(awaitCondition([&] { return alive.isNull(); }, "released after the refresh"));
  // Events after the release reach nobody.
  bus().emitEvent(events::kFcImagesImported, project);
  testing_support::processPendingEvents();
}

TEST_F(FaceClusterPaneTest, DroppedFolderProposesAProjectThatImportsItsPhotos) {
  const QString folder = dir_.filePath(QStringLiteral("毕业季"));
  QDir().mkpath(folder);
  writePhoto(folder + QStringLiteral("/a.jpg"), {QRect(300, 150, 160, 200)}, QColor(0x4A, 0x6F, 0x8C));
  writePhoto(folder + QStringLiteral("/b.jpg"), {QRect(200, 150, 160, 200)}, QColor(0x6C, 0x8C, 0x4A));
  // A text file as the counterpart to the folder: a drop that holds nothing to import.
  QFile notes(dir_.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("x");
  notes.close();

  App& app = openShell();
  FaceClusterPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  // Nothing supported: a warning and no dialog.
  ASSERT_TRUE(testing_support::awaitFuture(pane->onFaceClusterListDrop({notes.fileName()})));
  ASSERT_TRUE(awaitCondition([&] { return labelShown(&app, QStringLiteral("未识别到支持的图片")); }, "warning"));
  // The warning stands in place of the create dialog, so no name field may exist.
  EXPECT_EQ(app.findChild<QLineEdit*>(QStringLiteral("fcProjectName")), nullptr);

  // A folder: the dialog proposes its name; the new project imports its photos.
  ASSERT_TRUE(testing_support::awaitFuture(pane->onFaceClusterListDrop({folder})));
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("fcProjectName"));
  ASSERT_NE(name, nullptr);
  // The proposed name is the folder's own, and it is accepted as it is; the new project's name is
  // compared with it at the end.
  EXPECT_EQ(name->text(), QStringLiteral("毕业季"));
  saveScreenshot(&app, QStringLiteral("face_cluster/13_drop_proposes_project"));
  click(app.findChild<QPushButton*>(QStringLiteral("fcCreateProjectButton")));
  auto* page = awaitChild<FcProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^fcUnclusterPhoto_"))).size() == 2; }, "dropped photos"));
  EXPECT_EQ(page->controller()->project().name, QStringLiteral("毕业季"));
  saveScreenshot(&app, QStringLiteral("face_cluster/14_dropped_project"));
}

}  // namespace
}  // namespace zv::fc

namespace zv::fc {
namespace {

// Counts the rename events sent while act runs. It unsubscribes right afterwards, so act has to
// wait for its own asynchronous work; an event that comes later is not counted. The counter is a
// local of this function, which is another reason not to leave the handler subscribed.
int renameEvents(const std::function<void()>& act) {
  int count = 0;
  const EventBus::Handle h = bus().on(QString::fromLatin1(events::kFcClusterRenamed), [&](const std::any&) { ++count; });
  act();
  bus().off(QString::fromLatin1(events::kFcClusterRenamed), h);
  return count;
}

// Follows the person cards through selection, renaming, a reload during an edit and the expanded
// list. Names are checked in the database as well as on the card, because a card could show a name
// that was never stored.
TEST_F(FaceClusterPaneTest, PersonItemsShowAvatarsBadgesSelectionAndEditNamesOnce) {
  const Seeded seed = seedClusteredProject(
      QStringLiteral("班级"), QStringLiteral("q"),
      {{QStringLiteral("张三"), false}, {QStringLiteral("李四"), false}, {QVariant(), false}, {QVariant(), true}},
      {{{kLeft, 0}, {kRight, 1}}, {{kLeft, 0}}, {{kRight, 3}}});
  // The third person has no face on any photo, which is what makes its card fall back to a circle
  // without a picture. 李四 has one photo and 张三 two.
  const qint64 project = seed.project, a = seed.persons[0], b = seed.persons[1], faceless = seed.persons[2],
               suspect = seed.persons[3];
  FcClusteredView* view = openClusteredView(project);
  ASSERT_NE(view, nullptr);
  App& app = *app_;
  FcClusteredController* c = view->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && c->lastSelectedClusterId() == a; }, "first person"));
  // The shown item (a rebuilt list leaves its old items hidden until they go).
  auto item = [&](qint64 id, bool isolated = false) -> FcPersonItem* {
    FcPersonItem* found = nullptr;
    for (FcPersonItem* i :
         view->findChildren<FcPersonItem*>(QStringLiteral("%1cluster_%2").arg(isolated ? "isolated_" : "").arg(id))) {
      // A visible card wins over a hidden one, and a hidden one is returned just when there is
      // nothing better. Callers that need it on screen check isVisible themselves.
      if (!found || i->isVisible()) found = i;
    }
    return found;
  };
  ASSERT_TRUE(awaitCondition([&] { return item(a) && item(a)->isVisible(); }, "person items"));

  // A person with a face: a 60 rounded square with the photo count; without
  // a face: the placeholder circle.
  ASSERT_NE(item(a)->avatar(), nullptr);
  EXPECT_EQ(item(a)->avatar()->size(), QSize(60, 60));
  ASSERT_NE(item(a)->badge(), nullptr);
  // The badge has to sit exactly in the avatar's lower right corner; both rectangles are in the
  // avatar's coordinates.
  EXPECT_EQ(item(a)->badge()->geometry().bottomRight(), item(a)->avatar()->rect().bottomRight());
  EXPECT_EQ(item(faceless)->avatar(), nullptr);
  EXPECT_NE(item(faceless)->findChild<QWidget*>(QStringLiteral("fcPersonPlaceholder")), nullptr);
  EXPECT_EQ(item(faceless)->nameEditor()->text(), QStringLiteral("人物 #%1").arg(faceless));
  // The look has three levels: current for the person whose photos are shown, selected for others
  // in the selection, plain for the rest.
  EXPECT_EQ(item(a)->look(), FcPersonItem::Look::current);
  EXPECT_EQ(item(b)->look(), FcPersonItem::Look::plain);

  // Ctrl adds 李四 as the current person; 张三 stays selected, not current.
  click(item(b), Qt::ControlModifier);
  ASSERT_TRUE(awaitCondition([&] { return c->lastSelectedClusterId() == b && item(b) && item(a); }, "two selected"));
  EXPECT_EQ(item(b)->look(), FcPersonItem::Look::current);
  EXPECT_EQ(item(a)->look(), FcPersonItem::Look::selected);
  saveScreenshot(&app, QStringLiteral("face_cluster/60_person_items_selected"));

  // A press on the name edits it without selecting; Enter and the focus
  // loss after it submit once.
  click(item(a));
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds() == QSet<qint64>{a} && item(a); }, "only 张三"));
  EditableNameWidget* name = nullptr;
  QLabel* shown = nullptr;
  click(item(b));
  // 李四 is made the current person first, so that a press on 张三's name would visibly change the
  // selection if the name field let it through.
  ASSERT_TRUE(awaitCondition([&] { return c->lastSelectedClusterId() == b && photosBoxed(view, 1, 1); }, "李四 shown"));
  testing_support::processPendingEvents();
  name = item(a)->nameEditor();
  shown = name->findChild<QLabel*>();
  QPointer<EditableNameWidget> alive(name);
  // Goes to the label inside the name field, since a click on the card's centre selects the person
  // instead of editing.
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
  testing_support::processPendingEvents();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(name->editing());
  EXPECT_EQ(c->lastSelectedClusterId(), b);
  name->editor()->setText(QStringLiteral("  张三丰 "));
  saveScreenshot(&app, QStringLiteral("face_cluster/61_person_name_editing"));
  const int events = renameEvents([&] {
    // Enter and the loss of focus can both submit an edit. They are sent one after the other, and
    // a count of one shows that the second found the edit already finished.
    QTest::keyClick(name->editor(), Qt::Key_Return);
    name->editor()->clearFocus();
    ASSERT_TRUE(awaitCondition(
        [&] {
          // Asks the table, so the wait ends when the name is stored and not when it is merely
          // displayed.
          return sql([&](SqliteConnection& conn) {
                   return conn.queryValue(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ?"), {a});
                 }).toString() == QStringLiteral("张三丰");
        },
        "renamed"));
    testing_support::processPendingEvents();
  });
  EXPECT_EQ(events, 1);

  // A reload landing while a name is typed, items rebuilt or not: the edit goes
  // on in the item shown, nothing is stored until Enter.
  auto storedName = [&](qint64 id) {
    return sql([&](SqliteConnection& conn) {
             return conn.queryValue(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ?"), {id});
           }).toString();
  };
  QLabel* bLabel = item(b)->nameEditor()->findChild<QLabel*>();
  QTest::mouseClick(bLabel, Qt::LeftButton, {}, bLabel->rect().center());
  testing_support::processPendingEvents();
  ASSERT_TRUE(item(b)->nameEditor()->editing());
  item(b)->nameEditor()->editor()->setText(QStringLiteral("王五"));
  // The cursor is put between the two characters, a place where neither a fresh field nor a
  // select-all would leave it, so its position later proves that the edit was carried over.
  item(b)->nameEditor()->editor()->setCursorPosition(1);
  const int reloadEvents = renameEvents([&] {
    // Makes the view reload while the name is unfinished. Counting rename events around it shows
    // whether a card taken down in the reload submits its half-typed name.
    bus().emitEvent(events::kFcClustersUpdated, project);
    // The loading view in between builds the items anew; a reload too quick
    // to show it keeps them.
    ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && item(b) && item(b)->isVisible(); }, "reloaded"));
    testing_support::processPendingEvents();
  });
  EXPECT_EQ(reloadEvents, 0);
  EXPECT_EQ(storedName(b), QStringLiteral("李四"));
  // Fetched again, because the reload may have put a new card in place of the one that was being
  // edited.
  EditableNameWidget* resumed = item(b)->nameEditor();
  ASSERT_TRUE(resumed->editing());
  EXPECT_EQ(resumed->editor()->text(), QStringLiteral("王五"));
  EXPECT_EQ(resumed->editor()->cursorPosition(), 1);
  // Without the focus the user's next key would go elsewhere, although the field still looked
  // open.
  EXPECT_TRUE(resumed->editor()->hasFocus());
  QTest::keyClick(resumed->editor(), Qt::Key_Return);
  ASSERT_TRUE(awaitCondition([&] { return storedName(b) == QStringLiteral("王五"); }, "renamed after the reload"));
  // The view has taken the rename in before the next step.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The stored name reaches the list through another reload, and the next step shouldn't
        // start in the middle of it.
        for (const ClusterModel& m : c->clusters())
          if (m.id == b) return !c->isLoading() && m.name == QStringLiteral("王五");
        return false;
      },
      "rename shown"));
  testing_support::processPendingEvents();

  // Suspected clusters: circles without a count.
  click(view->findChild<QWidget*>(QStringLiteral("fcSuspectedEntry")));
  ASSERT_TRUE(awaitCondition([&] { return item(suspect, true) && item(suspect, true)->isVisible(); }, "suspected"));
  ASSERT_NE(item(suspect, true)->avatar(), nullptr);
  EXPECT_EQ(item(suspect, true)->badge(), nullptr);
  EXPECT_EQ(item(suspect, true)->avatar()->size(), QSize(60, 60));
  saveScreenshot(&app, QStringLiteral("face_cluster/62_suspected_items"));

  // Expanded, every avatar is 100.
  ASSERT_TRUE(testing_support::awaitFuture(c->toggleClusterListExpanded()));
  // The rebuild it scheduled replaces the collapsed list.
  testing_support::processPendingEvents();
  // Expanded, the list fills the view: no photo pane.
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The photo pane may be gone or merely hidden; either counts as expanded.
        QWidget* photos = view->findChild<QWidget*>(QStringLiteral("fcPhotoPane"));
        return (!photos || !photos->isVisible()) && item(a) && item(a)->isVisible();
      },
      "expanded"));
  ASSERT_NE(item(a)->avatar(), nullptr);
  EXPECT_EQ(item(a)->avatar()->size(), QSize(100, 100));
  EXPECT_EQ(item(faceless)->findChild<QWidget*>(QStringLiteral("fcPersonPlaceholder"))->size(), QSize(100, 100));
  saveScreenshot(&app, QStringLiteral("face_cluster/63_person_items_expanded"));
}

// The wait is tested through the timer's state and the card by calling show() directly, so the
// test neither sleeps for half a second nor depends on the real mouse.
TEST_F(FaceClusterPaneTest, PhotoTileHoverPreviewDrawsTheFacesAfterTheRest) {
  const Seeded seed = seedClusteredProject(QStringLiteral("预览"), QStringLiteral("h"),
                                           {{QStringLiteral("张三"), false}, {QStringLiteral("李四"), false}},
                                           {{{kLeft, 0}, {kRight, 1}}});
  const qint64 project = seed.project;
  FcClusteredView* view = openClusteredView(project);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return photosBoxed(view, 1, 1); }, "photo boxed"));
  FcFacePhotoTile* tile = visibleTiles(view).first();
  auto* preview = tile->findChild<PhotoHoverPreview*>();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->timer().interval(), 500);
  // Entering starts the wait; leaving ends it without a card.
  QEvent enter(QEvent::Enter);
  // Sent by hand to the tile, so the position of the actual pointer has no part in it.
  QApplication::sendEvent(tile, &enter);
  EXPECT_TRUE(preview->timer().isActive());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tile, &leave);
  EXPECT_FALSE(preview->timer().isActive());
  EXPECT_EQ(preview->card(), nullptr);

  preview->show();
  ASSERT_NE(preview->card(), nullptr);
  auto* big = preview->card()->findChild<ImageWithFaceAnnotationsWidget*>();
  ASSERT_NE(big, nullptr);
  // 800 by 600: the shorter side is 300.
  EXPECT_EQ(big->size(), QSize(400, 300));
  int accents = 0;
  for (const FaceAnnotationBox& box : big->boxes()) accents += box.accent ? 1 : 0;
  EXPECT_EQ(big->boxes().size(), 2);
  // The photo has a box for each of the two persons, and just the one whose photos are open is
  // accented, as on the tile.
  EXPECT_EQ(accents, 1);
  saveScreenshot(preview->card(), QStringLiteral("face_cluster/64_hover_preview"));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // A press on the tile has to take the card away at once, since it would otherwise cover the
  // photo being clicked or dragged.
  QApplication::sendEvent(tile, &press);
  EXPECT_EQ(preview->card(), nullptr);
}

// A photo damaged since its import shows its tile's placeholder and opens no
// blank preview card.
TEST_F(FaceClusterPaneTest, AnUnreadablePhotoOpensNoHoverPreview) {
  const Seeded seed = seedClusteredProject(QStringLiteral("损坏"), QStringLiteral("d"), {{QStringLiteral("张三"), false}},
                                           {{{kLeft, 0}}});
  // "d1.jpg" is the seed's first file. It is overwritten before the window opens, so the database
  // still has its size and its face while the picture can't be decoded.
  QFile damaged(dir_.filePath(QStringLiteral("d1.jpg")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a photo any more\n");
  damaged.close();
  FcClusteredView* view = openClusteredView(seed.project);
  ASSERT_NE(view, nullptr);
  FcFacePhotoTile* tile = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        const QList<FcFacePhotoTile*> tiles = visibleTiles(view);
        tile = tiles.isEmpty() ? nullptr : tiles.first();
        auto* photo = tile ? tile->findChild<ImageWithFaceAnnotationsWidget*>() : nullptr;
        // The failure is known only after the tile has tried to load the picture; asking for the
        // preview earlier would not test this case.
        return photo && photo->photoFailed();
      },
      "the photo found unreadable"));
  auto* preview = tile->findChild<PhotoHoverPreview*>();
  ASSERT_NE(preview, nullptr);
  preview->show();
  EXPECT_EQ(preview->card(), nullptr);
  // Only the placeholder: no face outline (accent green) over it.
  const QImage shot = saveScreenshot(tile, QStringLiteral("face_cluster/65_unreadable_tile_without_preview"));
  int green = 0;
  // Leaves out a margin of 8 on each side, so the tile's own edge can't be counted as a face
  // outline.
  for (int y = 8; y < shot.height() - 8; ++y) {
    for (int x = 8; x < shot.width() - 8; ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The comparison adds 1 or 0 per pixel. Strong green with little red and blue singles out
      // the accent colour, and one such pixel is enough to fail.
      green += c.green() > 150 && c.red() < 80 && c.blue() < 120;
    }
  }
  EXPECT_EQ(green, 0);
}

// Cards are built directly from plain data, without database or window, so each combination of
// project and loaded cover can be put side by side.
TEST_F(FaceClusterPaneTest, ProjectCardPreviewFollowsTheLoadedDataAndScalesWithItsWidth) {
  QList<QString> photos;
  for (int i = 0; i < 4; ++i) {
    const QString path = dir_.filePath(QStringLiteral("c%1.jpg").arg(i));
    writePhoto(path, {QRect(300, 150, 160, 200)}, QColor(0x40 + 0x20 * i, 0x6F, 0x8C));
    photos << path;
  }
  Project open;
  open.id = 1;
  open.name = QStringLiteral("未分片的项目");
  open.imageCount = 4;
  open.createdAt = QDateTime::currentMSecsSinceEpoch();
  // Copies of one project that differ in the fields the preview depends on: the photo count here
  // and the clustered state below.
  Project empty = open;
  empty.imageCount = 0;
  Project clustered = open;
  clustered.name = QStringLiteral("已分片的项目");
  clustered.isClustered = true;
  clustered.clusterCount = 2;
  clustered.personCount = 2;

  QWidget host;
  host.setObjectName(QStringLiteral("cardHost"));
  host.setAttribute(Qt::WA_StyledBackground);
  host.setStyleSheet(QStringLiteral("#cardHost{background:#101012;}"));
  host.resize(1220, 430);
  // The host is the card's parent and deletes it, so the returned pointers are good as long as the
  // host lives.
  auto add = [&](QSize size, const Project& p, const FcProjectCardCover& cover, int x) {
    auto* card = new FcProjectCard(size, p, cover, {}, &host);
    card->move(x, 20);
    return card;
  };
  FcProjectCardCover loadedPhotos{true, 0, {}, photos};
  // Four photos fill the first row and one cell of the second.
  EXPECT_EQ(add({200, 260}, open, loadedPhotos, 20)->preview(), FcProjectCard::Preview::photos);
  // No photos: the placeholder without waiting for data.
  EXPECT_EQ(add({200, 260}, empty, {}, 240)->preview(), FcProjectCard::Preview::placeholder);
  // Clustered, avatars not loaded yet: the placeholder and the badge.
  FcProjectCard* waiting = add({200, 260}, clustered, {}, 460);
  EXPECT_EQ(waiting->preview(), FcProjectCard::Preview::placeholder);
  EXPECT_NE(waiting->findChild<QLabel*>(QStringLiteral("fcClusteredBadge")), nullptr);
  FcProjectCardCover faces{true, 2, {photos[0], photos[1]}, {}};
  EXPECT_EQ(add({200, 260}, clustered, faces, 680)->preview(), FcProjectCard::Preview::avatars);
  // At 300 wide every inner size is 1.5 times its nominal value.
  FcProjectCard* wide = add({300, 390}, clustered, faces, 900);
  auto* badge = wide->findChild<QLabel*>(QStringLiteral("fcClusteredBadge"));
  ASSERT_NE(badge, nullptr);
  // 11 is the nominal size at the normal width of 200 and the base for the scaled value below.
  EXPECT_EQ(waiting->findChild<QLabel*>(QStringLiteral("fcClusteredBadge"))->font().pixelSize(), 11);
  // 300 / 200 is the factor 1.5, and 11 * 1.5 = 16.5 rounds to 17.
  EXPECT_EQ(badge->font().pixelSize(), qRound(11 * 1.5));
  // The text strip takes 62 of a nominal 260. At a height of 390 that is 93, so the preview ends
  // at 297.
  const int previewBottom = 390 - qRound(390 * 62.0 / 260.0);
  // The badge keeps a margin of 10 * 1.5 = 15 to the right and below, which puts its edges at 285
  // and 282. The + 1 turns QRect's last pixel into the edge after it.
  EXPECT_EQ(badge->geometry().right() + 1, 300 - 15);
  EXPECT_EQ(badge->geometry().bottom() + 1, previewBottom - 15);
  host.resize(1220, 430);
  host.show();
  auto* avatars = wide->findChild<ProjectCardFaceAvatarGrid*>();
  ASSERT_NE(avatars, nullptr);
  ASSERT_NE(avatars->cell(1), nullptr);
  // Two avatars were given, so cells 0 and 1 exist and a third does not.
  EXPECT_EQ(avatars->cell(2), nullptr);
  // The avatars load and fade in after the host is shown; a screenshot before that would catch
  // them half transparent or empty.
  ASSERT_TRUE(awaitCondition([&] { return avatars->cell(1)->fadedIn(); }, "avatars shown"));
  saveScreenshot(&host, QStringLiteral("face_cluster/65_project_cards"));
}

// The links between target persons and clusters are written straight into the tables, as no
// clustering runs here. The list is then used for a rename and for a jump to a person in the view
// behind it.
TEST_F(FaceClusterPaneTest, TargetPersonListRenamesMatchedPersonsAndJumpsToThem) {
  const Seeded seed = seedClusteredProject(QStringLiteral("目标"), QStringLiteral("t"),
                                           {{QStringLiteral("张三"), false}, {QVariant(), false}},
                                           {{{kLeft, 0}, {kRight, 1}}, {{kRight, 1}}});
  const qint64 project = seed.project, a = seed.persons[0], b = seed.persons[1];
  // Three target persons: two matched (张三, and the unnamed person), one not.
  const QString reference = dir_.filePath(QStringLiteral("ref.jpg"));
  writePhoto(reference, {kLeft, kRight}, QColor(0x3C, 0x3C, 0x44));
  const qint64 refImage = insert("fc_target_person_images", {{"project_id", project}, {"path", reference},
                                                             {"width", kPhotoW}, {"height", kPhotoH}, {"created_at", 1}});
  QList<qint64> targets;
  for (int i = 0; i < 3; ++i) {
    const qint64 t = insert("fc_target_persons", {{"project_id", project}, {"created_at", 1 + i}, {"updated_at", 1}});
    // The second target uses the right-hand face of the reference photo and the other two the left
    // one. The creation times 1, 2 and 3 keep the three in a definite order.
    const QRect box = i == 1 ? kRight : kLeft;
    insert("fc_target_person_faces", {{"target_person_id", t}, {"target_person_image_id", refImage},
                                      {"feature", QByteArray(8, '\0')}, {"x", box.x()}, {"y", box.y()},
                                      {"width", box.width()}, {"height", box.height()}, {"created_at", 1}});
    targets << t;
  }
  // 张三 belongs to the first target and the unnamed person to the second. The third stays unlinked,
  // as the case without a match.
  exec(QStringLiteral("UPDATE fc_clusters SET target_person_id = ? WHERE id = ?"), {targets[0], a});
  exec(QStringLiteral("UPDATE fc_clusters SET target_person_id = ? WHERE id = ?"), {targets[1], b});

  FcClusteredView* view = openClusteredView(project);
  ASSERT_NE(view, nullptr);
  App& app = *app_;
  auto* page = app.findChild<FcProjectDetailPage*>();
  FcClusteredController* c = view->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && c->lastSelectedClusterId().has_value(); }, "persons"));
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->targetPersonCount() == 3; }, "target count"));
  click(page->toolbar()->button(FcToolbarItem::targetPersonCount));
  auto* list = awaitChild<TargetPersonListDialog>(&app);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !list->isLoading() && list->displayedPersons().size() == 3; }, "loaded"));
  EXPECT_TRUE(list->tabs()->isVisible());
  EXPECT_FALSE(list->headerButtons()->isVisible());
  auto* bName = list->findChild<EditableNameWidget*>(QStringLiteral("fcTargetName_%1").arg(targets[1]));
  ASSERT_NE(bName, nullptr);
  EXPECT_EQ(bName->text(), QStringLiteral("人物 #%1").arg(b));
  // The unmatched target has no cluster whose name could be changed, so it gets no name field.
  EXPECT_EQ(list->findChild<EditableNameWidget*>(QStringLiteral("fcTargetName_%1").arg(targets[2])), nullptr);
  saveScreenshot(&app, QStringLiteral("face_cluster/66_target_list_clustered"));

  // Renaming a matched person stores it and tells the other name fields.
  const int events = renameEvents([&] {
    // The future is awaited inside the counted part; otherwise the rename's event could come after
    // the counting has stopped.
    ASSERT_TRUE(testing_support::awaitFuture(list->renameCluster(b, QStringLiteral("李四"))));
  });
  EXPECT_EQ(events, 1);
  EXPECT_EQ(sql([&](SqliteConnection& conn) {
              return conn.queryValue(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ?"), {b});
            }).toString(),
            QStringLiteral("李四"));

  // A press on a matched person asks, then closes the list and selects it.
  auto* avatar = list->findChild<QWidget*>(QStringLiteral("fcTargetAvatar_%1").arg(targets[0]));
  ASSERT_NE(avatar, nullptr);
  click(avatar);
  EXPECT_EQ(confirmText(&app), QStringLiteral("是否前往查看\"张三\"的图片？"));
  saveScreenshot(&app, QStringLiteral("face_cluster/67_target_jump_confirm"));
  click(app.findChild<QWidget*>(QStringLiteral("confirmOk")));
  ASSERT_TRUE(awaitCondition([&] { return app.findChild<TargetPersonListDialog*>() == nullptr; }, "list closed"));
  ASSERT_TRUE(awaitCondition([&] { return c->selectedClusterIds() == QSet<qint64>{a}; }, "张三 selected"));
  // 张三 is on the first photo alone, where the other person's face stays without the accent: one
  // tile and one accented box.
  ASSERT_TRUE(awaitCondition([&] { return photosBoxed(view, 1, 1); }, "张三's photo"));
}

}  // namespace
}  // namespace zv::fc
