// The pick page driven as a photographer uses it, over twelve real-size
// photos: the grid with its watermarks, marks in check and star mode, the
// dock's confirmation and revocation, the list options and the remark
// dialog, with the interface thread kept free while thumbnails decode.
#include "page/pick_photo/pick_photo_page.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/project_pane/pick_list_flyout_rows.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/pick_photo/dock/pick_floating_dock.h"
#include "page/pick_photo/grid/pick_cell_hover_zoom.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/pick_photo/viewer/pick_gallery_page.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "pick/pick_controller_fixture.h"
#include "real_size_photo_files.h"
#include "recorded_log_lines.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

constexpr int kPickPagePhotos = 12;
constexpr qint64 kPickPageGapLimitMs = zv::testing_support::kFreezeBusyMs;

class PickPageWalk : public testing_support::PickControllerFixture {
 protected:
  testing_support::RecordedLogLines painter_lines_{QStringLiteral("QPainter")};
  void SetUp() override {
    PickControllerFixture::SetUp();
    ASSERT_TRUE(home_.isValid());
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(home_.path());
    host_ = std::make_unique<QWidget>();
    host_->resize(1200, 820);
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    page_ = nullptr;
    host_.reset();
    testing_support::processPendingEvents();
    resetAppDocumentsPathCache();
    PickControllerFixture::TearDown();
    // A painter that never began, as a graphics effect inside another one
    // leaves it: the widget under both is drawn wrong or not at all.
    EXPECT_TRUE(painter_lines_.lines().isEmpty())
        << painter_lines_.lines().size() << " painter warnings, the first: "
        << painter_lines_.lines().value(0).toStdString();
  }

