// The best-group-photo screens as a photographer walks them: the rail entry,
// the pane, a new project's page, an import of real-size photos through the
// real engine and its stand-in models behind the progress dialog, and the
// strip that fills in, with its selection and menu.
#include "app_shell_test_fixture.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_controller.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "event_loop_gap.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "ogp_import_engine.h"
#include "page/app/app_shell.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/window/window_manager.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "controller/optimal_group_photo/ogp_manual_face_addition.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"
#include "page/optimal_group_photo/ogp_thumb_menu.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"
#include "page/optimal_group_photo/tools/ogp_clone_options_bar.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_card.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "utils/app_paths.h"
#include "widget_probe.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QPromise>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::ogp {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;

constexpr int kPaneIndex = 3;
const QString kShots = QStringLiteral(ZV_TEST_TMP_DIR "/screenshots/ogp");

// A camera-size burst frame: dark, with two red squares (the stand-in
// detector's faces), the first moved by [shift].
void writeLargeGroupPhoto(const QString& path, int shift) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(QColor(24, 24, 28));
  QPainter p(&image);
  p.fillRect(900 + shift * 300, 1500, 300, 300, QColor(255, 0, 0));
  p.fillRect(4200, 2400, 300, 300, QColor(255, 0, 0));
  p.end();
  if (!image.save(path, "JPEG", 90)) std::abort();
}

class OgpProjectPageTest : public shell_testing::ShellTest {
 protected:
  static void SetUpTestSuite() {
    ShellTest::SetUpTestSuite();
    testing_engine::bindEngineWithImportStandIns();
  }
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid() && photos_.isValid());
    AppPaths::ensureOgpProjectsRootExists();
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("ogp.db")), {}});
    services_.database = db_.get();
    services_.pickFolder = [this](QWidget*) { return photos_.path(); };
    services_.pickImageFiles = [](QWidget*) { return QStringList(); };
    registerOgpProjectPane(services_);
  }
  void TearDown() override {
    setPaneFactory(kPaneIndex, {});
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    app_.reset();
    testing_support::processPendingEvents();
    db_.reset();
    ShellTest::TearDown();
  }
  App& openShell() {
    app_ = openSignedInShell(QSize(1400, 860));
    return *app_;
  }
  // The shell open, with one stored project without photos.
  OgpProject openShellWithEmptyProject() {
    openShell();
    OgpProjectRepository projects(*db_);
    const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("合影"), true));
    return *testing_support::awaitResult(projects.getProject(id));
  }
  // The model pack a page asks for; it stays loading until the test ends it.
  std::shared_ptr<QPromise<void>> heldModelPack() {
    auto pack = std::make_shared<QPromise<void>>();
    pack->start();
    services_.ensureLivePortraitPack = [pack] { return pack->future(); };
    return pack;
  }
  OgpProjectPane* openPaneFromRail(App& app) {
    NavRailButton* entry = app.railButton(kPaneIndex);
    if (!entry) return nullptr;
    entry->click();
    auto* pane = qobject_cast<OgpProjectPane*>(app.currentPane());
    if (pane && !awaitCondition([&] { return !pane->controller()->isLoading(); }, "project list loaded")) return nullptr;
    return pane;
  }
  // Six frames of a burst, the last a camera RAW file, written off this thread.
  QStringList writeBurst() {
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << photos_.filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
    auto writing = QtConcurrent::run([paths] {
      for (int i = 0; i < paths.size(); ++i) writeLargeGroupPhoto(paths[i], i);
    });
    EXPECT_TRUE(testing_support::awaitFuture(writing, 120000));
    paths << testing_engine::writeDng(photos_.path(), QStringLiteral("IMG_0006.dng"));
    return paths;
  }
  void shot(QWidget* w, const QString& name) {
    testing_support::processPendingEvents();
    testing_support::saveImageIn(kShots, testing_support::grabAsSeen(w), name);
  }

  QTemporaryDir dir_;
  QTemporaryDir photos_;
  std::unique_ptr<AppDatabase> db_;
  OgpScreenServices services_;
  std::unique_ptr<App> app_;
};

