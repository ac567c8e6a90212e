// The project panes of retouching, face clustering, best group photo,
// portrait matting, client picking and smart pick as a person sees them:
// loading, no project, the create dialog, and a list of projects wide and
// then narrowed to fewer columns, each compared with a reference picture
// under tests/golden/project_panes. Both panes are the shared project pane.
// ZV_PANE_LOOK_RECORD=<folder> writes the pictures there instead.
#include "controller/face_cluster/fc_project_controller.h"
#include "controller/optimal_group_photo/ogp_project_controller.h"
#include "controller/inpaint/ip_project_controller.h"
#include "controller/portrait_matting/pm_project_controller.h"
#include "controller/pick_photo/pp_project_controller.h"
#include "controller/portrait_retouch/pr_project_controller.h"
#include "controller/smart_pick/sp_project_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "future_wait.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/project_pane/project_pane.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/optimal_group_photo/pane/ogp_project_card.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/pick_photo/pane/pp_project_card.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/widgets/pp_pick_phase_badge.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/smart_pick/sp_project_card.h"
#include "page/smart_pick/sp_project_pane.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zv {
namespace {

using testing_support::awaitCondition;

// Three columns of cards wide, two narrow, for both tools.
constexpr QSize kWide(760, 600);
// Narrow enough to lose one column: walk() expects three columns at 760 and two at 500, so
// changing either width may break those checks as well as the reference pictures.
constexpr QSize kNarrow(500, 600);
// 14 March 2020, 10:00 local: an absolute date on every card, whatever today is.
const qint64 kCreatedAt = QDateTime(QDate(2020, 3, 14), QTime(10, 0)).toMSecsSinceEpoch();

QString referenceFolder() { return QStringLiteral(ZV_SOURCE_DIR "/tests/golden/project_panes"); }

// Counts the pixels of [actual] that differ from [expected] by more than
// [fuzz] in any channel; every pixel counts when the sizes differ.
int differingPixels(const QImage& expected, const QImage& actual, int fuzz) {
  // An empty actual picture has no pixels, so the floor of 1 keeps a size mismatch from returning
  // 0. A 500 by 600 picture against a 760 by 600 reference returns 300000.
  if (expected.size() != actual.size()) return std::max(1, actual.width() * actual.height());
  // Both pictures go to one 32-bit format first, because the loop below reads each scan line as an
  // array of QRgb. A reference loaded from PNG and a widget grab need not share a format.
  const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
  const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      // The limit itself still passes: with a fuzz of 16, a channel that is off by 16 is accepted
      // and one off by 17 counts. A pixel adds one to the count however many of its channels
      // differ.
      if (std::abs(qRed(ra[x]) - qRed(rb[x])) > fuzz || std::abs(qGreen(ra[x]) - qGreen(rb[x])) > fuzz ||
          std::abs(qBlue(ra[x]) - qBlue(rb[x])) > fuzz || std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) > fuzz) {
        ++count;
      }
    }
  }
  return count;
}

