// A photographer's best-group-photo day on the real program, started in this
// process as the host starts it, with the real engine library and the
// service's stand-in models: after logging in, 最佳合照 is opened from the
// rail, "婚礼合照" is created, a burst of six photos (five 24-megapixel
// frames and one camera RAW file) is imported through the folder picker
// while the progress rows fill in, and on the project page the strip shows
// the six photos; a range is selected with Shift and a tile's menu opened.
// Each step leaves a screenshot in screenshots/e2e_ogp.
#include "controller/app_controller/app_controller.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "event_loop_gap.h"
#include "future_wait.h"
#include "host/ui_engine_window.h"
#include "main/app_main.h"
#include "ogp_test_photos.h"
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"
#include "page/app/app_shell.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "routes/my_app.h"
#include "widget_probe.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

constexpr int kFirstStartMs = 180000;
constexpr int kStepMs = 20000;
constexpr int kOgpPane = 3;

void shootOgp(QWidget* w, const QString& name) { testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp/") + name); }

template <typename T>
T* currentOgpPageAs() {
  MyApp* app = rootApp();
  return app ? qobject_cast<T*>(app->currentPage()) : nullptr;
}

// Answers the next folder picker with `folder`.
void answerFolderPicker(const QString& folder) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer, folder] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* picker = qobject_cast<QFileDialog*>(w);
      if (!picker || !picker->isVisible()) continue;
      if (picker->directory().absolutePath() != QDir(folder).absolutePath()) {
        picker->setDirectory(folder);
        return;
      }
      if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
      for (QAbstractItemView* view : picker->findChildren<QAbstractItemView*>()) {
        if (view->selectionModel()) view->clearSelection();
      }
      if (picker->selectedFiles() != QStringList{QDir(folder).absolutePath()}) return;
      timer->stop();
      timer->deleteLater();
      static_cast<QDialog*>(picker)->accept();
      return;
    }
  });
  timer->start();
}

// A 24-megapixel burst frame with two red squares, the stand-in detector's faces.
void writeBurstFrame(const QString& path, int shift) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(QColor(36, 38, 44));
  QPainter p(&image);
  p.fillRect(900 + shift * 300, 1500, 320, 320, QColor(255, 0, 0));
  p.fillRect(4200, 2400, 320, 320, QColor(255, 0, 0));
  p.end();
  if (!image.save(path, "JPEG", 90)) std::abort();
}

class OgpDay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    ASSERT_TRUE(service_.start());
    QString error;
    ASSERT_TRUE(service_.serveModelFiles(standin::defaultModelCacheDir(), &error)) << error.toStdString();
    qputenv("ZV_BACKEND_BASE_URL", service_.baseUrl().toUtf8());
    qunsetenv("ZV_MODEL_DOWNLOAD_HOST");
    qputenv("ZORVIK_AI_INSTANCE_NAME", QStringLiteral("zv_ogp_day_%1").arg(QCoreApplication::applicationPid()).toUtf8());
    QApplication::setApplicationName(QStringLiteral("zorvik_ai"));
    QApplication::setOrganizationName(QStringLiteral("com.varnobelic.ai"));
    QApplication::setQuitOnLastWindowClosed(false);
  }

  App* startAndLogIn() {
    window_ = std::make_unique<host::UiEngineWindow>(EngineProject{});
    if (!window_->Create(QStringLiteral("卓维克-AI实验室"), QPoint(0, 0), QSize(1600, 960))) return nullptr;
    top_ = window_->GetHandle();
    if (!QTest::qWaitFor([] { return currentOgpPageAs<LoginPage>() != nullptr; }, kFirstStartMs)) {
      ADD_FAILURE() << "no login page";
      return nullptr;
    }
    LoginForm* form = currentOgpPageAs<LoginPage>()->form();
    QTest::keyClicks(form->mobileEdit(), QString::fromLatin1(standin::kPhotogMobile));
    QTest::keyClicks(form->codeEdit(), QString::fromLatin1(standin::kValidSmsCode));
    QTest::mouseClick(form->agreeBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, form->agreeBox()->height() / 2));
    QTest::mouseClick(form->loginButton(), Qt::LeftButton);
    App* shell = nullptr;
    if (!awaitCondition(
            [&] {
              shell = currentOgpPageAs<App>();
              return shell && shell->windowReady() && shell->controller() && shell->controller()->photog();
            },
            "shell after login", kStepMs)) {
      return nullptr;
    }
    return shell;
  }

  QString writeBurst() {
    const QString folder = work_.filePath(QStringLiteral("burst"));
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    auto writing = QtConcurrent::run([paths] {
      for (int i = 0; i < paths.size(); ++i) writeBurstFrame(paths[i], i);
    });
    EXPECT_TRUE(testing_support::awaitFuture(writing, 120000));
    testing_support::writeDng(folder, QStringLiteral("DSC_0006.dng"));
    return folder;
  }

  QTemporaryDir work_;
  standin::OnlineServiceStandIn service_;
  std::unique_ptr<host::UiEngineWindow> window_;
  QWidget* top_ = nullptr;
};

