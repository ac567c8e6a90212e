// The project panes of retouching and face clustering as a person sees them:
// loading, no project, a list of projects (wide, then narrowed to fewer
// columns) and the create dialog, each compared with a reference picture.
// ZV_PANE_LOOK_RECORD=<folder> writes the pictures there instead.
#include "controller/face_cluster/fc_project_controller.h"
#include "controller/portrait_retouch/pr_project_controller.h"
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/face_cluster/fc_screen_services.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

using testing_support::awaitCondition;

constexpr QSize kWide(760, 600);
constexpr QSize kNarrow(500, 600);
// 14 March 2020, 10:00 local: an absolute date on every card, whatever today is.
const qint64 kCreatedAt = QDateTime(QDate(2020, 3, 14), QTime(10, 0)).toMSecsSinceEpoch();

QString referenceFolder() { return QStringLiteral(ZV_SOURCE_DIR "/tests/golden/project_panes"); }

// Counts the pixels of [actual] that differ from [expected] by more than
// [fuzz] in any channel; every pixel counts when the sizes differ.
int differingPixels(const QImage& expected, const QImage& actual, int fuzz) {
  if (expected.size() != actual.size()) return std::max(1, actual.width() * actual.height());
  const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
  const QImage b = actual.convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qRed(ra[x]) - qRed(rb[x])) > fuzz || std::abs(qGreen(ra[x]) - qGreen(rb[x])) > fuzz ||
          std::abs(qBlue(ra[x]) - qBlue(rb[x])) > fuzz || std::abs(qAlpha(ra[x]) - qAlpha(rb[x])) > fuzz) {
        ++count;
      }
    }
  }
  return count;
}

class ProjectPanesLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("panes.db")), {}});
    // A steady caret, so a focused field looks the same at every moment.
    QApplication::setCursorFlashTime(0);
    host_ = std::make_unique<QWidget>();
    host_->setAutoFillBackground(true);
    QPalette palette = host_->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    host_->setPalette(palette);
    auto* layout = new QVBoxLayout(host_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    host_->resize(kWide);
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    host_.reset();
    testing_support::processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
  }

  template <typename F>
  auto sql(F fn) {
    return testing_support::awaitResult(db_->runWrite(std::move(fn)));
  }
  qint64 insert(const char* table, const QVariantMap& row) {
    return sql([&](SqliteConnection& c) { return c.insert(QString::fromLatin1(table), row); });
  }
  QString folder(const QString& name) {
    const QString path = dir_.filePath(name);
    QDir().mkpath(path);
    return path;
  }
  QString photo(const QString& name, QColor colour) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xC0, 0x9A));
    p.drawEllipse(QRect(150, 70, 100, 130));
    p.end();
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
  }

  void place(QWidget* pane) { host_->layout()->addWidget(pane); }

  // Compares the picture with its reference, or records it.
  void check(const QImage& actual, const QString& name) {
    const QString record = qEnvironmentVariable("ZV_PANE_LOOK_RECORD");
    if (!record.isEmpty()) {
      testing_support::saveImageIn(record, actual, name);
      return;
    }
    const QImage expected(referenceFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    ASSERT_FALSE(expected.isNull()) << "no reference picture " << name.toStdString();
    const int differing = differingPixels(expected, actual, 16);
    if (differing > 0) testing_support::saveImageIn(QStringLiteral(ZV_TEST_TMP_DIR "/project_panes"), actual, name);
    // A few anti-aliased edge pixels may land otherwise; a moved or missing
    // element changes far more.
    EXPECT_LE(differing, 40) << name.toStdString() << ": " << differing << " pixels differ (picture in "
                             << ZV_TEST_TMP_DIR "/project_panes)";
  }
  QImage shot(QWidget* widget) {
    testing_support::processPendingEvents();
    return widget->grab().toImage();
  }
  QImage dialogShot() {
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(host_.get());
    EXPECT_EQ(routes.size(), 1);
    if (routes.isEmpty() || !routes.last()->content()) return {};
    return shot(routes.last()->content());
  }
  // Resizes the host and lets the pane lay itself out again.
  void narrow() {
    host_->resize(kNarrow);
    testing_support::processPendingEvents();
  }
  void clickCentre(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<QWidget> host_;
};

TEST_F(ProjectPanesLookTest, RetouchPane) {
  PrProjectController controller(PrProjectListServices{db_.get(), {}, {}});
  PrScreenServices services;
  services.database = db_.get();
  controller.onInit();
  auto* pane = new PrProjectPane(services, &controller);
  place(pane);
  host_->show();
  // Grabbed before the list arrives, the ring still at its first turn.
  ASSERT_TRUE(controller.isLoading());
  check(pane->grab().toImage(), QStringLiteral("retouch_loading"));

  ASSERT_TRUE(awaitCondition([&] { return !controller.isLoading(); }, "project list loaded"));
  check(shot(pane), QStringLiteral("retouch_empty"));

  clickCentre(pane->findChild<QWidget*>(QStringLiteral("prEmptyCreateTile")));
  auto* name = testing_support::awaitChild<QLineEdit>(host_.get(), QStringLiteral("prProjectNameField"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("毕业照 2020"));
  check(dialogShot(), QStringLiteral("retouch_create_dialog"));
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();

  const QStringList names{QStringLiteral("婚纱 A"), QStringLiteral("毕业照"),
                          QStringLiteral("一个名字很长很长很长很长的客片项目"), QStringLiteral("亲子")};
  for (int i = 0; i < names.size(); ++i) {
    insert("pr_projects", {{"name", names[i]}, {"path", folder(QStringLiteral("pr%1").arg(i))},
                           {"created_at", kCreatedAt - i * 86400000LL}, {"updated_at", kCreatedAt}});
  }
  ASSERT_TRUE(testing_support::awaitFuture(controller.loadProjects()));
  ASSERT_TRUE(awaitCondition([&] { return !controller.isLoading() && controller.projects().size() == 4; }, "list"));
  check(shot(pane), QStringLiteral("retouch_list"));
  narrow();
  check(shot(pane), QStringLiteral("retouch_list_narrow"));
}

TEST_F(ProjectPanesLookTest, FaceClusterPane) {
  fc::FcScreenServices services;
  services.database = db_.get();
  auto* pane = new fc::FaceClusterPane(services);
  place(pane);
  host_->show();
  ASSERT_TRUE(pane->controller()->isLoading());
  check(pane->grab().toImage(), QStringLiteral("face_cluster_loading"));

  ASSERT_TRUE(awaitCondition([&] { return !pane->controller()->isLoading(); }, "project list loaded"));
  check(shot(pane), QStringLiteral("face_cluster_empty"));

  clickCentre(pane->findChild<QWidget*>(QStringLiteral("fcEmptyCreateTile")));
  auto* name = testing_support::awaitChild<QLineEdit>(host_.get(), QStringLiteral("fcProjectName"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("春游"));
  check(dialogShot(), QStringLiteral("face_cluster_create_dialog"));
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();

  const QStringList names{QStringLiteral("婚礼"), QStringLiteral("年会"),
                          QStringLiteral("一个名字很长很长很长很长的分片项目"), QStringLiteral("运动会")};
  qint64 withPhotos = 0;
  for (int i = 0; i < names.size(); ++i) {
    const qint64 id = insert("fc_projects", {{"name", names[i]}, {"path", folder(QStringLiteral("fc%1").arg(i))},
                                             {"created_at", kCreatedAt - i * 86400000LL}, {"updated_at", kCreatedAt},
                                             {"image_count", i == 1 ? 4 : 0}});
    if (i != 1) continue;
    withPhotos = id;
    const QColor colours[] = {QColor(0x4A, 0x6F, 0x8C), QColor(0x6C, 0x8C, 0x4A), QColor(0x8C, 0x6A, 0x4A),
                              QColor(0x5A, 0x4A, 0x8C)};
    for (int p = 0; p < 4; ++p) {
      insert("fc_images", {{"project_id", id}, {"path", photo(QStringLiteral("fc_%1.jpg").arg(p), colours[p])},
                           {"width", 400}, {"height", 300}, {"created_at", 1}, {"is_deleted", 0}});
    }
  }
  ASSERT_TRUE(testing_support::awaitFuture(pane->controller()->loadProjects()));
  ASSERT_TRUE(awaitCondition(
      [&] {
        return !pane->controller()->isLoading() && pane->controller()->projects().size() == 4 &&
               pane->controller()->projectImages().contains(withPhotos);
      },
      "list and covers"));
  check(shot(pane), QStringLiteral("face_cluster_list"));
  narrow();
  check(shot(pane), QStringLiteral("face_cluster_list_narrow"));
}

}  // namespace
}  // namespace zv