// Gives each test its own folder, database and dark host widget, and holds the walk that the pane
// tests share. A test builds its pane and a Walk, calls walk() for the pictures, then checks the
// cards in detail. Rows are written straight into the tables, so a controller lists them only
// after it loads again.
class ProjectPanesLookTest : public ::testing::Test {
 protected:
  // The cached documents path is dropped before this test's folder is registered, and again in
  // TearDown, so that one test's folder does not carry over into the next. The database comes
  // after the folder check because its file lives in that folder.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("panes.db")), {}});
    // A steady caret, so a focused field looks the same at every moment.
    flash_time_ = QApplication::cursorFlashTime();
    // This setting belongs to the whole application, so the earlier value is kept in flash_time_
    // and put back in TearDown.
    QApplication::setCursorFlashTime(0);
    host_ = std::make_unique<QWidget>();
    host_->setAutoFillBackground(true);
    QPalette palette = host_->palette();
    // A fixed window colour keeps the area around and behind the pane from following the desktop's
    // palette, which would change the pictures from one machine to another.
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    host_->setPalette(palette);
    auto* layout = new QVBoxLayout(host_.get());
    // Without margins the pane gets the host's full width. The layout's default margins would take
    // some of the 760 or 500 pixels that the column checks count on.
    layout->setContentsMargins(0, 0, 0, 0);
    host_->resize(kWide);
  }
  void TearDown() override {
    // The order matters: open dialogs go first, then the host together with the pane it owns, then
    // the events still pending, and the database last, so that whatever those events run still
    // finds it open.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    host_.reset();
    testing_support::processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
    QApplication::setCursorFlashTime(flash_time_);
  }

  template <typename F>
  auto sql(F fn) {
    // Waits for the write to finish and hands back what fn returned. Rows are therefore in place
    // for the next statement, and the lambdas passed here can capture locals by reference, since
    // they have run before those locals go away.
    return testing_support::awaitResult(db_->runWrite(std::move(fn)));
  }
  qint64 insert(const char* table, const QVariantMap& row) {
    return sql([&](SqliteConnection& c) { return c.insert(QString::fromLatin1(table), row); });
  }
  // Projects [names] created on successive days, newest first.
  QList<qint64> addProjects(const char* table, const QStringList& names) {
    // The ids come back in the order of the names, so ids[i] belongs to names[i] in the tests'
    // later checks.
    QList<qint64> ids;
    for (int i = 0; i < names.size(); ++i) {
      const QString path = dir_.filePath(QStringLiteral("%1_%2").arg(QString::fromLatin1(table)).arg(i));
      QDir().mkpath(path);
      // 86400000 ms is one day: the first project is dated 14 March 2020 and the fourth (i = 3) 11
      // March. The update time is the same for all, so only the creation time sets them apart.
      ids << insert(table, {{"name", names[i]}, {"path", path}, {"created_at", kCreatedAt - i * 86400000LL},
                            {"updated_at", kCreatedAt}});
    }
    return ids;
  }
  // Writes a 400 by 300 JPEG with a pale oval on a coloured ground. The ground colour tells the
  // photos of a cover apart, and the oval makes a shifted or stretched crop visible, which a plain
  // fill would hide.
  QString photo(const QString& name, QColor colour) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xC0, 0x9A));
    p.drawEllipse(QRect(150, 70, 100, 130));
    // The painter is ended before the image is encoded; otherwise it would stay active on the
    // image until the function returned.
    p.end();
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
  }

  // The projects [names] of a tool whose projects hold a plain list of
  // photos (tables <prefix>_projects and <prefix>_images): four photos in
  // the first, two in the second, then the image counts [counts] (project
  // index, count) stored in order; true once [controller] lists them all
  // with the covers of the first.
  template <typename Controller>
  bool seedPhotoListProjects(Controller* controller, const QString& prefix, const QStringList& names,
                             const QList<std::pair<int, int>>& counts, QList<qint64>& ids) {
    // Named byte arrays rather than temporaries: insert() and addProjects() take a plain char
    // pointer, which stays valid only as long as the array behind it.
    const QByteArray projects = (prefix + QStringLiteral("_projects")).toLatin1();
    const QByteArray images = (prefix + QStringLiteral("_images")).toLatin1();
    ids = addProjects(projects.constData(), names);
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C)};
    // The creation times 1 to 4 give the photos a definite order. The third and fourth projects
    // get no photo rows at all, so they have nothing to show as a cover.
    for (int p = 0; p < 4; ++p) {
      insert(images.constData(), {{"project_id", ids[0]},
                                  {"path", photo(QStringLiteral("%1_%2.jpg").arg(prefix).arg(p), colours[p])},
                                  {"created_at", 1 + p}});
    }
    for (int p = 0; p < 2; ++p) {
      insert(images.constData(), {{"project_id", ids[1]},
                                  {"path", photo(QStringLiteral("%1_b%2.jpg").arg(prefix).arg(p), colours[p])},
                                  {"created_at", 1 + p}});
    }
    // The stored count is set by hand, apart from the rows inserted above, so a caller can give a
    // project a count without any photos. The table name is formatted into the statement because
    // SQL placeholders stand for values only.
    for (const auto& [index, count] : counts) {
      sql([&](SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE %1 SET image_count = ? WHERE id = ?").arg(QLatin1String(projects)),
                         {count, ids[index]});
      });
    }
    // The conditions run in order: a load that fails returns false at once, without waiting for
    // covers that cannot come. The final check is fixed at four projects, so callers have to pass
    // exactly four names.
    return testing_support::awaitFuture(controller->loadProjects()) &&
           awaitCondition([&] { return controller->projectImages().contains(ids[0]); }, "covers loaded") &&
           controller->projects().size() == 4;
  }

  // The retouch cards of a pane seeded by seedPhotoListProjects, by project.
  static QMap<qint64, PrProjectCard*> photoListCards(QWidget* pane) {
    // A second card for the same project would replace the first in the map, so a size of 4 in the
    // tests means four different projects, not merely four cards.
    QMap<qint64, PrProjectCard*> cards;
    for (PrProjectCard* card : pane->findChildren<PrProjectCard*>()) cards.insert(card->project().id, card);
    return cards;
  }

  // Compares the picture with its reference, or records it.
  void check(const QImage& actual, const QString& name) {
    // In recording mode this returns before any comparison, so such a run checks none of the
    // pictures.
    const QString record = qEnvironmentVariable("ZV_PANE_LOOK_RECORD");
    if (!record.isEmpty()) {
      testing_support::saveImageIn(record, actual, name);
      return;
    }
    const QImage expected(referenceFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    // A missing reference ends only this function, as a fatal assertion does not stop its caller.
    // The walk goes on to its next picture, so one run reports every missing reference it reaches.
    ASSERT_FALSE(expected.isNull()) << "no reference picture " << name.toStdString();
    const int differing = differingPixels(expected, actual, 16);
    // The picture is saved for any difference, even one within the 40 pixels tolerated below, so a
    // passing test can leave a file here too.
    if (differing > 0) testing_support::saveImageIn(QStringLiteral(ZV_TEST_TMP_DIR "/project_panes"), actual, name);
    // A few anti-aliased edge pixels may land otherwise; a moved or missing
    // element changes far more.
    EXPECT_LE(differing, 40) << name.toStdString() << ": " << differing << " pixels differ (picture in "
                             << ZV_TEST_TMP_DIR "/project_panes)";
  }
  QImage shot(QWidget* widget) {
    // Layout requests and repaints that are still queued run first, so the grab shows the widget
    // after they have taken effect.
    testing_support::processPendingEvents();
    return widget->grab().toImage();
  }
  // Covers decode on workers when first painted, then fade in: painted
  // until every one has arrived and finished fading.
  QImage settledShot(QWidget* widget) {
    const bool settled = awaitCondition(
        [widget] {
          // The grab is what makes the covers paint and so start decoding. Its picture is thrown
          // away, but without it the condition could wait for covers nobody had asked for.
          widget->grab();
          // Looked up again on every try, since cards may be created or replaced while the wait
          // runs.
          const QList<CachedPhotoSlot*> photoSlots = widget->findChildren<CachedPhotoSlot*>();
          const QList<FadeInImageWidget*> fades = widget->findChildren<FadeInImageWidget*>();
          return std::all_of(photoSlots.begin(), photoSlots.end(),
                             [](const CachedPhotoSlot* slot) {
                               // A slot with an empty key has no photo to wait for. With no slots
                               // at all the test holds at once, as all_of is true for an empty
                               // list; a list of projects without photos therefore does not stall.
                               return slot->key().isEmpty() || (slot->ready() && slot->opacity() >= 1.0);
                             }) &&
                 std::all_of(fades.begin(), fades.end(), [](const FadeInImageWidget* fade) {
                   // A hidden or failed picture counts as settled, because neither will ever
                   // finish a fade. A failed cover thus shows up as a difference in the picture
                   // and not as a timeout.
                   return !fade->isVisible() || fade->failed() || (!fade->loading() && fade->opacity() >= 1.0);
                 });
        },
        "covers shown");
    // Not a fatal assertion, which cannot be used in a function that returns a value. After a
    // timeout the picture is still taken and compared, which shows how far the covers got.
    EXPECT_TRUE(settled);
    return shot(widget);
  }
  QImage dialogShot() {
    // Takes only the dialogs opened over this test's host and expects exactly one. If there is
    // none, or it has no content, an empty image is returned instead of following a null pointer.
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(host_.get());
    EXPECT_EQ(routes.size(), 1);
    if (routes.isEmpty() || !routes.last()->content()) return {};
    return shot(routes.last()->content());
  }

  // What a tool's walk through its pane needs.
  struct Walk {
    QString picture;     // prefix of the reference pictures
    QString namePrefix;  // of the pane's object names
    QString nameField;   // the create dialog's field
    QString typed;       // the name typed into it
    // Has to be true already when the walk begins, so a test must have its controller loading by
    // then. The functions capture the test's controller and ids, which therefore have to outlive
    // the walk.
    std::function<bool()> loading;
    // Adds four projects; true once the pane has their list and covers.
    std::function<bool()> seed;
  };
  // The states in the order a person meets them: loading, no project, the
  // create dialog, the list wide and then narrowed to fewer columns.
  void walk(ProjectPane* pane, const Walk& w) {
    // The layout makes the pane a child of the host, which then owns it. That is why the tests
    // create the pane with new and never delete it.
    host_->layout()->addWidget(pane);
    host_->show();
    // Grabbed before the list arrives, the ring still at its first turn.
    ASSERT_TRUE(w.loading());
    // Grabbed directly and not through shot(), which would first process events and so might let
    // the finished list replace the ring.
    check(pane->grab().toImage(), w.picture + QStringLiteral("_loading"));

    // The database holds no projects yet, so this first load ends with an empty list. Seeding any
    // earlier would take away the state the next picture shows.
    ASSERT_TRUE(awaitCondition([&] { return !w.loading(); }, "project list loaded"));
    check(shot(pane), w.picture + QStringLiteral("_empty"));

    // The name is put together from the tool's prefix, for example "prEmptyCreateTile" for
    // retouching, so every pane has to name its tile by this pattern.
    auto* tile = pane->findChild<QWidget*>(w.namePrefix + QStringLiteral("EmptyCreateTile"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    // The field is waited for, since the dialog need not be there as soon as the click returns.
    // The search starts at the host, because the dialog opens over it and not inside the pane.
    auto* name = testing_support::awaitChild<QLineEdit>(host_.get(), w.nameField);
    ASSERT_NE(name, nullptr);
    name->setText(w.typed);
    check(dialogShot(), w.picture + QStringLiteral("_create_dialog"));
    // Closed without confirming, so the typed name creates no project. One more project would fail
    // the seeds' check for exactly four.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();

    // The columns are counted before the picture is compared, so a wrong layout is reported as a
    // number and not just as many differing pixels.
    ASSERT_TRUE(w.seed());
    EXPECT_EQ(pane->columnCount(), 3);
    check(settledShot(pane), w.picture + QStringLiteral("_list"));
    host_->resize(kNarrow);
    // Lets the resize reach the pane's layout before the columns are counted again.
    testing_support::processPendingEvents();
    EXPECT_EQ(pane->columnCount(), 2);
    check(settledShot(pane), w.picture + QStringLiteral("_list_narrow"));
  }

  // Declared first, so destroyed last: the folder outlives the database whose file it holds, even
  // when TearDown has not released the database itself.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<QWidget> host_;
  int flash_time_ = 0;
};

TEST_F(ProjectPanesLookTest, RetouchPane) {
  // This test owns the controller and lends it to the pane, and initialises it before the walk,
  // whose first check needs isLoading() to be true.
  PrProjectController controller(PrProjectListServices{db_.get(), {}, {}});
  PrScreenServices services;
  services.database = db_.get();
  controller.onInit();
  Walk w{QStringLiteral("retouch"), QStringLiteral("pr"), QStringLiteral("prProjectNameField"),
         QStringLiteral("毕业照 2020"), [&] { return controller.isLoading(); }, {}};
  // No photos are added here, so the list pictures show only cards without covers. The third name
  // is much longer than the others, which brings the handling of a long name into the pictures.
  w.seed = [&] {
    addProjects("pr_projects", {QStringLiteral("婚纱 A"), QStringLiteral("毕业照"),
                                QStringLiteral("一个名字很长很长很长很长的客片项目"), QStringLiteral("亲子")});
    return testing_support::awaitFuture(controller.loadProjects()) && controller.projects().size() == 4;
  };
  walk(new PrProjectPane(services, &controller), w);
}

TEST_F(ProjectPanesLookTest, FaceClusterPane) {
  fc::FcScreenServices services;
  services.database = db_.get();
  // The pane brings its own controller, so it has to exist before the Walk whose functions capture
  // that controller.
  auto* pane = new fc::FaceClusterPane(services);
  fc::FcProjectController* controller = pane->controller();
  Walk w{QStringLiteral("face_cluster"), QStringLiteral("fc"), QStringLiteral("fcProjectName"), QStringLiteral("春游"),
         [controller] { return controller->isLoading(); }, {}};
  w.seed = [&] {
    const QList<qint64> ids =
        addProjects("fc_projects", {QStringLiteral("婚礼"), QStringLiteral("年会"),
                                    QStringLiteral("一个名字很长很长很长很长的分片项目"), QStringLiteral("运动会")});
    // The second one shows a mosaic of its four photos.
    sql([&](SqliteConnection& c) {
      return c.execute(QStringLiteral("UPDATE fc_projects SET image_count = 4 WHERE id = ?"), {ids[1]});
    });
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C)};
    for (int p = 0; p < 4; ++p) {
      insert("fc_images", {{"project_id", ids[1]}, {"path", photo(QStringLiteral("fc_%1.jpg").arg(p), colours[p])},
                           {"width", 400}, {"height", 300}, {"created_at", 1}, {"is_deleted", 0}});
    }
    // Waits for the covers of the second project, the only one given photos; the first has none
    // that could arrive.
    return testing_support::awaitFuture(controller->loadProjects()) &&
           awaitCondition([&] { return controller->projectImages().contains(ids[1]); }, "covers loaded") &&
           controller->projects().size() == 4;
  };
  walk(pane, w);
}