TEST_F(OgpDay, CreateImportSixPhotosAndWorkTheStrip) {
  const QString burst = writeBurst();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);

  QTest::mouseClick(reinterpret_cast<QWidget*>(shell->railButton(kOgpPane)), Qt::LeftButton);
  ogp::OgpProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        pane = qobject_cast<ogp::OgpProjectPane*>(shell->currentPane());
        return pane && !pane->controller()->isLoading();
      },
      "group-photo pane", kStepMs));
  shootOgp(top_, QStringLiteral("01_pane"));

  auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  auto* name = awaitChild<QLineEdit>(top_, QStringLiteral("ogpProjectName"));
  ASSERT_NE(name, nullptr);
  name->insert(QStringLiteral("婚礼合照"));
  shootOgp(top_, QStringLiteral("02_create_dialog"));
  QTest::keyClick(name, Qt::Key_Return);
  auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  auto* pick = awaitChild<QWidget>(page, QStringLiteral("ogpPickImageButton"), kStepMs);
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pick->isVisible(); }, "pick button", kStepMs));
  shootOgp(top_, QStringLiteral("03_empty_page"));

  // The pick button's menu, "选择文件夹", and the system's folder picker.
  QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
  ASSERT_NE(menu, nullptr);
  shootOgp(top_, QStringLiteral("04_pick_menu"));
  answerFolderPicker(burst);
  testing_support::EventLoopGapMeter meter;
  meter.start();
  menu->actions()[0]->trigger();
  menu->close();
  QPointer<ogp::OgpImportProgressDialog> dialog = awaitChild<ogp::OgpImportProgressDialog>(top_, {}, 60000);
  ASSERT_TRUE(dialog);
  bool rowsShot = false;
  ASSERT_TRUE(awaitCondition(
      [&] {
        if (dialog && !rowsShot && dialog->shownRows().size() == 6) {
          int moving = 0;
          for (const ogp::OgpImportRowText& row : dialog->shownRows()) moving += row.waiting ? 0 : 1;
          if (moving >= 2) {
            shootOgp(top_, QStringLiteral("05_import_rows"));
            rowsShot = true;
          }
        }
        return !dialog && page->strip()->tileCount() == 6;
      },
      "six photos in the strip", 300000));
  EXPECT_TRUE(rowsShot);
  ASSERT_TRUE(awaitCondition(
      [&] {
        page->strip()->grab();
        for (int i = 0; i < 6; ++i) {
          if (!page->strip()->tile(i)->pictureRequested()) return false;
        }
        return true;
      },
      "thumbnails", kStepMs));
  meter.stop();
  EXPECT_LT(meter.busiestGapMs(), 150) << "longest wall-clock gap " << meter.longestGapMs() << " ms";
  QTest::qWait(400);  // the thumbnails fade in
  shootOgp(top_, QStringLiteral("06_page_six_tiles"));

  ogp::OgpThumbStrip* strip = page->strip();
  const int current = page->controller()->selectedIndex();
  const int far = current < 3 ? 5 : 0;
  QTest::mouseClick(strip->tile(far), Qt::LeftButton, Qt::ShiftModifier, strip->tile(far)->rect().center());
  EXPECT_EQ(page->controller()->multiSelectedIndices().size(), std::abs(far - current));
  shootOgp(top_, QStringLiteral("07_shift_range"));

  QTest::mouseClick(strip->tile(2), Qt::RightButton, Qt::NoModifier, strip->tile(2)->rect().center());
  auto* thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  shootOgp(top_, QStringLiteral("08_thumb_menu"));
  thumbMenu->close();
}

}  // namespace
}  // namespace zv