TEST_F(OgpProjectPageTest, RailPaneCardPageImportAndStrip) {
  const QStringList burst = writeBurst();
  App& app = openShell();
  OgpProjectPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  shot(&app, QStringLiteral("01_pane_empty"));

  // Create "婚礼合照"; Enter twice makes one project, and its page opens.
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("ogpProjectName"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("婚礼合照"));
  // Closed-eye detection is offered on, and is what the project gets.
  auto* detect = app.findChild<QCheckBox*>(QStringLiteral("ogpCreateProjectBodyOption"));
  ASSERT_NE(detect, nullptr);
  EXPECT_EQ(detect->text(), QStringLiteral("自动检测闭眼"));
  EXPECT_TRUE(detect->isChecked());
  detect->click();
  QTest::keyClick(name, Qt::Key_Return);
  QTest::keyClick(name, Qt::Key_Return);
  auto* page = awaitChild<OgpProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !page->controller()->isLoading(); }, "page loaded"));
  EXPECT_EQ(pane->controller()->projects().size(), 1);
  const OgpProject project = page->controller()->project();
  EXPECT_FALSE(project.autoDetectClosedEye);
  EXPECT_EQ(OgpProjectDetailController::registered(project.id), page->controller());
  EXPECT_EQ(OgpProjectDetailPage::registeredImporter(project.id), page->importer());
  auto* pick = page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton"));
  ASSERT_NE(pick, nullptr);
  EXPECT_TRUE(pick->isVisible());
  EXPECT_FALSE(page->strip()->isVisible());
  shot(&app, QStringLiteral("02_page_empty"));

  // The folder goes in through the pick menu's "选择文件夹"; the interface
  // thread keeps turning while six camera-size frames are imported.
  testing_support::EventLoopGapMeter meter;
  meter.start();
  page->showPickMenu(pick->mapToGlobal(pick->rect().center()));
  auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("选择文件夹"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("选择照片"));
  menu->actions()[0]->trigger();
  menu->close();
  OgpImportProgressDialog* dialog = awaitChild<OgpImportProgressDialog>(&app, {}, 30000);
  ASSERT_NE(dialog, nullptr);
  QPointer<OgpImportProgressDialog> open(dialog);
  ASSERT_TRUE(awaitCondition([&] { return !open || open->shownRows().size() == 6; }, "rows listed"));
  bool shotRows = false;
  ASSERT_TRUE(awaitCondition(
      [&] {
        if (open && !shotRows) {
          for (const OgpImportRowText& row : open->shownRows()) {
            if (!row.waiting) {
              shot(&app, QStringLiteral("03_import_dialog"));
              shotRows = true;
              break;
            }
          }
        }
        return page->strip()->tileCount() == 6 && !open;
      },
      "imported into the strip", 180000));
  EXPECT_TRUE(shotRows);
  // Every tile shown decodes its picture and fades it in.
  ASSERT_TRUE(awaitCondition(
      [&] {
        page->strip()->grab();
        for (int i = 0; i < 6; ++i) {
          if (!page->strip()->tile(i)->pictureRequested()) return false;
        }
        return true;
      },
      "thumbnails decoded"));
  meter.stop();
  // Decoding one 6000 × 4000 frame takes the thread several hundred ms;
  // none may run here.
  EXPECT_LT(meter.busiestGapMs(), 150) << "longest wall-clock gap " << meter.longestGapMs() << " ms";
  EXPECT_EQ(page->controller()->images().size(), 6);
  // Once the photos are grouped by face, the page offers the issue highlight.
  auto* offer = awaitChild<QLabel>(&app, QStringLiteral("ogpPageQuestionText"), 10000);
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->text().contains(QStringLiteral("照片已导入完成。是否开启瑕疵高亮？")));
  shot(&app, QStringLiteral("04a_highlight_offer"));
  QPushButton* notNow = DialogRoute::of(offer)->findChild<QPushButton*>(QStringLiteral("confirmCancel"));
  ASSERT_NE(notNow, nullptr);
  EXPECT_EQ(notNow->text(), QStringLiteral("暂不"));
  notNow->click();
  ASSERT_TRUE(awaitCondition([&] { return app.findChildren<QLabel*>(QStringLiteral("ogpPageQuestionText")).isEmpty(); },
                             "offer closed"));
  shot(&app, QStringLiteral("04_page_strip"));

  // A face frame drawn by hand: its release leaves the framing mode and
  // hands the region to the page from inside the frame's own handler, and
  // the program lives on to finish the search.
  OgpImageFaceOverlay* overlay = page->pane()->overlay();
  ASSERT_TRUE(awaitCondition([&] { return overlay->viewportTransform().has_value(); }, "the preview laid out"));
  QTest::mouseClick(overlay->toolbar()->addFaceButton(), Qt::LeftButton);
  ASSERT_TRUE(overlay->addFaceMode());
  AddFaceRegionOverlay* frame = overlay->addFaceOverlay();
  ASSERT_NE(frame, nullptr);
  {
    const ZoomableViewportTransform t = *overlay->viewportTransform();
    const QPoint from = t.toViewport({60, 60}).toPoint(), to = t.toViewport({700, 500}).toPoint();
    QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(frame, (from + to) / 2);
    QTest::mouseMove(frame, to);
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, to);
  }
  EXPECT_FALSE(overlay->addFaceMode());
  ASSERT_TRUE(awaitCondition([&] { return !page->manualFaceAddition()->manualAddFaceRunning(); }, "framed region searched",
                             60000));
  ASSERT_TRUE(awaitCondition([&] { return overlay->toolbar()->addFaceButton()->isVisible(); }, "framing offered again"));

  // Shift picks a range from the current photo, Ctrl toggles one.
  OgpThumbStrip* strip = page->strip();
  const int current = page->controller()->selectedIndex();
  const int far = current == 0 ? 3 : 0;
  QTest::mouseClick(strip->tile(far), Qt::LeftButton, Qt::ShiftModifier, strip->tile(far)->rect().center());
  QSet<int> range;
  for (int i = std::min(current, far); i <= std::max(current, far); ++i) {
    if (i != current) range.insert(i);
  }
  EXPECT_EQ(page->controller()->multiSelectedIndices(), range);
  EXPECT_EQ(page->controller()->selectedIndex(), current);
  EXPECT_EQ(strip->tile(current)->border(), 1);
  EXPECT_EQ(strip->tile(far)->border(), 2);
  QTest::mouseClick(strip->tile(5), Qt::LeftButton, Qt::ControlModifier, strip->tile(5)->rect().center());
  EXPECT_TRUE(page->controller()->multiSelectedIndices().contains(5) || current == 5);
  // The best base, once the project names one, is badged; so is the photo
  // with the fewest faces to fix (every one has none: the smallest id).
  const qint64 best = page->controller()->images()[2].id;
  ASSERT_TRUE(testing_support::awaitFuture(OgpProjectRepository(*db_).setPrimaryImageId(project.id, best)));
  const int checksEnded = page->fewestIssuesChecksEnded();
  ASSERT_TRUE(testing_support::awaitFuture(page->controller()->initData()));
  // The reload checks again, and says when that check has ended.
  ASSERT_TRUE(awaitCondition([&] { return page->fewestIssuesChecksEnded() > checksEnded; }, "fewest issues"));
  qint64 smallest = page->controller()->images()[0].id;
  for (const OgpImageModel& image : page->controller()->images()) smallest = std::min(smallest, image.id);
  ASSERT_EQ(page->eyeCheck()->leastDefectImageId(), smallest);
  ASSERT_NE(smallest, best);
  for (int i = 0; i < 6; ++i) {
    const qint64 id = page->controller()->images()[i].id;
    const QString badge = id == best ? QStringLiteral("最佳") : id == smallest ? QStringLiteral("瑕疵最少") : QString();
    EXPECT_EQ(strip->tile(i)->badgeText(), badge) << i;
  }
  EXPECT_TRUE(strip->tile(0)->infoText().startsWith(QStringLiteral("文件名：")));
  shot(&app, QStringLiteral("05_strip_selection"));

  // The menu of a tile rates its photo, starts the one-click photo on it,
  // reveals and deletes it.
  QTest::mouseClick(strip->tile(1), Qt::RightButton, Qt::NoModifier, strip->tile(1)->rect().center());
  auto* thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  QStringList entries;
  for (QAction* a : thumbMenu->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("星标"), QStringLiteral("一键合成最佳"), QStringLiteral("打开所在文件夹"),
                                  QStringLiteral("删除")}));
  shot(&app, QStringLiteral("06_thumb_menu"));
  QMenu* stars = thumbMenu->actions().first()->menu();
  ASSERT_NE(stars, nullptr);
  emit stars->aboutToShow();
  QStringList starTexts;
  for (QAction* a : stars->actions()) starTexts << a->text();
  EXPECT_EQ(starTexts, (QStringList{QStringLiteral("无"), QStringLiteral("★"), QStringLiteral("★★"), QStringLiteral("★★★"),
                                    QStringLiteral("★★★★"), QStringLiteral("★★★★★")}));
  const qint64 rated = page->controller()->images()[1].id;
  stars->actions()[3]->trigger();
  thumbMenu->close();
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images()[1].starRating == 3; }, "rated"));
  EXPECT_EQ(testing_support::awaitResult(OgpImageRepository(*db_).getImageById(rated, project.id))->starRating, 3);

  // "删除" on a tile outside the selection asks about that photo alone; the
  // question's wording follows the count.
  EXPECT_EQ(ogpDeleteThumbQuestion(3), QStringLiteral("确定要删除 3 张照片 吗？删除后无法撤销。"));
  // Persons whose cover face was on a deleted photo leave the card's cover.
  QSet<qint64> coverImages;
  for (const OgpFaceModel& face :
       testing_support::awaitResult(OgpClusterRepository(*db_).getProjectClustersRepresentativeFaces(project.id))) {
    coverImages.insert(face.imageId);
  }
  // Shift on the current photo leaves it alone selected, so any other tile
  // lies outside the selection.
  const int shown = page->controller()->selectedIndex();
  QTest::mouseClick(strip->tile(shown), Qt::LeftButton, Qt::ShiftModifier, strip->tile(shown)->rect().center());
  ASSERT_TRUE(page->controller()->multiSelectedIndices().isEmpty());
  const int outside = shown == 0 ? 1 : 0;
  const qint64 deleted = page->controller()->images()[outside].id;
  const bool coverGoes = coverImages.contains(deleted) && coverImages.size() == 1;
  QTest::mouseClick(strip->tile(outside), Qt::RightButton, Qt::NoModifier, strip->tile(outside)->rect().center());
  thumbMenu = awaitChild<QMenu>(page, QStringLiteral("ogpThumbMenu"));
  ASSERT_NE(thumbMenu, nullptr);
  thumbMenu->actions().last()->trigger();
  thumbMenu->close();
  auto* question = awaitChild<QLabel>(&app, QStringLiteral("confirmContent"));
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->text().contains(QStringLiteral("确定要删除 该照片 吗？删除后无法撤销。"))) << question->text().toStdString();
  shot(&app, QStringLiteral("06b_delete_question"));
  auto* ok = DialogRoute::of(question)->findChild<QPushButton*>(QStringLiteral("confirmOk"));
  ASSERT_NE(ok, nullptr);
  ok->click();
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images().size() == 5; }, "photo deleted"));
  for (const OgpImageModel& image : page->controller()->images()) EXPECT_NE(image.id, deleted);

  // Each retouch tool brings its own parts over the preview.
  page->controller()->setRetouchTool(OgpRetouchTool::cloneStamp);
  ASSERT_TRUE(awaitCondition(
      [&] {
        auto* brush = page->findChild<OgpCloneStampOverlay*>();
        return brush && brush->isVisible() && page->findChild<OgpCloneOptionsBar*>();
      },
      "the brush layer and its options"));
  shot(&app, QStringLiteral("06c_clone_stamp_tool"));
  // The AI edit is offered only while the remote switch is on.
  AiInpaintRemoteConfig::instance().apply({{QString::fromLatin1(AiInpaintRemoteConfig::kEnableKey), QStringLiteral("1")}});
  page->controller()->setRetouchTool(OgpRetouchTool::aiInpaint);
  AiInpaintRemoteConfig::instance().apply({});
  ASSERT_TRUE(awaitCondition(
      [&] {
        auto* framing = page->findChild<OgpAiInpaintOverlay*>();
        auto* panel = page->findChild<OgpAiInpaintPanel*>();
        return framing && framing->isVisible() && panel && panel->isVisible();
      },
      "the AI-edit framing and panel"));
  EXPECT_FALSE(page->findChild<OgpCloneStampOverlay*>()->isVisible());
  shot(&app, QStringLiteral("06d_ai_edit_tool"));
  page->controller()->setRetouchTool(OgpRetouchTool::select);

  // Back on the pane, the card shows the project's photos.
  DialogRoute::of(page)->pop();
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (OgpProjectCard* card : pane->findChildren<OgpProjectCard*>()) {
          if (card->project().id == project.id && card->project().imageCount == 5 && card->showsPlaceholder() == coverGoes) return true;
        }
        return false;
      },
      "card with covers"));
  shot(&app, QStringLiteral("07_pane_card"));
  EXPECT_EQ(OgpProjectDetailPage::registeredImporter(project.id), nullptr);
}