TEST_F(ProjectPanesLookTest, GroupPhotoPane) {
  ogp::OgpScreenServices services;
  services.database = db_.get();
  auto* pane = new ogp::OgpProjectPane(services);
  ogp::OgpProjectController* controller = pane->controller();
  Walk w{QStringLiteral("group_photo"), QStringLiteral("ogp"), QStringLiteral("ogpProjectName"),
         QStringLiteral("婚礼合照"), [controller] { return controller->isLoading(); }, {}};
  // Declared outside the seed because the checks after the walk find the cards by these ids.
  QList<qint64> ids;
  w.seed = [&] {
    ids = addProjects("ogp_projects", {QStringLiteral("婚礼合照"), QStringLiteral("毕业合照"),
                                       QStringLiteral("一个名字很长很长很长很长的合照项目"), QStringLiteral("全家福")});
    // Seven photos: six cells, the sixth carrying +1; three: three plain cells.
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C), QColor(0x8C, 0x4A, 0x6F), QColor(0x4A, 0x8C, 0x84),
                              QColor(0x7A, 0x7A, 0x7A)};
    for (int p = 0; p < 7; ++p) {
      insert("ogp_images", {{"project_id", ids[0]}, {"path", photo(QStringLiteral("ogp_%1.jpg").arg(p), colours[p])},
                            {"width", 400}, {"height", 300}, {"created_at", 1}, {"is_deleted", 0}});
    }
    for (int p = 0; p < 3; ++p) {
      insert("ogp_images", {{"project_id", ids[1]}, {"path", photo(QStringLiteral("ogp_b%1.jpg").arg(p), colours[p])},
                            {"width", 400}, {"height", 300}, {"created_at", 1}, {"is_deleted", 0}});
    }
    // Both updates run in one write. Only the last result is returned, and nobody reads it.
    sql([&](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE ogp_projects SET image_count = 7 WHERE id = ?"), {ids[0]});
      return c.execute(QStringLiteral("UPDATE ogp_projects SET image_count = 3 WHERE id = ?"), {ids[1]});
    });
    return testing_support::awaitFuture(controller->loadProjects()) &&
           awaitCondition([&] { return controller->projectImages().contains(ids[0]); }, "covers loaded") &&
           controller->projects().size() == 4;
  };
  walk(pane, w);
  QMap<qint64, ogp::OgpProjectCard*> cards;
  for (ogp::OgpProjectCard* card : pane->findChildren<ogp::OgpProjectCard*>()) cards.insert(card->project().id, card);
  // If the walk stopped before seeding, ids is still empty. This fatal check then ends the test
  // before ids[0] is read.
  ASSERT_EQ(cards.size(), 4);
  // Seven photos less six cells leave one, hence "+1". The three photos of the second project all
  // fit, so its text is empty, and the third project has no photos and falls back to the
  // placeholder.
  EXPECT_EQ(cards[ids[0]]->overflowText(), QStringLiteral("+1"));
  EXPECT_FALSE(cards[ids[0]]->showsPlaceholder());
  EXPECT_EQ(cards[ids[1]]->overflowText(), QString());
  EXPECT_TRUE(cards[ids[2]]->showsPlaceholder());
}

