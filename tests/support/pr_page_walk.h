// The retouch page reached the way the photographer reaches it: the rail's
// retouch entry, the project card, the empty page's upload menu and its
// folder choice. The batch work runs on a stand-in engine that records what
// it is asked and writes small JPEGs.
#pragma once

#include "app_shell_test_fixture.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "fake_retouch_flow_engine.h"
#include "data/database.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace zv::testing_support {

class PrPageWalkTest : public shell_testing::ShellTest {
 protected:
  static constexpr int kRetouchPane = 4;

  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("pr.db")), {}});
    PrScreenServices services;
    services.database = db_.get();
    PrBatchHookOptions options;
    options.flowServices = [this](PrProjectDetailPage&) { return engine_.services(&XmpUtil::instance()); };
    options.photoServices = [this](PrProjectDetailPage&) {
      PrPhotoActionServices s;
      s.pickFolder = [this] { return QtFuture::makeReadyFuture(dir_.filePath(QStringLiteral("shoot"))); };
      s.resolveShootTimeMs = [](const QString&) { return qint64(1); };
      return s;
    };
    configure(options, services);
    installPrBatchHooks(services, options);
    registerPortraitRetouchPane(services);
  }
  void TearDown() override {
    app_.reset();
    setPaneFactory(kRetouchPane, {});
    processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
    ShellTest::TearDown();
  }
  // A test's own services, before the hooks are installed.
  virtual void configure(PrBatchHookOptions&, PrScreenServices&) {}

  // Photos DSC_01.jpg ... in the folder "shoot" that the upload menu picks.
  void generatePhotos(int count) {
    for (int i = 0; i < count; ++i) {
      QImage image(640, 480, QImage::Format_RGB32);
      image.fill(QColor::fromHsv((i * 31) % 360, 80, 170));
      QPainter p(&image);
      p.setBrush(QColor(0xE8, 0xC0, 0x9A));
      p.drawEllipse(QRect(250, 110, 140, 190));
      p.end();
      const QString path = dir_.filePath(QStringLiteral("shoot/DSC_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
      QDir().mkpath(QFileInfo(path).absolutePath());
      ASSERT_TRUE(image.save(path, "JPG"));
    }
  }
  static void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
  }
  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }

  // A project named `name` holding `photos`, saved as JPEGs named
  // `<stem>_1.jpg` ... in the folder "photos"; its id.
  qint64 projectWithPhotos(const QString& name, const QList<QImage>& photos, const QString& stem) {
    const qint64 id = awaitResult(PrProjectRepository(*db_).createProject(name));
    PrImageRepository images(*db_);
    for (int i = 0; i < photos.size(); ++i) {
      const QString path = dir_.filePath(QStringLiteral("photos/%1_%2.jpg").arg(stem).arg(i + 1));
      QDir().mkpath(QFileInfo(path).absolutePath());
      EXPECT_TRUE(photos[i].save(path, "JPG"));
      awaitResult(images.addImage(QFileInfo(path).size(), path, id));
    }
    return id;
  }

  // A new project named `name`, opened from the rail in a 1400 x `height`
  // window; null, with a failure, when the page does not come.
  PrProjectDetailPage* openNewProjectPage(const QString& name, int height = 860) {
    return openProjectPage(awaitResult(PrProjectRepository(*db_).createProject(name)), height);
  }

  // The project `projectId` opened from the rail's retouch entry and its card.
  PrProjectDetailPage* openProjectPage(qint64 projectId, int height = 860) {
    app_ = openSignedInShell(QSize(1400, height), false);
    QTest::mouseClick(reinterpret_cast<QWidget*>(app_->railButton(kRetouchPane)), Qt::LeftButton);
    auto* pane = qobject_cast<PrProjectPane*>(app_->currentPane());
    if (!pane) {
      ADD_FAILURE() << "no retouch pane";
      return nullptr;
    }
    PrProjectCard* card = nullptr;
    const bool shown = awaitCondition(
        [&] {
          for (PrProjectCard* c : pane->findChildren<PrProjectCard*>()) {
            if (c->project().id == projectId && c->isVisible()) card = c;
          }
          return card != nullptr;
        },
        "project card");
    if (!shown) return nullptr;
    QWidget* container = card->container();
    QTest::mouseClick(container, Qt::LeftButton, {}, container->rect().center());
    return awaitChild<PrProjectDetailPage>(app_.get());
  }

  // The empty page's upload menu, opened from its placeholder.
  QMenu* openUploadMenu(PrProjectDetailPage* page) {
    auto* placeholder = awaitChild<QWidget>(page, QStringLiteral("prUploadPlaceholder"));
    if (!awaitCondition([&] { return placeholder && placeholder->isVisible(); }, "upload placeholder")) return nullptr;
    QTest::mouseClick(placeholder, Qt::LeftButton, {}, placeholder->rect().center());
    QMenu* upload = nullptr;
    if (!awaitCondition([&] { return (upload = page->findChild<QMenu*>()) != nullptr; }, "upload menu")) return nullptr;
    return upload;
  }

  // "选择文件夹" of the upload menu; true once the `count` photos are in the
  // strip and the import has ended.
  bool importChosenFolder(PrProjectDetailPage* page, QMenu* upload, int count) {
    QAction* folder = upload ? entry(upload, QStringLiteral("选择文件夹")) : nullptr;
    if (!folder) {
      ADD_FAILURE() << "no folder entry";
      return false;
    }
    // As a click on the entry does: the menu closes, then the entry acts.
    upload->hide();
    folder->trigger();
    return awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == count; },
                          "photos in the strip") &&
           awaitCondition(
               [&] {
                 // Settled: the strip has told its order (which may move the
                 // current photo) and that photo's sidecar is read.
                 PrProjectSession* s = page->session();
                 return ViewUtilLoading::refCount() == 0 && s->visibleOrder().has_value() && s->xmpLoaded();
               },
               "import done");
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<App> app_;
  zv::testing::FakeRetouchFlowEngine engine_;
};

}  // namespace zv::testing_support