  // Twelve 24-megapixel photos (two of them portrait) and one that does
  // not decode.
  void writePhotos(bool withBroken) {
    for (int i = 0; i < kPickPagePhotos; ++i) {
      const QSize size = i % 5 == 3 ? QSize(4000, 6000) : testing_support::kRealSize;
      const QImage image = testing_support::paintRealSizePhoto(
          [i](QPainter& p, const QSize& s) {
            p.fillRect(QRect(QPoint(0, 0), s), QColor::fromHsv((i * 29) % 360, 120, 150));
            p.setBrush(QColor(0xE8, 0xC0, 0x9A));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRect(s.width() / 3, s.height() / 4, s.width() / 3, s.height() / 2));
          },
          0, quint32(i + 1), size);
      ASSERT_TRUE(testing_support::writeRealSizeJpeg(image, photoPath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'))), 85));
    }
    if (withBroken) {
      ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(99), brokenPath(), 85));
    }
  }
  // The photo cut short after the folder's scan took it, as a copy that
  // stopped half way leaves it: its header still reads.
  QString brokenPath() const { return photoPath(QStringLiteral("IMG_99.jpg")); }
  void breakPhoto() const {
    QFile broken(brokenPath());
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    ASSERT_TRUE(broken.resize(broken.size() / 2));
  }
  PpProject projectWith(const QString& settingsUpdate, const QVariantList& args) {
    const PpProject p = makeProject();
    EXPECT_TRUE(testing_support::awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(p.id)));
    QVariantList all = args;
    all << p.id;
    exec(QStringLiteral("UPDATE pp_project_settings SET ") + settingsUpdate + QStringLiteral(" WHERE project_id = ?"), all);
    return p;
  }
  // The page built in its host, not shown yet.
  PickPhotoPage* buildPage(const PpProject& project) {
    auto* layout = new QVBoxLayout(host_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new PickPhotoPage(project, std::nullopt, nullptr, services());
    layout->addWidget(page_);
    return page_;
  }
  PickPhotoPage* openPage(const PpProject& project) {
    buildPage(project);
    host_->show();
    return page_;
  }
  PickPhotoGridCanvas* canvas() const { return page_->grid()->canvas(); }
  PickPhotoController* pc() const { return page_ ? page_->controller() : nullptr; }
  // Every cell in view has its picture and the watermark its bitmaps.
  bool gridSettled() const {
    if (page_->stateText() != QString() || canvas()->askedCells() == 0) return false;
    page_->grid()->viewport()->repaint();
    return canvas()->readyCells() == canvas()->askedCells() && canvas()->watermark()->settled();
  }
  void clickAt(QWidget* w, const QPointF& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseMove(w, at.toPoint());
    QTest::mouseClick(w, button, Qt::NoModifier, at.toPoint());
  }
  QPushButton* dialogButton(const QString& text) {
    for (DialogRoute* route : DialogRoute::openRoutes()) {
      for (QPushButton* b : route->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible()) return b;
      }
    }
    return nullptr;
  }
  int statusCount(qint64 projectId, const char* where) {
    return value(QStringLiteral("SELECT COUNT(*) FROM pp_images WHERE project_id = ? AND ") + QLatin1String(where),
                 {projectId})
        .toInt();
  }
  // Opens a flyout by [open] and checks the brightest point of the page
  // (outside [avoid], a hovered cell whose hints may go) darkens as under
  // black at [alpha] of 255 (22 % is 56, 10 % is 26).
  QWidget* expectOpensOverBlack(int alpha, const std::function<QWidget*()>& open, const QRect& avoid = {}) {
    const QImage plain = host_->grab().toImage();
    QPoint bright;
    for (int y = 0; y < plain.height(); y += 3) {
      for (int x = 0; x < plain.width(); x += 3) {
        if (avoid.contains(x, y)) continue;
        if (qGray(plain.pixel(x, y)) > qGray(plain.pixel(bright))) bright = QPoint(x, y);
      }
    }
    EXPECT_GT(qGray(plain.pixel(bright)), 120);
    QWidget* flyout = open();
    EXPECT_NE(flyout, nullptr);
    const QColor under = plain.pixelColor(bright);
    const QColor dimmed = host_->grab().toImage().pixelColor(bright);
    for (const auto& [before, after] : {std::pair{under.red(), dimmed.red()}, std::pair{under.green(), dimmed.green()},
                                        std::pair{under.blue(), dimmed.blue()}}) {
      EXPECT_NEAR(after, before * (255 - alpha) / 255.0, 2.0) << before << " under black at " << alpha;
    }
    return flyout;
  }
  int phaseOf(qint64 projectId) { return value(QStringLiteral("SELECT pick_phase FROM pp_projects WHERE id = ?"), {projectId}).toInt(); }

  QTemporaryDir home_;
  std::unique_ptr<QWidget> host_;
  PickPhotoPage* page_ = nullptr;
};