TEST_F(ProjectPanesLookTest, MattingPane) {
  PmScreenServices services;
  services.database = db_.get();
  auto* pane = new PmProjectPane(services);
  PmProjectController* controller = pane->controller();
  Walk w{QStringLiteral("matting"), QStringLiteral("pm"), QStringLiteral("pmProjectName"), QStringLiteral("证件照"),
         [controller] { return controller->isLoading(); }, {}};
  QList<qint64> ids;
  // Four photos: three cells, the third saying "共4张"; two: two cells.
  w.seed = [&] {
    // The ids are filled in through the reference, so they can be used after the walk. The pairs
    // are project index and count: {0, 4} gives the first project a count of 4.
    return seedPhotoListProjects(controller, QStringLiteral("pm"),
                                 {QStringLiteral("证件照"), QStringLiteral("毕业照"),
                                  QStringLiteral("一个名字很长很长很长很长的抠图项目"), QStringLiteral("全家福")},
                                 {{0, 4}, {1, 2}}, ids);
  };
  walk(pane, w);
  QMap<qint64, PrProjectCard*> cards = photoListCards(pane);
  ASSERT_EQ(cards.size(), 4);
  // The text gives the project's whole count, not the photos hidden from view: four photos in
  // three cells read as 4, where the group photo card would show only what is left over.
  EXPECT_EQ(cards[ids[0]]->cover()->countText(), QStringLiteral("共4张"));
  EXPECT_EQ(cards[ids[1]]->cover()->cellCount(), 2);
  EXPECT_TRUE(cards[ids[2]]->cover()->showsPlaceholder());
}

