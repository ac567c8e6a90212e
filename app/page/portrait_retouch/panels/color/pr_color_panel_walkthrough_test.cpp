// The colour panel on the real retouch page, from the navigation rail: two
// photos imported, the colour panel chosen in the side toolbar, a contrast
// drag committed once, a drag dropped by a photo switch, every section
// opened. Screenshots of each step go to the build folder.
#include "app_shell_test_fixture.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "controller/portrait_retouch/testing/fake_retouch_flow_engine.h"
#include "data/database.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/xmp_util.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/panels/color/pr_color_adjust_view.h"
#include "page/portrait_retouch/panels/color/pr_color_sections.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "utils/app_documents_path.h"
#include "utils/event_bus.h"
#include "widget_probe.h"

#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

constexpr int kRetouchPane = 4;

class PrColorPanelWalkthrough : public shell_testing::ShellTest {
 protected:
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
    installPrBatchHooks(services, options);
    installPrPanelHooks(services);
    registerPortraitRetouchPane(services);
    changed_listener_ = bus().on(QString::fromLatin1(events::kPrParamsChangedByUser), [this](const std::any&) { ++userChanges_; });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kPrParamsChangedByUser), changed_listener_);
    app_.reset();
    setPaneFactory(kRetouchPane, {});
    testing_support::processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
    ShellTest::TearDown();
  }
  void generatePhotos(int count) {
    for (int i = 0; i < count; ++i) {
      QImage image(640, 480, QImage::Format_RGB32);
      image.fill(QColor::fromHsv((i * 97) % 360, 90, 170));
      QPainter p(&image);
      p.setBrush(QColor(0xE8, 0xC0, 0x9A));
      p.drawEllipse(QRect(250, 110, 140, 190));
      p.end();
      const QString path = dir_.filePath(QStringLiteral("shoot/IMG_%1.jpg").arg(i + 1));
      QDir().mkpath(QFileInfo(path).absolutePath());
      ASSERT_TRUE(image.save(path, "JPG"));
    }
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  static QPoint at(CustomSlider* s, double ratio) {
    return QPoint(qRound(6 + ratio * (s->track()->width() - 12)), 10);
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<App> app_;
  testing::FakeRetouchFlowEngine engine_;
  EventBus::Handle changed_listener_ = 0;
  int userChanges_ = 0;
};

TEST_F(PrColorPanelWalkthrough, ColourPanelFromTheSideToolbar) {
  generatePhotos(2);
  const qint64 projectId = testing_support::awaitResult(PrProjectRepository(*db_).createProject(QStringLiteral("外景")));
  keepStoredAccount();
  storeMainAccount();
  app_ = std::make_unique<App>(nullptr, window.setup());
  app_->resize(1400, 900);
  app_->show();
  click(reinterpret_cast<QWidget*>(app_->railButton(kRetouchPane)));
  auto* pane = qobject_cast<PrProjectPane*>(app_->currentPane());
  ASSERT_NE(pane, nullptr);
  PrProjectCard* card = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (PrProjectCard* c : pane->findChildren<PrProjectCard*>()) {
          if (c->project().id == projectId && c->isVisible()) card = c;
        }
        return card != nullptr;
      },
      "project card"));
  click(card->container());
  auto* page = awaitChild<PrProjectDetailPage>(app_.get());
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  auto* placeholder = awaitChild<QWidget>(page, QStringLiteral("prUploadPlaceholder"));
  ASSERT_TRUE(awaitCondition([&] { return placeholder && placeholder->isVisible(); }, "upload placeholder"));
  click(placeholder);
  QMenu* upload = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (upload = page->findChild<QMenu*>()) != nullptr; }, "upload menu"));
  for (QAction* a : upload->actions()) {
    if (a->text() == QStringLiteral("选择文件夹")) a->trigger();
  }
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == 2; }, "two photos"));
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && session->xmpLoaded(); }, "import done"));

  // The side toolbar's colour button shows the colour panel.
  click(page->sideToolbar()->button(PrPanel::Color));
  auto* panel = qobject_cast<PrColorAdjustView*>(page->panelWidget(PrPanel::Color));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return panel->isVisible(); }, "colour panel shown"));
  EXPECT_EQ(panel->width(), 280);
  EXPECT_TRUE(panel->body("whiteBalance") && panel->body("tone"));
  EXPECT_EQ(panel->body("curve"), nullptr);  // closed sections are not built
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_01_panel"));

  // A contrast drag: the panel follows at once, the page hears one change.
  auto* contrast = panel->body("tone")->findChild<CustomSlider*>(QStringLiteral("contrast"));
  ASSERT_NE(contrast, nullptr);
  const int before = userChanges_;
  QTest::mousePress(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.5));
  QTest::mouseMove(contrast->track(), at(contrast, 0.65));
  QTest::mouseMove(contrast->track(), at(contrast, 0.8));
  EXPECT_EQ(contrast->valueText(), QStringLiteral("60"));
  EXPECT_EQ(session->currentState().contrast(), 0.0);
  EXPECT_EQ(userChanges_, before);
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_02_contrast_drag"));
  QTest::mouseRelease(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.8));
  EXPECT_EQ(userChanges_, before + 1);
  EXPECT_NEAR(session->currentState().contrast(), 0.6, 0.01);
  EXPECT_TRUE(panel->header("tone")->hasReset());

  // Another photo during a drag drops the dragged value.
  const int first = session->currentIndex();
  QTest::mousePress(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.8));
  QTest::mouseMove(contrast->track(), at(contrast, 0.2));
  ASSERT_TRUE(panel->hasPendingState());
  session->makeCurrent(1 - first);
  ASSERT_TRUE(awaitCondition([&] { return session->currentIndex() == 1 - first && session->xmpLoaded(); }, "switched"));
  ASSERT_TRUE(awaitCondition([&] { return !panel->hasPendingState(); }, "pending value dropped"));
  EXPECT_EQ(contrast->valueText(), QStringLiteral("0"));
  const int afterSwitch = userChanges_;
  QTest::mouseRelease(contrast->track(), Qt::LeftButton, {}, at(contrast, 0.2));
  EXPECT_EQ(userChanges_, afterSwitch);
  EXPECT_EQ(session->currentState().contrast(), 0.0);

  // Every section opened in turn.
  int step = 3;
  for (const PrColorSectionSpec& s : prColorSections()) {
    PrSectionHeader* header = panel->header(s.key);
    ASSERT_NE(header, nullptr);
    if (!panel->view().expanded.value(s.key)) click(header);
    EXPECT_TRUE(panel->view().expanded.value(s.key));
    QCoreApplication::processEvents();
    QWidget* column = panel->scrollArea()->widget();
    panel->scrollArea()->verticalScrollBar()->setValue(panel->header(s.key)->mapTo(column, QPoint()).y());
    saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/color_%1_%2").arg(step++, 2, 10, QLatin1Char('0')).arg(s.key),
                   QRect(panel->mapTo(app_.get(), QPoint()), panel->size()));
  }
  // A busy page disables the panel: sections still toggle, sliders are inert.
  session->setExporting(true);
  ASSERT_TRUE(awaitCondition([&] { return panel->disabled(); }, "panel disabled while exporting"));
  EXPECT_FALSE(contrast->isEnabledSlider());
  click(panel->header("calibration"));
  EXPECT_FALSE(panel->view().expanded.value("calibration"));
  session->setExporting(false);
}

}  // namespace
}  // namespace zv