TEST_F(PickPageWalk, CheckModeTiledWatermarkPicksThreeConfirmsThroughTheSummaryAndRevokes) {
  writePhotos(false);
  const PpProject project = projectWith(
      QStringLiteral("pick_mode = 0, wm_enabled = 1, wm_type = 0, wm_layout = 1, wm_opacity = 55, wm_text = ?"),
      {QStringLiteral("样片 · 禁止商用")});
  // Building the page's widgets (the process's first fonts of its sizes
  // among them) is one turn of its own, held to twice the limit; from its
  // showing on, the photos' decodes run on workers and each turn is held
  // to the limit.
  const testing_support::GapRun built =
      testing_support::measureEventLoopGap([&] { buildPage(project); }, [] { return true; });
  std::printf("[ gap ] the page built: %lld ms of interface time\n", static_cast<long long>(built.busiestGapMs));
  EXPECT_LE(built.busiestGapMs, 2 * kPickPageGapLimitMs);
  const testing_support::GapRun load =
      testing_support::measureEventLoopGap([&] { host_->show(); }, [&] { return gridSettled(); }, 120000);
  ASSERT_TRUE(load.finished) << "asked " << canvas()->askedCells() << ", ready " << canvas()->readyCells();
  std::printf("[ gap ] show and decode %d photos: longest %lld ms, busiest %lld ms\n", kPickPagePhotos,
              static_cast<long long>(load.longestGapMs), static_cast<long long>(load.busiestGapMs));
  EXPECT_LE(load.busiestGapMs, kPickPageGapLimitMs) << "wall-clock gap " << load.longestGapMs << " ms";
  EXPECT_EQ(canvas()->photos().size(), kPickPagePhotos);
  EXPECT_EQ(canvas()->layout().columns, 1170 / 300);
  EXPECT_GT(canvas()->watermark()->rasterPasses(), 0);
  EXPECT_FALSE(page_->dock()->isVisible());
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_masonry_tiled_text"));

  // Three checks: the dock appears with 3 of 12.
  for (int i : {0, 2, 5}) {
    const testing_support::GapRun tap = testing_support::measureEventLoopGap(
        [&] { clickAt(canvas(), canvas()->checkButtonRect(i).center()); },
        [&] { return canvas()->photos()[i]->status == 1; });
    ASSERT_TRUE(tap.finished);
    EXPECT_LE(tap.busiestGapMs, kPickPageGapLimitMs);
  }
  ASSERT_TRUE(awaitCondition([&] { return page_->dock()->isVisible(); }, "dock"));
  EXPECT_TRUE(awaitCondition(
      [&] { return page_->dock()->countLabel()->text().contains(QStringLiteral(">3</span> / 12")); }, "3 / 12"))
      << page_->dock()->countLabel()->text().toStdString();
  EXPECT_EQ(statusCount(project.id, "status = 1"), 3);
  EXPECT_DOUBLE_EQ(canvas()->layout().contentHeight,
                   pickGridLayout(canvas()->width(), 300, 0, [&] {
                     QList<QSizeF> s;
                     for (const LocalPhotoPtr& p : canvas()->photos()) s << p->size;
                     return s;
                   }(), true).contentHeight);
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/dock_three_picked"));

  // "选好了": the summary, then phase 2; "撤销" goes back to 1.
  QTest::mouseClick(page_->dock()->confirmButton(), Qt::LeftButton);
  QPushButton* ok = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (ok = dialogButton(QStringLiteral("确定"))) != nullptr; }, "summary"));
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/summary_dialog"));
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return phaseOf(project.id) == kPpPhasePicked; }, "phase 2"));
  ASSERT_TRUE(awaitCondition([&] { return page_->dock()->revokeButton()->isVisible(); }, "revoke shown"));
  EXPECT_FALSE(page_->dock()->confirmButton()->isVisible());
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/dock_confirmed"));
  QTest::mouseClick(page_->dock()->revokeButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return phaseOf(project.id) == kPpPhasePicking; }, "phase 1"));
  ASSERT_TRUE(awaitCondition([&] { return page_->dock()->confirmButton()->isVisible(); }, "confirm back"));

  // Under the pointer a cell's photo grows to 1.05; off it, it goes back.
  QTest::mouseMove(canvas(), canvas()->layout().cells[1].center().toPoint());
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hoverZoom()->scaleOf(1) == kPickHoverZoomScale; }, "grown"));
  QTest::mouseMove(canvas(), canvas()->layout().cells[2].center().toPoint());
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hoverZoom()->scaleOf(1) == 1.0; }, "back"));
  QEvent left(QEvent::Leave);
  QApplication::sendEvent(canvas(), &left);
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hoverZoom()->scaleOf(2) == 1.0; }, "none grown"));
  canvas()->repaint();

  // The share menu and the list options open over black at 22 %.
  expectOpensOverBlack(56, [&] {
    page_->titleBar()->openShareMenu();
    return page_->titleBar()->shareFlyout()->openFlyout();
  });
  ASSERT_NE(page_->titleBar()->shareFlyout()->openFlyout()->findChild<QPushButton*>(QStringLiteral("pickShareRemoteEntry")),
            nullptr);
  page_->titleBar()->shareFlyout()->dismissIfOpen();
  ASSERT_TRUE(awaitCondition([&] { return !host_->findChild<QWidget*>(QStringLiteral("pickShareFlyoutBarrier")); },
                             "share barrier gone"));
  // "方格" makes square cells.
  QWidget* flyout = expectOpensOverBlack(56, [&] {
    page_->titleBar()->openListOptions();
    return page_->titleBar()->listFlyout()->openFlyout();
  });
  ASSERT_NE(flyout, nullptr);
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/list_options"));
  // The current layout and fit show as chosen from the first frame on.
  PickListSegButton* square = nullptr;
  QStringList chosen;
  for (PickListSegButton* b : flyout->findChildren<PickListSegButton*>()) {
    if (b->text() == QStringLiteral("方格")) square = b;
    if (b->selectedBlend() == 1.0) chosen << b->text();
  }
  EXPECT_EQ(chosen, (QStringList{QStringLiteral("瀑布流"), QStringLiteral("完整")}));
  ASSERT_NE(square, nullptr);
  QTest::mouseClick(square, Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return pc() && pc()->pickListLayout() == 1; }, "square"));
  page_->titleBar()->listFlyout()->dismissIfOpen();
  for (const QRectF& r : canvas()->layout().cells) EXPECT_DOUBLE_EQ(r.width(), r.height());
  ASSERT_TRUE(awaitCondition([&] { return gridSettled(); }, "square grid", 60000));
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_square_tiled_text"));
}