TEST_F(ProjectPanesLookTest, InpaintPane) {
  IpScreenServices services;
  services.database = db_.get();
  auto* pane = new IpProjectPane(services);
  IpProjectController* controller = pane->controller();
  Walk w{QStringLiteral("inpaint"), QStringLiteral("ip"), QStringLiteral("ipProjectName"), QStringLiteral("婚纱"),
         [controller] { return controller->isLoading(); }, {}};
  QList<qint64> ids;
  // The last with a count but no covers yet: the placeholder, not an empty
  // mosaic.
  w.seed = [&] {
    // The pair {3, 1} gives the fourth project a count of 1, though the helper adds photos only to
    // the first two. That makes the case of a count without a cover.
    return seedPhotoListProjects(controller, QStringLiteral("ip"),
                                 {QStringLiteral("婚纱"), QStringLiteral("棚拍"),
                                  QStringLiteral("一个名字很长很长很长很长的修复项目"), QStringLiteral("外景")},
                                 {{0, 4}, {3, 1}, {1, 2}}, ids);
  };
  walk(pane, w);
  QMap<qint64, PrProjectCard*> cards = photoListCards(pane);
  ASSERT_EQ(cards.size(), 4);
  EXPECT_EQ(cards[ids[0]]->cover()->countText(), QStringLiteral("共4张"));
  EXPECT_EQ(cards[ids[1]]->cover()->cellCount(), 2);
  EXPECT_TRUE(cards[ids[2]]->cover()->showsPlaceholder());
  // The placeholder depends on having covers and not on the count: this project claims one photo
  // and the third claims none, yet both show it.
  EXPECT_TRUE(cards[ids[3]]->cover()->showsPlaceholder());
}