// A page opened again over a project whose controllers are still registered
// replaces them; a closed page shows no late info bar.
TEST_F(OgpProjectPageTest, StaleControllersGoAndAClosedPageStaysQuiet) {
  const OgpProject project = openShellWithEmptyProject();
  const qint64 id = project.id;
  auto pack = heldModelPack();
  int released = 0;
  services_.releaseLivePortraitPack = [&] { ++released; };

  openOgpProjectDetailPage(app_.get(), project, services_);
  auto* first = awaitChild<OgpProjectDetailPage>(app_.get());
  ASSERT_NE(first, nullptr);
  QPointer<OgpUnclusterController> firstImporter = first->importer();
  ASSERT_TRUE(awaitCondition([&] { return first->controller()->isLoading() == false; }, "first page loaded"));
  openOgpProjectDetailPage(app_.get(), project, services_);
  ASSERT_TRUE(awaitCondition(
      [&] { return app_->findChildren<OgpProjectDetailPage*>().size() == 2 && !firstImporter; }, "stale importer gone"));
  OgpProjectDetailPage* second = nullptr;
  for (OgpProjectDetailPage* p : app_->findChildren<OgpProjectDetailPage*>()) {
    if (p != first) second = p;
  }
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(OgpProjectDetailController::registered(id), second->controller());
  EXPECT_EQ(OgpProjectDetailPage::registeredImporter(id), second->importer());

  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
  ASSERT_TRUE(awaitCondition([&] { return app_->findChildren<OgpProjectDetailPage*>().isEmpty(); }, "pages closed"));
  EXPECT_EQ(released, 2);
  pack->setException(std::make_exception_ptr(std::runtime_error("模型缺失")));
  pack->finish();
  testing_support::processPendingEvents();
  QTest::qWait(50);
  EXPECT_TRUE(app_->window()->findChildren<InfoBarEntry*>().isEmpty());
}