TEST_F(PickPageWalk, StarModeNineGridImageWatermarkStarsFlagsRemarksAndABrokenPhoto) {
  writePhotos(true);
  const PpProject project = projectWith(
      QStringLiteral("pick_mode = 1, wm_enabled = 1, wm_type = 1, wm_layout = 0, wm_grid_index = 8, wm_opacity = 90, "
                     "wm_image_file = 'wm_custom.png', status_remark = 1, status_tags = 1, tags = ?"),
      {QStringLiteral("精修,放大,黑白")});
  openPage(project);
  ASSERT_TRUE(testing_support::awaitFuture(pc()->initialLoad(), 60000));
  breakPhoto();
  // The watermark PNG arrives after the page opened, as the settings copy it.
  QImage stamp(160, 60, QImage::Format_ARGB32);
  stamp.fill(Qt::transparent);
  {
    QPainter p(&stamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(stamp.rect(), 12, 12);
    p.setPen(Qt::black);
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("ZV STUDIO"));
  }
  QDir().mkpath(pc()->watermarkDir());
  ASSERT_TRUE(stamp.save(QDir(pc()->watermarkDir()).filePath(QStringLiteral("wm_custom.png"))));
  ppEvictFileImageCache(QDir(pc()->watermarkDir()).filePath(QStringLiteral("wm_custom.png")));
  pc()->bumpWatermarkImageEpoch();
  ASSERT_TRUE(awaitCondition([&] { return gridSettled(); }, "grid", 120000));
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_star_nine_grid_image"));

  // Star 4 and the accept flag on the first photo, a reject flag on the second.
  const LocalPhotoPtr first = canvas()->photos()[0];
  clickAt(canvas(), canvas()->starRect(0, 4).center());
  ASSERT_TRUE(awaitCondition([&] { return first->stars == 4; }, "stars"));
  clickAt(canvas(), canvas()->flagRect(0, 1).center());
  ASSERT_TRUE(awaitCondition([&] { return first->flag == 1; }, "accept flag"));
  clickAt(canvas(), canvas()->flagRect(1, 2).center());
  ASSERT_TRUE(awaitCondition([&] { return canvas()->photos()[1]->flag == 2; }, "reject flag"));
  EXPECT_EQ(statusCount(project.id, "stars = 4 AND flag = 1"), 1);
  EXPECT_EQ(statusCount(project.id, "flag = 2"), 1);
  // The dock follows once the flag is stored.
  EXPECT_TRUE(awaitCondition(
      [&] { return page_->dock()->isVisible() && page_->dock()->countLabel()->text().contains(QStringLiteral(">2</span>")); },
      "2 in the dock"))
      << page_->dock()->countLabel()->text().toStdString();
  QTest::mouseMove(canvas(), canvas()->layout().cells[0].center().toPoint());
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hoverZoom()->scaleOf(0) == kPickHoverZoomScale; }, "hovered"));
  // Another mark stored (here or by a customer) keeps the hovered cell as it is.
  emit pc()->changed();
  testing_support::processPendingEvents();
  EXPECT_EQ(canvas()->hoverZoom()->scaleOf(0), kPickHoverZoomScale);
  canvas()->repaint();
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/star_marks_hovered"));

  // The broken photo keeps its menu: recommending it works.
  int broken = -1;
  for (int i = 0; i < canvas()->photos().size(); ++i) {
    if (canvas()->photos()[i]->name == QStringLiteral("IMG_99.jpg")) broken = i;
  }
  ASSERT_GE(broken, 0);
  page_->grid()->ensureVisible(0, int(canvas()->layout().cells[broken].center().y()), 0, 200);
  ASSERT_TRUE(awaitCondition([&] { return gridSettled() && canvas()->brokenCells() == 1; }, "broken cell", 60000));
  // It says so, and why, instead of passing for a photo with grey rows.
  EXPECT_TRUE(awaitCondition(
      [&] { return canvas()->failureReason(broken) == QStringLiteral("图片已损坏或格式不受支持"); }, "its reason"))
      << canvas()->failureReason(broken).toStdString();
  EXPECT_EQ(canvas()->failureReason(0), QString());
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_broken_photo"));
  // Its menu opens at the pointer over black at 10 %, which goes with it.
  const QPoint brokenAt = canvas()->layout().cells[broken].center().toPoint();
  QTest::mouseMove(canvas(), brokenAt);
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hoverZoom()->scaleOf(broken) == kPickHoverZoomScale; }, "hovered"));
  canvas()->repaint();
  const QRect brokenCell(canvas()->mapTo(host_.get(), canvas()->layout().cells[broken].toAlignedRect().topLeft()),
                         canvas()->layout().cells[broken].toAlignedRect().size());
  auto* menu = qobject_cast<QMenu*>(expectOpensOverBlack(
      26,
      [&]() -> QWidget* {
        QTest::mouseClick(canvas(), Qt::RightButton, Qt::NoModifier, brokenAt);
        if (!awaitCondition([&] { return page_->cellMenuFlyout()->isOpen(); }, "menu")) return nullptr;
        return page_->cellMenuFlyout()->openFlyout();
      },
      brokenCell.adjusted(-12, -12, 12, 12)));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), canvas()->mapToGlobal(brokenAt));
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_cell_menu"));
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("预览"));
  EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("推荐"));
  menu->actions().last()->trigger();
  menu->close();
  ASSERT_TRUE(awaitCondition([&] { return canvas()->photos()[broken]->recommended > 0; }, "recommended"));
  ASSERT_TRUE(awaitCondition([&] { return !host_->findChild<QWidget*>(QStringLiteral("pickCellMenuBarrier")); },
                             "menu barrier gone"));

  // The info strip: name, size, dimensions and shooting time on each cell.
  pc()->setPickShowPhotoInfo(1);
  page_->grid()->ensureVisible(0, 0);
  ASSERT_TRUE(awaitCondition([&] { return gridSettled(); }, "info strips", 60000));
  QTest::qWait(300);  // the shooting times come from a worker
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_info_strip"));
  // The photo gone bad since the scan keeps the dimensions it was measured at.
  EXPECT_TRUE(canvas()->photos()[broken]->sizeMeasured);
  const QRectF unmeasured = canvas()->layout().cells[broken];
  page_->grid()->ensureVisible(int(unmeasured.center().x()), int(unmeasured.bottom()), 0, 20);
  testing_support::processPendingEvents();
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/grid_info_strip_unmeasured"));
  pc()->setPickShowPhotoInfo(0);

  // The remark dialog: two tags in the order chosen and a remark.
  page_->grid()->ensureVisible(0, 0);
  showPhotoRemarkDialog(page_, pc(), first);
  QWidget* dialog = testing_support::awaitChild<QWidget>(host_.get(), QStringLiteral("photoRemarkDialog"));
  ASSERT_NE(dialog, nullptr);
  QList<QPushButton*> tags = dialog->findChildren<QPushButton*>(QStringLiteral("photoRemarkTag"));
  ASSERT_EQ(tags.size(), 3);
  QTest::mouseClick(tags[2], Qt::LeftButton);
  QTest::mouseClick(tags[0], Qt::LeftButton);
  auto* remark = dialog->findChild<QLineEdit*>(QStringLiteral("photoRemarkText"));
  ASSERT_NE(remark, nullptr);
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("裁掉左边"));
  QApplication::sendEvent(remark, &typed);
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/remark_dialog"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("photoRemarkDone")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes().isEmpty(); }, "dialog closed"));
  EXPECT_EQ(value(QStringLiteral("SELECT tags FROM pp_images WHERE id = ?"), {first->id}).toString(),
            QStringLiteral("黑白,精修"));
  EXPECT_EQ(value(QStringLiteral("SELECT remark FROM pp_images WHERE id = ?"), {first->id}).toString(),
            QStringLiteral("裁掉左边"));
}