TEST_F(ProjectPanesLookTest, PickPane) {
  PpProjectController controller(db_.get());
  controller.onInit();
  QList<std::pair<PpProject, std::optional<QSet<QString>>>> opened;
  // Stands in for opening the pick page: the callback only records the project and the optional
  // set it was given, so the end of the test can check which project was asked for.
  auto* pane = new PpProjectPane(&controller, [&opened](QWidget*, const PpProject& p, const std::optional<QSet<QString>>& only) {
    opened << std::make_pair(p, only);
  });
  Walk w{QStringLiteral("pick"), QStringLiteral("pp"), QStringLiteral("ppProjectName"), QStringLiteral("婚礼客片"),
         [&] { return controller.isLoading(); }, {}};
  QList<qint64> ids;
  w.seed = [&] {
    ids = addProjects("pp_projects", {QStringLiteral("婚礼客片"), QStringLiteral("毕业照"),
                                      QStringLiteral("一个名字很长很长很长很长的选片项目"), QStringLiteral("亲子")});
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C), QColor(0x8C, 0x4A, 0x6F)};
    // Five photos (three cells, "共5张"), two photos (two cells), none.
    for (int p = 0; p < 5; ++p) {
      insert("pp_images", {{"project_id", ids[0]}, {"path", photo(QStringLiteral("pp_%1.jpg").arg(p), colours[p])},
                           {"name", QStringLiteral("pp_%1.jpg").arg(p)}, {"created_at", p}});
    }
    for (int p = 0; p < 2; ++p) {
      // The shift by two gives the second project colours 2 and 3, so its cover cannot pass for
      // the first project's, which starts at colour 0.
      insert("pp_images", {{"project_id", ids[1]}, {"path", photo(QStringLiteral("pp_b%1.jpg").arg(p), colours[p + 2])},
                           {"name", QStringLiteral("pp_b%1.jpg").arg(p)}, {"created_at", p}});
    }
    // Three projects get phases 2, 1 and 3. The third project's phase is left as the table sets
    // it, which the badge check below expects to read "待选片".
    sql([&](SqliteConnection& c) {
      c.execute(QStringLiteral("UPDATE pp_projects SET image_count = 5, pick_phase = 2 WHERE id = ?"), {ids[0]});
      c.execute(QStringLiteral("UPDATE pp_projects SET image_count = 2, pick_phase = 1 WHERE id = ?"), {ids[1]});
      return c.execute(QStringLiteral("UPDATE pp_projects SET pick_phase = 3 WHERE id = ?"), {ids[3]});
    });
    return testing_support::awaitFuture(controller.loadProjects().future()) &&
           awaitCondition([&] { return controller.covers().contains(ids[0]); }, "covers loaded") &&
           controller.projects().size() == 4;
  };
  walk(pane, w);
  QMap<qint64, PpProjectCard*> cards;
  for (PpProjectCard* card : pane->findChildren<PpProjectCard*>()) cards.insert(card->project().id, card);
  ASSERT_EQ(cards.size(), 4);
  // Five photos fill three cells and add the count label. Two photos fill two cells and have no
  // label, as nothing is left out, and a project without photos has no cells, only the
  // placeholder.
  EXPECT_EQ(cards[ids[0]]->coverCellCount(), 3);
  ASSERT_NE(cards[ids[0]]->findChild<QWidget*>(QStringLiteral("ppCoverCount")), nullptr);
  EXPECT_EQ(cards[ids[1]]->coverCellCount(), 2);
  EXPECT_EQ(cards[ids[1]]->findChild<QWidget*>(QStringLiteral("ppCoverCount")), nullptr);
  EXPECT_EQ(cards[ids[2]]->coverCellCount(), 0);
  ASSERT_NE(cards[ids[2]]->findChild<QWidget*>(QStringLiteral("ppCoverPlaceholder")), nullptr);
  const QStringList phases{cards[ids[0]]->findChild<PpPickPhaseBadge*>()->text(),
                           cards[ids[1]]->findChild<PpPickPhaseBadge*>()->text(),
                           cards[ids[2]]->findChild<PpPickPhaseBadge*>()->text(),
                           cards[ids[3]]->findChild<PpPickPhaseBadge*>()->text()};
  EXPECT_EQ(phases, QStringList({QStringLiteral("已选片"), QStringLiteral("选片中"), QStringLiteral("待选片"),
                                 QStringLiteral("已完成")}));
  // "标记为已完成" only while the pick is confirmed; it turns the badge.
  auto texts = [](const QList<MenuEntry>& entries) {
    QStringList out;
    for (const MenuEntry& e : entries) out << e.text;
    return out;
  };
  EXPECT_EQ(texts(cards[ids[0]]->menuEntries()),
            QStringList({QStringLiteral("项目设置"), QStringLiteral("标记为已完成"), QStringLiteral("重命名"),
                         QStringLiteral("删除")}));
  EXPECT_EQ(texts(cards[ids[1]]->menuEntries()),
            QStringList({QStringLiteral("项目设置"), QStringLiteral("重命名"), QStringLiteral("删除")}));
  // Entry 1 is "标记为已完成" only on a card in phase 2. On the second project's card the same index is
  // "重命名", so the menu check above also guards this index.
  cards[ids[0]]->menuEntries()[1].onPressed();
  // The first in the list is ids[0], as the newest project comes first. The change arrives later
  // than the press, so it is waited for.
  ASSERT_TRUE(awaitCondition([&] { return controller.projects().first().pickPhase == 3; }, "completed"));
  testing_support::processPendingEvents();
  PpProjectCard* done = nullptr;
  // The card is looked up again, because a refreshed list may have replaced the cards and the
  // pointers collected earlier could be stale.
  for (PpProjectCard* card : pane->findChildren<PpProjectCard*>()) {
    if (card->project().id == ids[0]) done = card;
  }
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->findChild<PpPickPhaseBadge*>()->text(), QStringLiteral("已完成"));
  EXPECT_EQ(texts(done->menuEntries()),
            QStringList({QStringLiteral("项目设置"), QStringLiteral("重命名"), QStringLiteral("删除")}));
  // A press opens the pick page of that project.
  QTest::mouseClick(done->container(), Qt::LeftButton, Qt::NoModifier, done->container()->rect().center());
  // Exactly one entry also shows that the menu action before it did not open the project.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first.id, ids[0]);
}