// The model pack failing while the page is open is told in the user's words,
// never with the exception's text.
TEST_F(OgpProjectPageTest, AFailedModelPackIsToldWithoutTheExceptionText) {
  const OgpProject project = openShellWithEmptyProject();
  auto pack = heldModelPack();
  services_.releaseLivePortraitPack = [] {};
  openOgpProjectDetailPage(app_.get(), project, services_);
  auto* page = awaitChild<OgpProjectDetailPage>(app_.get());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return !page->controller()->isLoading(); }, "page loaded"));
  pack->setException(std::make_exception_ptr(std::runtime_error("Foo()")));
  pack->finish();
  ASSERT_TRUE(awaitCondition(
      [&] { return !testing_support::shownInfoBarTexts(page, InfoBarSeverity::error).isEmpty(); }, "error bar"));
  EXPECT_EQ(testing_support::shownInfoBarTexts(page, InfoBarSeverity::error),
            QStringList{QStringLiteral("错误合照模型加载失败：未知错误，请重试")});
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
  ASSERT_TRUE(awaitCondition([&] { return app_->findChildren<OgpProjectDetailPage*>().isEmpty(); }, "page closed"));
}

TEST_F(OgpProjectPageTest, PaneColumnsFollowItsWidth) {
  OgpProjectPane pane(services_);
  ASSERT_TRUE(awaitCondition([&] { return !pane.controller()->isLoading(); }, "project list loaded"));
  const struct {
    int width, columns;
  } cases[] = {{180, 1}, {700, 3}, {679, 2}, {1140, 5}};
  for (const auto& c : cases) {
    pane.resize(c.width, 600);
    EXPECT_EQ(pane.columnCount(), c.columns) << c.width;
  }
}

}  // namespace
}  // namespace zv::ogp