// A double-click on a cell opens the viewer, as a single click does, with
// the photo fitted: the clicks go through the window, which pairs them by
// time and place, so the second one lands on the viewer that the first
// one opened.
TEST_F(PickPageWalk, TheViewerOpensFittedByADoubleClickOnACell) {
  writePhotos(false);
  openPage(projectWith(QStringLiteral("pick_mode = 0, wm_enabled = 0"), {}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  ASSERT_TRUE(awaitCondition([&] { return gridSettled(); }, "grid", 120000));
  QWindow* window = host_->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint cell = canvas()->mapTo(host_.get(), canvas()->layout().cells[1].center().toPoint());
  QTest::mouseMove(window, cell);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, cell);
  PickGalleryPage* viewer = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* route : DialogRoute::openRoutes()) {
          if (auto* page = route->findChild<PickGalleryPage*>()) viewer = page;
        }
        return viewer && viewer->photoView()->pictureShown() && !viewer->photoView()->animating();
      },
      "the viewer's photo", 30000));
  EXPECT_TRUE(viewer->photoView()->viewTransform().isIdentity()) << "opened at scale " << viewer->scale();
  saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/viewer_opened_by_double_click"));
  // A double-click on the viewer's own photo still zooms it.
  QWidget* photo = viewer->photoView();
  const QPoint inside = photo->mapTo(host_.get(), photo->rect().center());
  QTest::mouseMove(window, inside);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, inside);
  ASSERT_TRUE(awaitCondition([&] { return !viewer->photoView()->animating() && viewer->scale() > 2.9; }, "zoomed"));
}