TEST_F(ProjectPanesLookTest, SmartPickPane) {
  SpProjectController controller(db_.get());
  controller.onInit();
  QList<qint64> opened;
  auto* pane = new SmartPickProjectPane(&controller, [&opened](QWidget*, const SpProject& p) { opened << p.id; });
  Walk w{QStringLiteral("smart_pick"), QStringLiteral("sp"), QStringLiteral("spProjectName"), QStringLiteral("外景婚礼"),
         [&] { return controller.isLoading(); }, {}};
  QList<qint64> ids;
  w.seed = [&] {
    const QStringList names{QStringLiteral("外景婚礼"), QStringLiteral("毕业照"),
                            QStringLiteral("一个名字很长很长很长很长的挑图项目"), QStringLiteral("亲子")};
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C), QColor(0x8C, 0x4A, 0x6F)};
    // Five photos ("共5张" over the right half), two (two halves), one
    // (the whole cover), none (the placeholder).
    const int photos[] = {5, 2, 0, 1};
    // The rows are written here and not by addProjects(), because this table also gets settings
    // and photo counts. Names and dates follow the same pattern, newest first.
    for (int i = 0; i < names.size(); ++i) {
      const QString path = dir_.filePath(QStringLiteral("sp_projects_%1").arg(i));
      QDir().mkpath(path);
      // The integer division gives normal counts of 2, 1, 0 and 0 for totals of 5, 2, 0 and 1, so
      // the normal count never exceeds the total.
      const qint64 id = insert("sp_projects", {{"name", names[i]}, {"path", path}, {"settings_json", "{}"},
                                               {"created_at", kCreatedAt - i * 86400000LL}, {"updated_at", kCreatedAt},
                                               {"total_photo_count", photos[i]}, {"normal_photo_count", photos[i] / 2}});
      ids << id;
      for (int p = 0; p < photos[i]; ++p) {
        // The colour index starts one further for each project and wraps at five: the second
        // project's two photos take colours 1 and 2, the fourth project's single photo takes
        // colour 3.
        insert("sp_images",
               {{"project_id", id}, {"path", photo(QStringLiteral("sp_%1_%2.jpg").arg(i).arg(p), colours[(p + i) % 5])},
                {"created_at", p}});
      }
    }
    QFuture<void> loaded = controller.loadProjects();
    // The five-photo project is expected to hold just two cover paths. They are read without a
    // further wait, so they have to be there when the load ends; value() gives an empty list for
    // an unknown id, which fails the check.
    return testing_support::awaitFuture(loaded) && controller.projects().size() == 4 &&
           controller.coverPaths().value(ids[0]).size() == 2;
  };
  walk(pane, w);
  QMap<qint64, SpProjectCard*> cards;
  for (SpProjectCard* card : pane->findChildren<SpProjectCard*>()) cards.insert(card->project().id, card);
  ASSERT_EQ(cards.size(), 4);
  EXPECT_EQ(cards[ids[0]]->cover()->countText(), QStringLiteral("共5张"));
  EXPECT_EQ(cards[ids[1]]->cover()->slotCount(), 2);
  // Both photos are on show, so no count is written; the text appears above only for the project
  // with more photos than halves.
  EXPECT_EQ(cards[ids[1]]->cover()->countText(), QString());
  EXPECT_EQ(cards[ids[2]]->cover()->slotCount(), 0);
  EXPECT_EQ(cards[ids[3]]->cover()->slotCount(), 1);
  // A press opens the project's page.
  QTest::mouseClick(cards[ids[1]]->container(), Qt::LeftButton, Qt::NoModifier,
                    cards[ids[1]]->container()->rect().center());
  // Comparing the whole list checks two things at once: the right project was opened, and it was
  // opened only once.
  EXPECT_EQ(opened, QList<qint64>({ids[1]}));
}

// Checks the geometry alone, without a pane or a database. Neighbouring cells are one pixel apart,
// and together with the gaps they fill the 220 by 157 area exactly.
TEST(PpProjectCardCovers, CellsSplitTheCardAsTheCountAsks) {
  EXPECT_EQ(ppCoverCells(1, 220, 157), QList<QRect>({QRect(0, 0, 220, 157)}));
  // 220 less the gap leaves 219, which does not halve evenly: the left cell takes 109 and the
  // right one 110, starting at 110, so it ends flush with the edge.
  EXPECT_EQ(ppCoverCells(2, 220, 157), QList<QRect>({QRect(0, 0, 109, 157), QRect(110, 0, 110, 157)}));
  // d = (157 − 1) / 2 = 78: a left cell 219 − 78 wide and two squares.
  EXPECT_EQ(ppCoverCells(3, 220, 157),
            QList<QRect>({QRect(0, 0, 141, 157), QRect(142, 0, 78, 78), QRect(142, 79, 78, 78)}));
  // No photos give no cells at all, not one empty cell.
  EXPECT_TRUE(ppCoverCells(0, 220, 157).isEmpty());
}

}  // namespace
}  // namespace zv