// The grid keeps a current cell: the arrows move it and Enter opens the
// viewer on it, with no click on a photo.
TEST_F(PickPageWalk, EnterOpensTheViewerOnTheCurrentCell) {
  writePhotos(false);
  openPage(projectWith(QStringLiteral("pick_mode = 0, wm_enabled = 0"), {}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  ASSERT_TRUE(awaitCondition([&] { return gridSettled(); }, "grid", 120000));
  EXPECT_EQ(canvas()->currentIndex(), 0);
  canvas()->setFocus();
  ASSERT_TRUE(awaitCondition([&] { return canvas()->hasFocus(); }, "the grid's focus"));
  QTest::keyClick(canvas(), Qt::Key_Right);
  QTest::keyClick(canvas(), Qt::Key_Right);
  QTest::keyClick(canvas(), Qt::Key_Left);
  EXPECT_EQ(canvas()->currentIndex(), 1);
  QTest::keyClick(canvas(), Qt::Key_Up);  // above the first row: the first cell
  EXPECT_EQ(canvas()->currentIndex(), 0);
  QTest::keyClick(canvas(), Qt::Key_Right);
  QTest::keyClick(canvas(), Qt::Key_Return);
  PickGalleryPage* viewer = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* route : DialogRoute::openRoutes()) {
          if (auto* page = route->findChild<PickGalleryPage*>()) viewer = page;
        }
        return viewer != nullptr;
      },
      "the viewer", 30000));
  EXPECT_EQ(viewer->index(), 1);
}

}  // namespace
}  // namespace zv
