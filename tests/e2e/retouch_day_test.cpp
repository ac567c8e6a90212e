// A photographer's retouch day on the real program, started in this process
// as the host starts it, with the real engine library and the stand-in's
// small models: after logging in, the rail's "人像初修" pane creates a
// project, twelve generated photos come in through the folder picker and
// the strip's first opens, a slider of the portrait panel changes the preview
// and writes the sidecar, the look is synced to two photos and three are
// exported, checked with ImageMagick's identify; a cancelled export leaves
// only whole files and says it was cancelled. A second walk brings in
// 24-megapixel JPEG, PNG and RAW photos, switches between them and exports
// them at their own size. The generated photos hold no face, so nothing
// here needs one. Each step leaves a screenshot in screenshots/e2e_retouch.
#include "controller/portrait_retouch/pr_project_session.h"
#include "data/portrait_retouch/pr_export_progress_event.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "data/portrait_retouch/xmp_util.h"
#include "day_walk_support.h"
#include "window_input.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "export_progress_timeline.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "page/component/slider/custom_slider.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/panels/portrait/pr_portrait_panel.h"
#include "page/portrait_retouch/panels/pr_hover_scroll_area.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/pr_batch_hooks.h"
#include "page/portrait_retouch/pr_page_actions.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "page/portrait_retouch/view/preview/pr_stage_status.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "online_service/stand_in_models.h"
#include "real_size_photo_files.h"
#include "routes/app_routes.h"
#include "service/native/image_operations.h"
#include "tool_output.h"
#include "utils/event_bus.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <thread>
#include <atomic>
#include <QPointer>
#include <dlfcn.h>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

constexpr int kEngineMs = 90000;
constexpr int kRetouchPane = 4;
constexpr int kPhotoWidth = 2400;
constexpr int kPhotoHeight = 1600;

void retouchShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_retouch/") + name);
}

QAction* entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Twelve camera-sized photos of soft gradients, without faces.
void generatePhotos(const QString& folder, int count) {
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, kPhotoWidth, kPhotoHeight);
    g.setColorAt(0, QColor::fromHsv((i * 31) % 360, 90, 120));
    g.setColorAt(1, QColor::fromHsv((i * 31 + 60) % 360, 60, 210));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(0xE8, 0xC0, 0x9A));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(900, 300, 600, 800));
    p.end();
    ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'))),
                           "JPG", 92));
  }
}

// The mean of the three channels over the middle of the generated oval, on
// an image of the photo at any size.
double ovalBrightness(const QImage& image) {
  if (image.isNull()) return -1;
  const double sx = double(image.width()) / kPhotoWidth;
  const double sy = double(image.height()) / kPhotoHeight;
  const QRect box(int(1100 * sx), int(600 * sy), std::max(1, int(200 * sx)), std::max(1, int(200 * sy)));
  double sum = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      sum += (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
    }
  return sum / (box.width() * box.height());
}

// The info bars over `top` that have faded in and are not on their way out.
QStringList standingNotices(QWidget* top) {
  QStringList out;
  for (InfoBarCard* card : top->findChildren<InfoBarCard*>()) {
    const auto* bar = qobject_cast<InfoBarEntry*>(card->parentWidget());
    const auto* fade = bar ? qobject_cast<QGraphicsOpacityEffect*>(bar->graphicsEffect()) : nullptr;
    if (card->isVisible() && fade && fade->opacity() > 0.99 && !bar->isClosing()) out.append(card->content());
  }
  return out;
}

QPushButton* cancelOf(FcEventProgressDialog* dialog) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("取消") && b->isEnabled()) return b;
  return nullptr;
}

// A walk of the retouch screens: a new project from the rail's pane and a
// folder brought in through the system's picker. Screenshots of the steps
// are named after `shotPrefix`. Each walk starts from an empty project list,
// so each needs a process of its own (as ctest runs them): the program opens
// its database once per process.
class RetouchWalk : public e2e::DayWalk {
 protected:
  using DayWalk::DayWalk;

  // The rail's "人像初修": the empty list's tile creates the project.
  PrProjectDetailPage* createProject(App* shell, const QString& name, const QString& shotPrefix) {
    auto* pane = e2e::openRailPane<PrProjectPane>(shell, kRetouchPane, "retouch pane");
    if (!pane) return nullptr;
    auto* tile = pane->findChild<QWidget*>(QStringLiteral("prEmptyCreateTile"));
    if (!awaitCondition([&] { return tile && tile->isVisible(); }, "create tile", kStepMs)) return nullptr;
    retouchShot(top_, shotPrefix + QStringLiteral("01_pane"));
    clickCentre(tile);
    auto* field = awaitChild<QLineEdit>(top_, QStringLiteral("prProjectNameField"));
    if (!field) return nullptr;
    field->insert(name);  // as an input method commits it
    retouchShot(top_, shotPrefix + QStringLiteral("02_create_dialog"));
    QTest::keyClick(field, Qt::Key_Return);
    return awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  }

  // "选择文件夹" on the empty page, answered in the system's folder picker,
  // until `count` tiles are in the strip and the import has settled.
  bool importFolder(PrProjectDetailPage* page, const QString& folder, int count, const QString& shotPrefix) {
    auto* placeholder = awaitChild<QWidget>(page, QStringLiteral("prUploadPlaceholder"));
    if (!awaitCondition([&] { return placeholder && placeholder->isVisible(); }, "upload placeholder", kStepMs)) {
      return false;
    }
    retouchShot(top_, shotPrefix + QStringLiteral("03_empty_project"));
    clickCentre(placeholder);
    QMenu* upload = nullptr;
    if (!awaitCondition([&] { return (upload = page->findChild<QMenu*>()) != nullptr; }, "upload menu")) return false;
    QAction* chooseFolder = entry(upload, QStringLiteral("选择文件夹"));
    if (!chooseFolder) return false;
    e2e::answerNextFolderPicker(
        folder, [shotPrefix](QFileDialog* picker) { retouchShot(picker, shotPrefix + QStringLiteral("04_folder_picker")); });
    // Clicked where it shows, so the menu's own press and closing run first.
    if (!QTest::qWaitForWindowExposed(upload->windowHandle(), kStepMs)) return false;
    e2e::windowClick(upload, upload->actionGeometry(chooseFolder).center());
    PrProjectSession* session = page->session();
    return awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == count; },
                          "photos in the strip", kStepMs) &&
           awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && session->xmpLoaded(); }, "import done",
                          kStepMs);
  }

  // "导出到本地" of the page's export menu, closed before its entry is
  // triggered as a click closes it: the export dialog.
  PrExportDialog* openExportDialog(PrProjectDetailPage* page) {
    clickCentre(page->exportButton());
    QMenu* menu = nullptr;
    if (!awaitCondition([&] { return (menu = page->findChild<QMenu*>(QStringLiteral("prExportMenu"))) != nullptr; },
                        "export menu")) {
      return nullptr;
    }
    QAction* local = entry(menu, QStringLiteral("导出到本地"));
    if (!local) return nullptr;
    menu->close();
    local->trigger();
    return awaitChild<PrExportDialog>(top_);
  }
};

class RetouchDay : public RetouchWalk {
 protected:
  RetouchDay() : RetouchWalk(QStringLiteral("zv_retouch")) {}
};

TEST_F(RetouchDay, CreateImportRetouchSyncAndExportOnTheRealEngine) {
  const QString shootFolder = work_.filePath(QStringLiteral("shoot"));
  generatePhotos(shootFolder, 12);
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  // The offscreen screen is 800 pixels square; a desktop user's window is wider.
  top_->resize(1400, 860);

  PrProjectDetailPage* page = createProject(shell, QStringLiteral("毕业照"), {});
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  const PrProject project = session->project();
  EXPECT_EQ(project.name, QStringLiteral("毕业照"));
  ASSERT_TRUE(importFolder(page, shootFolder, 12, {}));
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 0/12"));
  // The strip's first photo opens, whatever order the folder listed them in.
  ASSERT_TRUE(awaitCondition([&] { return page->photoList()->currentFileName() == QStringLiteral("DSC_01.jpg"); },
                             "first photo current", kStepMs));
  ASSERT_TRUE(session->visibleOrder().has_value());
  EXPECT_EQ(session->currentIndex(), session->visibleOrder()->first());

  // Without an adjustment the stage shows the original photo.
  PrPreviewProtocol& preview = page->preview()->protocol();
  ASSERT_TRUE(awaitCondition(
      [&] { return preview.imagePath().has_value() && !preview.loading() && !preview.previewInFlight(); },
      "original shown", kEngineMs));
  EXPECT_TRUE(preview.previewImage().isNull());
  retouchShot(top_, QStringLiteral("05_imported"));

  // A burst of Right presses 100 ms apart through the window system, after
  // a click on the first tile: one photo per press, and Left still answers
  // after it. Only where the walk has an X display and xdotool.
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (QGuiApplication::platformName() == QStringLiteral("xcb") && !xdotool.isEmpty()) {
    const auto position = [&] { return int(page->photoList()->visibleIndices().indexOf(session->currentIndex())); };
    clickCentre(page->photoList()->tiles().first());
    ASSERT_TRUE(awaitCondition([&] { return position() == 0; }, "first tile current"));
    const auto keys = [&](const QStringList& names) {
      QProcess run;
      run.start(xdotool, QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                     QString::number(top_->winId()), QStringLiteral("key"), QStringLiteral("--delay"),
                                     QStringLiteral("100")} +
                             names);
      // The program answers each key while xdotool sends the next.
      return awaitCondition([&] { return run.state() == QProcess::NotRunning; }, "xdotool", kStepMs) &&
             run.exitCode() == 0;
    };
    constexpr int kBurst = 8;
    ASSERT_TRUE(keys(QStringList(kBurst, QStringLiteral("Right"))));
    EXPECT_TRUE(awaitCondition([&] { return position() == kBurst; }, "one photo per Right press"))
        << "at tile " << position();
    ASSERT_TRUE(keys({QStringLiteral("Left")}));
    EXPECT_TRUE(awaitCondition([&] { return position() == kBurst - 1; }, "Left after the burst"));
    const QString shown = session->images()[session->currentIndex()].path;
    EXPECT_TRUE(awaitCondition([&] { return preview.imagePath() == shown && session->xmpLoaded(); },
                               "the chosen photo on the stage", kEngineMs));
    retouchShot(top_, QStringLiteral("05b_arrow_keys"));
    // Back to the first photo, where the walk goes on.
    clickCentre(page->photoList()->tiles().first());
    ASSERT_TRUE(awaitCondition([&] { return position() == 0 && session->xmpLoaded(); }, "first tile again"));
    ASSERT_TRUE(awaitCondition(
        [&] { return preview.imagePath() == session->images()[session->currentIndex()].path && !preview.loading(); },
        "first photo shown again", kEngineMs));
  }

  // A drag on the portrait panel's "肤色美白".
  auto* panel = qobject_cast<PrPortraitPanel*>(page->panelWidget(PrPanel::Portrait));
  ASSERT_NE(panel, nullptr);
  const QString skin = QStringLiteral("skin");
  if (!panel->slider(skin, QStringLiteral("肤色美白"))) clickCentre(panel->header(skin));
  CustomSlider* whiten = panel->slider(skin, QStringLiteral("肤色美白"));
  ASSERT_NE(whiten, nullptr);
  panel->scrollArea()->ensureWidgetVisible(whiten);
  QCoreApplication::processEvents();
  auto* track = reinterpret_cast<QWidget*>(whiten->track());
  const int y = track->height() / 2;
  QTest::mousePress(track, Qt::LeftButton, {}, QPoint(4, y));
  for (int x = 30; x <= track->width() - 4; x += 30) QTest::mouseMove(track, QPoint(x, y));
  QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() - 4, y));
  EXPECT_GT(session->currentState().skinWhiteningDegree(), 0.5);
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/12"); },
                             "one retouched", kStepMs));
  ASSERT_TRUE(awaitCondition(
      [&] { return !preview.previewInFlight() && !preview.previewImage().isNull(); }, "retouched preview", kEngineMs));
  // Whitening brightens the skin-coloured oval (the skin mask follows red).
  const QString currentPath = *preview.imagePath();
  EXPECT_GT(ovalBrightness(preview.previewImage()), ovalBrightness(QImage(currentPath)) + 2.0)
      << "the engine's preview of a whitened photo is no brighter on skin";
  const qint64 retouchedId = session->images()[session->currentIndex()].id;
  EXPECT_TRUE(QFile::exists(XmpUtil::xmpPath(project.path, retouchedId)));
  retouchShot(top_, QStringLiteral("06_retouched"));

  // AI美型 has no body flow to run: it stands disabled with the reason under
  // it, and a drag on it stores nothing.
  const QString body = QStringLiteral("body");
  if (!panel->slider(body, QStringLiteral("AI美型"))) clickCentre(panel->header(body));
  QCoreApplication::processEvents();
  CustomSlider* shaping = panel->slider(body, QStringLiteral("AI美型"));
  ASSERT_NE(shaping, nullptr);
  auto* lockReason = panel->findChild<QLabel*>(QStringLiteral("prSliderLockReason"));
  ASSERT_NE(lockReason, nullptr);
  panel->scrollArea()->ensureWidgetVisible(lockReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(lockReason->isVisible());
  EXPECT_TRUE(lockReason->text().contains(QStringLiteral("暂不可用")));
  {
    auto* shapingTrack = reinterpret_cast<QWidget*>(shaping->track());
    const int ty = shapingTrack->height() / 2;
    QTest::mousePress(shapingTrack, Qt::LeftButton, {}, QPoint(4, ty));
    for (int x = 30; x <= shapingTrack->width() - 4; x += 30) QTest::mouseMove(shapingTrack, QPoint(x, ty));
    QTest::mouseRelease(shapingTrack, Qt::LeftButton, {}, QPoint(shapingTrack->width() - 4, ty));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(session->currentState().aiBodyReshaping(), 0.0);
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 1/12"));
  panel->scrollArea()->ensureWidgetVisible(lockReason, 50, 120);
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->scrollArea()->viewport()->rect().contains(
      lockReason->mapTo(panel->scrollArea()->viewport(), lockReason->rect().center())))
      << "the reason is not in view";
  retouchShot(top_, QStringLiteral("06a_ai_shaping_locked"));
  panel->scrollArea()->ensureWidgetVisible(whiten);

  // The preview's zoom menu is dark like the page. It runs an event loop of
  // its own, so it is seen and closed from inside that loop.
  auto* zoom = page->findChild<QToolButton*>(QStringLiteral("prPreviewScale"));
  ASSERT_NE(zoom, nullptr);
  QImage zoomMenu;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QMenu* menu = zoom->menu();
    if (!menu || !menu->isVisible()) return;
    zoomMenu = menu->grab().toImage();
    retouchShot(top_, QStringLiteral("06b_zoom_menu"));
    menu->close();
  });
  watch.start(20);
  zoom->showMenu();
  watch.stop();
  ASSERT_FALSE(zoomMenu.isNull());
  EXPECT_LT(zoomMenu.pixelColor(zoomMenu.width() / 2, zoomMenu.height() - 4).lightness(), 80);

  // Two more photos ctrl-clicked on the strip, then "同步到选中照片".
  ASSERT_TRUE(session->visibleOrder().has_value());
  const QList<int> order = *session->visibleOrder();
  const int current = session->currentIndex();
  QList<int> picks;
  QStringList chosen{QFileInfo(session->images()[current].path).completeBaseName()};
  for (int pos = 0; pos < order.size() && picks.size() < 2; ++pos) {
    if (order[pos] == current) continue;
    picks.append(pos);
    chosen.append(QFileInfo(session->images()[order[pos]].path).completeBaseName());
  }
  chosen.sort();
  // The thumbnails of the synced photos are rebuilt after the sync reports.
  QSet<qint64> thumbnailsUpdated;
  const auto thumbListener = bus().on(QString::fromLatin1(events::kPrThumbnailUpdated), [&](const std::any& payload) {
    if (const auto* id = std::any_cast<qint64>(&payload)) thumbnailsUpdated.insert(*id);
  });
  for (int pos : picks) clickCentre(page->photoList()->tiles()[pos], Qt::ControlModifier);
  ASSERT_TRUE(awaitCondition([&] { return session->selectedIndices().size() == 2; }, "two selected"));
  clickCentre(page->findChild<QPushButton*>(QStringLiteral("prSyncButton")));
  auto* sync = awaitChild<PrSyncSettingsDialog>(top_);
  ASSERT_NE(sync, nullptr);
  retouchShot(top_, QStringLiteral("07_sync_dialog"));
  clickCentre(sync->syncButton());
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 3/12"); },
                             "three retouched", kStepMs));
  const bool rebuilt = awaitCondition(
      [&] {
        for (int pos : picks)
          if (!thumbnailsUpdated.contains(session->images()[order[pos]].id)) return false;
        return session->regeneratingIds().isEmpty();
      },
      "thumbnails rebuilt", kEngineMs);
  bus().off(QString::fromLatin1(events::kPrThumbnailUpdated), thumbListener);
  ASSERT_TRUE(rebuilt);
  for (int pos : picks) {
    const PrImage& synced = session->images()[order[pos]];
    EXPECT_TRUE(QFile::exists(XmpUtil::xmpPath(project.path, synced.id)));
    // The rebuilt thumbnail carries the synced whitening.
    const QImage thumb(QDir(session->cacheDir()).filePath(QString::number(synced.id) + QStringLiteral("_thumb_full.jpg")));
    EXPECT_GT(ovalBrightness(thumb), ovalBrightness(QImage(synced.path)) + 2.0) << synced.path.toStdString();
  }
  retouchShot(top_, QStringLiteral("08_synced"));

  // "导出到本地" of the three chosen, 2000 px at quality "中".
  const QString delivery = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(delivery);
  PrExportDialog* dialog = openExportDialog(page);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::selected))->text(), QStringLiteral("已选 (3)"));
  e2e::answerNextFolderPicker(delivery,
                              [](QFileDialog* picker) { retouchShot(picker, QStringLiteral("09_export_folder_picker")); });
  clickCentre(dialog->chooseButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->confirmButton()->isEnabled(); }, "folder chosen"));
  clickCentre(dialog->scopeGroup()->button(int(PrExportScope::selected)));
  clickCentre(dialog->qualityGroup()->button(85));
  clickCentre(dialog->sizeGroup()->button(2000));
  retouchShot(top_, QStringLiteral("10_export_dialog"));
  clickCentre(dialog->confirmButton());
  const QString out = delivery + QStringLiteral("/初修结果");
  auto* progress = awaitChild<FcEventProgressDialog>(top_);
  ASSERT_NE(progress, nullptr);
  retouchShot(top_, QStringLiteral("11_export_progress"));
  ASSERT_TRUE(awaitCondition([&] { return !session->isExporting() && !top_->findChild<FcEventProgressDialog*>(); },
                             "export finished", kEngineMs));
  retouchShot(top_, QStringLiteral("12_exported"));
  const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  QStringList writtenBases;
  for (const QString& f : written) writtenBases.append(QFileInfo(f).completeBaseName());
  EXPECT_EQ(writtenBases, chosen);
  for (const QString& f : written) {
    SCOPED_TRACE(f.toStdString());
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %Q"),
                                               QDir(out).filePath(f)}),
              QStringLiteral("JPEG 2000 1333 85"));
  }

  // An export of all twelve, cancelled while it runs: what it leaves are
  // whole photos only.
  dialog = openExportDialog(page);
  ASSERT_NE(dialog, nullptr);
  e2e::answerNextFolderPicker(work_.path(),
                              [](QFileDialog* picker) { retouchShot(picker, QStringLiteral("13_cancel_folder_picker")); });
  clickCentre(dialog->chooseButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->confirmButton()->isEnabled(); }, "folder chosen"));
  clickCentre(dialog->scopeGroup()->button(int(PrExportScope::all)));
  clickCentre(dialog->sizeGroup()->button(0));
  clickCentre(dialog->confirmButton());
  progress = awaitChild<FcEventProgressDialog>(top_);
  ASSERT_NE(progress, nullptr);
  QPushButton* cancel = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (cancel = cancelOf(progress)) != nullptr; }, "cancel offered"));
  // The first export's outcome leaves as the second one starts.
  const QString firstOutcome = QStringLiteral("已完成：成功处理 3 张照片");
  EXPECT_FALSE(standingNotices(top_).contains(firstOutcome));
  EXPECT_TRUE(awaitCondition(
      [&] {
        for (InfoBarCard* card : top_->findChildren<InfoBarCard*>())
          if (card->content() == firstOutcome) return false;
        return true;
      },
      "first outcome gone"));
  retouchShot(top_, QStringLiteral("14_cancel_progress"));
  clickCentre(cancel);
  ASSERT_TRUE(awaitCondition([&] { return !session->isExporting(); }, "export stopped", kEngineMs));
  // The first export's outcome no longer stands; the cancel is told instead.
  EXPECT_FALSE(standingNotices(top_).contains(firstOutcome));
  // Any state of its bar counts: under a full machine the bar's two-second
  // stay can pass before its fade-in has been painted to the end.
  EXPECT_TRUE(awaitCondition(
      [&] {
        for (InfoBarCard* card : top_->findChildren<InfoBarCard*>())
          if (card->title() == QStringLiteral("已取消")) return true;
        return false;
      },
      "cancel told"));
  // The busy state clears at the cancel; the photo being written is finished
  // and put in place before the run tells what it exported.
  EXPECT_TRUE(awaitCondition(
      [&] {
        for (InfoBarCard* card : top_->findChildren<InfoBarCard*>())
          if (card->title() == QStringLiteral("已取消") && card->content().startsWith(QStringLiteral("已导出")))
            return true;
        return false;
      },
      "cancelled run's outcome told", kEngineMs));
  retouchShot(top_, QStringLiteral("15_cancelled"));
  const QDir cancelled(work_.filePath(QStringLiteral("初修结果")));
  const QStringList left = cancelled.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  EXPECT_LT(left.size(), 12);
  for (const QString& f : left) {
    SCOPED_TRACE(f.toStdString());
    EXPECT_TRUE(f.startsWith(QStringLiteral("DSC_")) && f.endsWith(QStringLiteral(".jpg")));
    int code = -1;
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-regard-warnings"), QStringLiteral("-format"),
                                               QStringLiteral("%w %h"), cancelled.filePath(f)},
                  &code),
              QStringLiteral("%1 %2").arg(kPhotoWidth).arg(kPhotoHeight));
    EXPECT_EQ(code, 0);
  }
}


// Camera-sized photos: a 24-megapixel JPEG, PNG and camera RAW (DNG), and a
// real camera's CR2 where rawtran-doc installs it, come in through the
// folder picker, the stage shows each one's original as the strip's tiles
// are clicked, and all are exported at their own size. Each switch prints
// its times to the new photo's first picture and to its final preview.
class RetouchLargePhotosDay : public RetouchWalk {
 protected:
  RetouchLargePhotosDay() : RetouchWalk(QStringLiteral("zv_retouch_large")) {}
};

constexpr int kLargeWidth = testing_support::kRealSize.width();
const QString kCameraCr2 = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
constexpr qint64 kFirstPictureGoalMs = 500;
constexpr qint64 kFinalPreviewGoalMs = 1500;

// A time a step measured, in the walk's step table beside its turns.
void printStepTime(const std::string& step, qint64 ms, qint64 goalMs, const char* walk = "retouch large") {
  std::printf("[walk step]\t%s\t%s\t%lld\t%lld\t%lld\tms from the click\n", walk, step.c_str(),
              static_cast<long long>(ms), static_cast<long long>(ms), static_cast<long long>(goalMs));
  std::fflush(stdout);
}
constexpr int kLargeHeight = testing_support::kRealSize.height();

// The stage's mean grey over a box of the shown photo, given as fractions
// of the stage's picture.
int stageGrey(const QImage& stage, double fx, double fy) {
  const QPoint c(int(stage.width() * fx), int(stage.height() * fy));
  int sum = 0;
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx) sum += qGray(stage.pixel(c + QPoint(dx, dy)));
  return sum / 121;
}

TEST_F(RetouchLargePhotosDay, TwentyFourMegapixelJpegPngAndRawPhotosComeInSwitchAndExport) {
  const QString folder = work_.filePath(QStringLiteral("large"));
  QDir().mkpath(folder);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(20), QDir(folder).filePath(QStringLiteral("L_01.jpg")), 92));
  ASSERT_TRUE(testing_support::writeRealSizePng(testing_support::realSizeScenePhoto(200), QDir(folder).filePath(QStringLiteral("L_02.png"))));
  // The RAW: a bright left half and a dark right half.
  ASSERT_TRUE(testing_support::writeRealSizeRaw(QDir(folder).filePath(QStringLiteral("L_03.dng"))));
  const bool withCr2 = QFile::copy(kCameraCr2, QDir(folder).filePath(QStringLiteral("L_04.CR2")));
  const int count = withCr2 ? 4 : 3;
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);
  PrProjectDetailPage* page = createProject(shell, QStringLiteral("大片"), QStringLiteral("L"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importFolder(page, folder, count, QStringLiteral("L")));
  PrProjectSession* session = page->session();
  PrPreviewWidget* preview = page->preview();

  // Each tile clicked in turn: its original is decoded and on the stage, the
  // ring and the error icon gone. The stage waits for the photo's first
  // picture from the engine (a cached edit must not flash its original),
  // which a loaded machine may bring after the decode.
  const auto shownOriginal = [&](const QString& path) {
    return preview->protocol().imagePath() == path && !preview->original().image().isNull() &&
           !preview->protocol().awaitingFirstImage() && preview->stageStatus()->look() == PrStageStatus::Look::none;
  };
  // Any picture of the photo on the stage: its first one, its original or
  // its preview.
  const auto firstPicture = [&](const QString& path) {
    return preview->protocol().imagePath() == path &&
           (!preview->original().firstPicture().isNull() || !preview->original().image().isNull() ||
            !preview->protocol().previewImage().isNull());
  };
  ASSERT_TRUE(session->visibleOrder().has_value());
  QStringList names{QStringLiteral("L_02.png"), QStringLiteral("L_03.dng"), QStringLiteral("L_01.jpg")};
  if (withCr2) names << QStringLiteral("L_04.CR2");
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QList<int> order = *session->visibleOrder();
    int tile = -1;
    for (int pos = 0; pos < order.size(); ++pos)
      if (QFileInfo(session->images()[order[pos]].path).fileName() == name) tile = pos;
    ASSERT_GE(tile, 0);
    const QString path = session->images()[order[tile]].path;
    QElapsedTimer sinceClick;
    qint64 firstMs = -1;
    qint64 finalMs = -1;
    const testing_support::GapRun run = testing_support::measureEventLoopGap(
        [&] {
          sinceClick.start();
          clickCentre(page->photoList()->tiles()[tile]);
        },
        [&] {
          if (firstMs < 0 && firstPicture(path)) firstMs = sinceClick.elapsed();
          if (!shownOriginal(path)) return false;
          finalMs = sinceClick.elapsed();
          if (firstMs < 0) firstMs = finalMs;
          return true;
        },
        kEngineMs);
    ASSERT_TRUE(run.finished) << "the original never came on the stage";
    std::printf("[ switch ] %s: first picture after %lld ms, final preview after %lld ms\n", qPrintable(name),
                static_cast<long long>(firstMs), static_cast<long long>(finalMs));
    printStepTime("switch to " + name.toStdString() + ": first picture", firstMs, kFirstPictureGoalMs);
    printStepTime("switch to " + name.toStdString() + ": final preview", finalMs, kFinalPreviewGoalMs);
    std::printf("[ gap ] switch to %s: longest %lld ms, busiest %lld ms\n", qPrintable(name),
                static_cast<long long>(run.longestGapMs), static_cast<long long>(run.busiestGapMs));
    zv::testing_support::expectNoFreeze("retouch day", "switch to " + name.toStdString(), run);
    EXPECT_EQ(page->photoList()->currentFileName(), name);
    if (!name.endsWith(QStringLiteral(".CR2"))) {
      EXPECT_EQ(preview->original().image().size(), QSize(2000, 1333));
    }
    testing_support::processPendingEvents();
    retouchShot(top_, QStringLiteral("L05_switched_") + QFileInfo(name).suffix());
    const QImage stage = preview->stage().grab().toImage();
    const QRectF photo = preview->stage().transform().contentRectInViewport();
    // The zoom label is the photo's own scale: the screen pixels its width
    // covers against its own pixels as the engine reads the file (a RAW's
    // developed whole, while its stage is framed at the preview's size). A
    // 6000-pixel photo fits at about a fifth.
    const bridge::ImageDimensions own = testing_support::awaitResult(getImageDimensions(path), kEngineMs);
    ASSERT_GT(own.width, 0u);
    const int shown = qRound(100.0 * photo.width() * preview->devicePixelRatioF() / own.width);
    ASSERT_TRUE(awaitCondition(
        [&] { return preview->findChild<QToolButton*>(QStringLiteral("prPreviewScale"))->text() == QStringLiteral("%1%").arg(shown); },
        "the photo's own scale", kStepMs))
        << "a photo " << own.width << " pixels wide shown " << photo.width() << " points wide reads "
        << preview->findChild<QToolButton*>(QStringLiteral("prPreviewScale"))->text().toStdString();
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, 40);
    const auto at = [&](double fx, double fy) {
      return stageGrey(stage, (photo.left() + fx * photo.width()) / stage.width(),
                       (photo.top() + fy * photo.height()) / stage.height());
    };
    if (name.endsWith(QStringLiteral(".dng"))) {
      EXPECT_GT(at(0.25, 0.5), at(0.75, 0.5) + 40) << "the RAW's bright half is not left of its dark half";
    } else if (name.endsWith(QStringLiteral(".CR2"))) {
      EXPECT_EQ(std::max(preview->original().image().width(), preview->original().image().height()), 2000);
    } else {
      // The dark disc against the lighter gradient right of it.
      EXPECT_LT(at(0.3, 0.5), at(0.7, 0.5) - 40);
    }
  }

  // All three exported at their own size.
  const QString delivery = work_.filePath(QStringLiteral("交付"));
  QDir().mkpath(delivery);
  PrExportDialog* dialog = openExportDialog(page);
  ASSERT_NE(dialog, nullptr);
  e2e::answerNextFolderPicker(delivery);
  clickCentre(dialog->chooseButton());
  ASSERT_TRUE(awaitCondition([&] { return dialog->confirmButton()->isEnabled(); }, "folder chosen"));
  clickCentre(dialog->scopeGroup()->button(int(PrExportScope::all)));
  clickCentre(dialog->qualityGroup()->button(85));
  clickCentre(dialog->sizeGroup()->button(0));
  retouchShot(top_, QStringLiteral("L06_export_dialog"));
  clickCentre(dialog->confirmButton());
  auto* progress = awaitChild<FcEventProgressDialog>(top_);
  ASSERT_NE(progress, nullptr);
  // What the dialog says against what is on disk: each count is sent once
  // the photos it counts are there under their names, and painted before
  // the next photo is being written, so what a photographer reads never
  // trails the folder by a photo.
  const QString exported = delivery + QStringLiteral("/初修结果");
  std::optional<e2e::ExportProgressTimeline> timeline;
  timeline.emplace(exported, progress->card()->messageLabel());
  QStringList sentOutOfStep;
  const auto sentListener = bus().on(QString::fromLatin1(events::kPrExportProgress), [&](const std::any& payload) {
    const auto* e = prEventPayload<PrExportProgressEvent>(payload);
    if (!e) return;
    const int onDisk = int(QDir(exported).entryList(QDir::Files).size());
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("\\((\\d+)/%1\\)").arg(count)).match(e->message);
    const int claimed =
        counted.hasMatch() ? counted.captured(1).toInt() - 1 : e->message == QStringLiteral("处理完成") ? count : -1;
    if (claimed >= 0 && claimed != onDisk) sentOutOfStep << QStringLiteral("%1 with %2 on disk").arg(e->message).arg(onDisk);
  });
  retouchShot(top_, QStringLiteral("L07_export_progress"));
  ASSERT_TRUE(awaitCondition([&] { return !session->isExporting() && !top_->findChild<FcEventProgressDialog*>(); },
                             "export finished", 4 * kEngineMs));
  bus().off(QString::fromLatin1(events::kPrExportProgress), sentListener);
  EXPECT_TRUE(sentOutOfStep.isEmpty()) << sentOutOfStep.join(QStringLiteral("; ")).toStdString();
  {
    const std::vector<qint64> files = timeline->fileTimes();
    // Each photo is written under a hidden name first; the next photo's
    // first hidden file marks the start of its writing.
    const std::vector<qint64> writing = timeline->fileTimes(true);
    ASSERT_EQ(files.size(), size_t(count));
    for (size_t k = 0; k < files.size(); ++k) {
      const QString next =
          k + 1 < files.size() ? QStringLiteral("(%1/%2)").arg(k + 2).arg(count) : QStringLiteral("处理完成");
      const qint64 paintedAt = timeline->paintedAt(next);
      std::printf("[ progress ] file %zu on disk at %lld ms; \"%s\" painted at %lld ms\n", k + 1,
                  static_cast<long long>(files[k]), qPrintable(next), static_cast<long long>(paintedAt));
      EXPECT_GE(paintedAt, 0) << qPrintable(next) << " was never painted";
      qint64 nextWrite = -1;
      for (qint64 w : writing)
        if (nextWrite < 0 && w > files[k]) nextWrite = w;
      if (nextWrite >= 0) {
        EXPECT_LT(paintedAt, nextWrite) << qPrintable(next) << " came after the next photo began";
      }
    }
  }
  timeline.reset();
  testing_support::processPendingEvents();
  retouchShot(top_, QStringLiteral("L08_exported"));
  const QDir out(exported);
  QStringList expected{QStringLiteral("L_01.jpg"), QStringLiteral("L_02.png"), QStringLiteral("L_03.jpg")};
  if (withCr2) expected << QStringLiteral("L_04.jpg");
  EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  if (withCr2) {
    int code = -1;
    EXPECT_TRUE(toolOutput(QStringLiteral("identify"), {QStringLiteral("-regard-warnings"), QStringLiteral("-format"),
                                                       QStringLiteral("%m"), out.filePath(QStringLiteral("L_04.jpg"))},
                           &code)
                    .startsWith(QStringLiteral("JPEG")));
    EXPECT_EQ(code, 0);
  }
  for (const auto& [file, format] : {std::pair{"L_01.jpg", "JPEG"}, std::pair{"L_02.png", "PNG"},
                                     std::pair{"L_03.jpg", "JPEG"}}) {
    SCOPED_TRACE(file);
    int code = -1;
    EXPECT_EQ(toolOutput(QStringLiteral("identify"),
                         {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m %w %h"),
                          out.filePath(QString::fromLatin1(file))},
                         &code),
              QStringLiteral("%1 %2 %3").arg(QLatin1String(format)).arg(kLargeWidth).arg(kLargeHeight));
    EXPECT_EQ(code, 0);
  }
}

// Graded photos switched to with the set-up's made models behind the page:
// a 24-megapixel portrait, a 24-megapixel group photo of five faces (the
// set-up's sample photos enlarged), the real CR2 and a second copy of the
// group photo, never shown before, graded by a look synced from the first
// photo. Jumps click a tile as soon as the photo before shows its final
// preview; the rested switch clicks the second group photo after five
// seconds on its neighbour. The step table gets the time from each click to
// the graded final preview on the stage.
class RetouchGradedSwitchDay : public RetouchWalk {
 protected:
  RetouchGradedSwitchDay() : RetouchWalk(QStringLiteral("zv_retouch_graded")) {}

  void SetUp() override {
    const QDir made(standin::defaultMadeModelsDir());
    for (const char* file : {"face_detection.onnx", "landmark_106.onnx", "face_parsing.onnx", "skin_seg.onnx",
                             "photos/sample1.jpg", "photos/sample2.jpg", "photos/sample3.jpg", "photos/sample4.jpg",
                             "photos/sample5.jpg", "photos/sample6.jpg"}) {
      if (!QFile::exists(made.filePath(QString::fromLatin1(file))))
        GTEST_SKIP() << "no " << file << " in " << made.path().toStdString() << " (the set-up makes them)";
    }
    RetouchWalk::SetUp();
    service_.serveMadeModels(made.path());
  }

  // A set-up sample enlarged to `width`, with a sensor's grain, as a camera
  // stores it.
  static bool writeEnlarged(int sample, int width, const QString& path) {
    QImage photo(QDir(standin::defaultMadeModelsDir()).filePath(QStringLiteral("photos/sample%1.jpg").arg(sample)));
    if (photo.isNull()) return false;
    QImage big = photo.convertToFormat(QImage::Format_RGB888).scaledToWidth(width, Qt::SmoothTransformation);
    testing_support::addSensorGrain(big.bits(), uint32_t(big.width()), uint32_t(big.height()),
                                    size_t(big.bytesPerLine()), 3, 6.5f, uint32_t(sample));
    return big.save(path, "JPG", 92);
  }

  static int tileOf(PrProjectSession* session, const QString& name) {
    const QList<int> order = *session->visibleOrder();
    for (int pos = 0; pos < order.size(); ++pos)
      if (QFileInfo(session->images()[order[pos]].path).fileName() == name) return pos;
    return -1;
  }

  // The photo on the stage is `path` with its graded final preview.
  static bool finalShown(PrPreviewWidget* view, const QString& path) {
    const PrPreviewProtocol& preview = view->protocol();
    return preview.imagePath() == path && !preview.previewImage().isNull() && !preview.previewIsQuick() &&
           !preview.loading() && !preview.awaitingFirstImage() && !view->original().image().isNull() &&
           view->stageStatus()->look() == PrStageStatus::Look::none;
  }

  // Shows the photo `first`, grades it on the portrait panel (whitening,
  // smoothing and blemish removal dragged) and syncs the look to every
  // other photo of the `count`.
  void gradeAndSync(PrProjectDetailPage* page, const QString& first, int count) {
    PrProjectSession* session = page->session();
    PrPreviewProtocol& preview = page->preview()->protocol();
    ASSERT_TRUE(session->visibleOrder().has_value());
    clickCentre(page->photoList()->tiles()[tileOf(session, first)]);
    ASSERT_TRUE(awaitCondition([&] { return session->xmpLoaded() && !preview.loading() && !preview.previewInFlight(); },
                               "first photo shown", kEngineMs));
    auto* panel = qobject_cast<PrPortraitPanel*>(page->panelWidget(PrPanel::Portrait));
    ASSERT_NE(panel, nullptr);
    const QString skin = QStringLiteral("skin");
    if (!panel->slider(skin, QStringLiteral("肤色美白"))) clickCentre(panel->header(skin));
    for (const char* name : {"肤色美白", "磨皮匀肤", "祛除瑕疵"}) {
      CustomSlider* slider = panel->slider(skin, QString::fromUtf8(name));
      if (!slider) continue;
      panel->scrollArea()->ensureWidgetVisible(slider);
      QCoreApplication::processEvents();
      auto* track = reinterpret_cast<QWidget*>(slider->track());
      const int y = track->height() / 2;
      QTest::mousePress(track, Qt::LeftButton, {}, QPoint(4, y));
      for (int x = 30; x <= track->width() * 2 / 3; x += 30) QTest::mouseMove(track, QPoint(x, y));
      QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() * 2 / 3, y));
    }
    ASSERT_TRUE(awaitCondition(
        [&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/%1").arg(count); },
        "first photo graded", kStepMs));
    syncToAll(page, count);
  }

  // The current photo's look synced to every other photo through the sync
  // dialog, until their thumbnails are rebuilt.
  void syncToAll(PrProjectDetailPage* page, int count) {
    PrProjectSession* session = page->session();
    const int current = int(session->visibleOrder()->indexOf(session->currentIndex()));
    for (int pos = 0; pos < count; ++pos)
      if (pos != current) clickCentre(page->photoList()->tiles()[pos], Qt::ControlModifier);
    ASSERT_TRUE(awaitCondition([&] { return int(session->selectedIndices().size()) == count - 1; }, "others selected"));
    clickCentre(page->findChild<QPushButton*>(QStringLiteral("prSyncButton")));
    auto* sync = awaitChild<PrSyncSettingsDialog>(top_);
    ASSERT_NE(sync, nullptr);
    clickCentre(sync->syncButton());
    ASSERT_TRUE(awaitCondition(
        [&] { return page->editedCounter()->text() == QStringLiteral("已初修 %1/%1").arg(count); }, "all graded",
        kStepMs));
    // Each thumbnail is rendered from the whole photo, one after another:
    // on two loaded cores a 24-megapixel one takes up to half a minute.
    ASSERT_TRUE(awaitCondition(
        [&] { return session->regeneratingIds().isEmpty() && !page->preview()->protocol().loading(); },
        "thumbnails rebuilt", std::max(kEngineMs, count * 45000)));
    session->setSelectedIndices({});
  }

  // A click on the tile of `name`; the time until its graded final preview
  // is on the stage, or -1.
  qint64 switchTo(PrProjectDetailPage* page, const QString& name, const std::string& step) {
    PrProjectSession* session = page->session();
    const int tile = tileOf(session, name);
    EXPECT_GE(tile, 0) << name.toStdString();
    if (tile < 0) return -1;
    const QString path = session->images()[(*session->visibleOrder())[tile]].path;
    QElapsedTimer sinceClick;
    qint64 finalMs = -1;
    const testing_support::GapRun run = testing_support::measureEventLoopGap(
        [&] {
          sinceClick.start();
          clickCentre(page->photoList()->tiles()[tile]);
        },
        [&] {
          const bool final = finalShown(page->preview(), path);
          if (final) finalMs = sinceClick.elapsed();
          return final;
        },
        kEngineMs);
    EXPECT_TRUE(run.finished) << step << ": the graded preview never came on the stage";
    zv::testing_support::expectNoFreeze("retouch graded", step, run);
    return finalMs;
  }

  // Keys sent through the window system 100 ms apart, as a held finger or
  // quick presses send them; false without an X display and xdotool.
  bool pressKeys(const QStringList& names) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || xdotool.isEmpty()) return false;
    QProcess run;
    run.start(xdotool, QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                   QString::number(top_->winId()), QStringLiteral("key"), QStringLiteral("--delay"),
                                   QStringLiteral("100")} +
                           names);
    return awaitCondition([&] { return run.state() == QProcess::NotRunning; }, "xdotool", kStepMs) &&
           run.exitCode() == 0;
  }
};

TEST_F(RetouchGradedSwitchDay, GradedPhotosNeverShownBeforeReachTheirFinalPreviewSoonAfterTheClick) {
  const QString folder = work_.filePath(QStringLiteral("graded"));
  QDir().mkpath(folder);
  ASSERT_TRUE(writeEnlarged(3, 3000, QDir(folder).filePath(QStringLiteral("G_01.jpg"))));
  ASSERT_TRUE(writeEnlarged(1, 6000, QDir(folder).filePath(QStringLiteral("G_02.jpg"))));
  ASSERT_TRUE(writeEnlarged(5, 5760, QDir(folder).filePath(QStringLiteral("G_03.jpg"))));
  const bool withCr2 = QFile::copy(kCameraCr2, QDir(folder).filePath(QStringLiteral("G_04.CR2")));
  ASSERT_TRUE(writeEnlarged(5, 6000, QDir(folder).filePath(QStringLiteral("G_05.jpg"))));
  const int count = withCr2 ? 5 : 4;
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);
  PrProjectDetailPage* page = createProject(shell, QStringLiteral("调色"), QStringLiteral("G"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importFolder(page, folder, count, QStringLiteral("G")));
  gradeAndSync(page, QStringLiteral("G_01.jpg"), count);
  if (HasFatalFailure()) return;
  retouchShot(top_, QStringLiteral("G05_graded"));

  // Jumps: each click as soon as the photo before is final, before the
  // page could have opened the next photo ahead (G_03 is no neighbour of
  // G_01; the page may have begun to open G_02 and the CR2 ahead, and a
  // click then waits for that opening).
  QStringList jumps{QStringLiteral("G_03.jpg"), QStringLiteral("G_02.jpg")};
  if (withCr2) jumps << QStringLiteral("G_04.CR2");
  for (const QString& name : jumps) {
    SCOPED_TRACE(name.toStdString());
    const qint64 ms = switchTo(page, name, "jump to " + name.toStdString());
    std::printf("[ graded switch ] jump to %s: final preview after %lld ms\n", qPrintable(name),
                static_cast<long long>(ms));
    printStepTime("graded jump to " + name.toStdString() + ": final preview", ms, 2500, "retouch graded");
    retouchShot(top_, QStringLiteral("G06_jump_") + QFileInfo(name).completeBaseName());
  }

  // The rested switch: five seconds on the neighbour of the second group
  // photo, then a click on it.
  const QString neighbour = withCr2 ? QStringLiteral("G_04.CR2") : QStringLiteral("G_03.jpg");
  PrPreviewProtocol& preview = page->preview()->protocol();
  ASSERT_TRUE(finalShown(page->preview(), page->session()->images()[page->session()->currentIndex()].path));
  ASSERT_EQ(QFileInfo(*preview.imagePath()).fileName(), neighbour);
  const qint64 groupCopy =
      page->session()->images()[(*page->session()->visibleOrder())[tileOf(page->session(), QStringLiteral("G_05.jpg"))]].id;
  QTest::qWait(5000);
  const bool prepared = preview.sessionsAhead().prepared(groupCopy);
  const qint64 rested = switchTo(page, QStringLiteral("G_05.jpg"), "switch to G_05.jpg after a rest");
  std::printf("[ graded switch ] G_05.jpg after 5 s on %s: final preview after %lld ms (%s)\n", qPrintable(neighbour),
              static_cast<long long>(rested),
              prepared ? "its session was opened ahead" : "its session was not opened ahead in that time");
  printStepTime("graded switch to G_05.jpg after a 5 s rest: final preview", rested, kFinalPreviewGoalMs,
                "retouch graded");
  retouchShot(top_, QStringLiteral("G07_rested_G_05"));
}

// What the program holds resident while a photographer browses a graded
// shoot of six 24-megapixel photos (portraits, a group photo of five faces
// and its copy): rests, jumps, bursts of 12 and 30 arrow presses, a sync,
// and the page closed. A thread samples the resident size every 10 ms; the
// step table gives each step's peak against the 1.5 GiB goal (the openings
// and renders in flight vary with the machine's load, so the peak is a
// figure), and the close must give the sessions' memory back.
TEST_F(RetouchGradedSwitchDay, BrowsingAGradedShootStaysWithinItsMemoryBudget) {
  const QString folder = work_.filePath(QStringLiteral("browse"));
  QDir().mkpath(folder);
  const int samples[] = {1, 2, 5, 5, 4, 6};
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(writeEnlarged(samples[i], 6000, QDir(folder).filePath(QStringLiteral("B_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')))));
  struct Sampler {
    std::atomic<qint64> peak{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    static qint64 resident() {
      QFile statm(QStringLiteral("/proc/self/statm"));
      if (!statm.open(QIODevice::ReadOnly)) return 0;
      const QList<QByteArray> fields = statm.readAll().split(' ');
      return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
    }
    void start() {
      // With ZV_BROWSE_MEMORY_TRACE=1 every move of 32 MiB and more is printed
      // on the engine log's clock, to tell which step of the log it came in.
      const bool trace = qEnvironmentVariableIsSet("ZV_BROWSE_MEMORY_TRACE");
      thread = std::thread([this, trace] {
        qint64 shown = 0;
        while (!stop) {
          const qint64 now = resident();
          qint64 seen = peak;
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          if (trace && std::abs(now - shown) >= (qint64(32) << 20)) {
            shown = now;
            std::fprintf(stderr, "[resident] %s %lld MiB\n",
                         qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss.zzz"))),
                         static_cast<long long>(now >> 20));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
    }
    qint64 take() { return peak.exchange(resident()); }
    ~Sampler() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } sampler;
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);
  PrProjectDetailPage* page = createProject(shell, QStringLiteral("浏览"), QStringLiteral("B"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importFolder(page, folder, 6, QStringLiteral("B")));
  sampler.start();
  QList<QPair<QString, qint64>> table;
  std::printf("[ browse memory ] imported: %lld MiB resident\n", static_cast<long long>(Sampler::resident() >> 20));
  qint64 peak = 0;
  // The program's allocator's own count beside the resident size: what is
  // in use against what it keeps.
  using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);
  static const auto mallctl = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
  const auto allocated = [] {
    if (!mallctl) return qint64(-1);
    uint64_t epoch = 1;
    size_t n = sizeof(epoch);
    mallctl("epoch", &epoch, &n, &epoch, n);
    size_t value = 0;
    n = sizeof(value);
    return mallctl("stats.allocated", &value, &n, nullptr, 0) == 0 ? qint64(value) : qint64(-1);
  };
  const auto note = [&](const QString& step) {
    const qint64 bytes = sampler.take();
    peak = std::max(peak, bytes);
    table.append({step, bytes});
    std::printf("[ browse memory ] %s: peak %lld MiB, now %lld MiB resident, %lld MiB allocated\n", qPrintable(step),
                static_cast<long long>(bytes >> 20), static_cast<long long>(Sampler::resident() >> 20),
                static_cast<long long>(allocated() >> 20));
    std::fflush(stdout);
  };
  PrProjectSession* session = page->session();
  PrPreviewWidget* view = page->preview();
  const auto shownFinal = [&] {
    return awaitCondition([&] { return finalShown(view, session->images()[session->currentIndex()].path); },
                          "the photo last asked for, final", kEngineMs);
  };
  gradeAndSync(page, QStringLiteral("B_01.jpg"), 6);
  if (HasFatalFailure()) return;
  note(QStringLiteral("graded and synced"));

  switchTo(page, QStringLiteral("B_03.jpg"), "browse: the group photo");
  QTest::qWait(5000);
  note(QStringLiteral("resting 5 s on the group photo"));
  switchTo(page, QStringLiteral("B_04.jpg"), "browse: its copy");
  QTest::qWait(2000);
  note(QStringLiteral("its copy"));
  // A jump while the copy's neighbours open ahead.
  switchTo(page, QStringLiteral("B_01.jpg"), "browse: a jump back");
  note(QStringLiteral("a jump back to the first"));
  if (pressKeys(QStringList(5, QStringLiteral("Right")) + QStringList(5, QStringLiteral("Left")) +
                QStringList(2, QStringLiteral("Right")))) {
    ASSERT_TRUE(shownFinal());
    EXPECT_EQ(QFileInfo(session->images()[session->currentIndex()].path).fileName(), QStringLiteral("B_03.jpg"));
    note(QStringLiteral("a burst of 12 arrow presses"));
    QStringList thirty;
    for (int i = 0; i < 3; ++i) thirty << QStringList(5, QStringLiteral("Right")) << QStringList(5, QStringLiteral("Left"));
    ASSERT_TRUE(pressKeys(thirty));
    ASSERT_TRUE(shownFinal());
    note(QStringLiteral("a burst of 30 arrow presses"));
  } else {
    std::printf("[ browse memory ] no X display with xdotool: no bursts\n");
  }
  retouchShot(top_, QStringLiteral("B06_after_bursts"));
  syncToAll(page, 6);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(shownFinal());
  QTest::qWait(3000);
  note(QStringLiteral("synced again"));
  retouchShot(top_, QStringLiteral("B07_synced_again"));
  QPointer<PrProjectDetailPage> open(page);
  auto* close = page->findChild<QPushButton*>(QStringLiteral("prCloseButton"));
  ASSERT_NE(close, nullptr);
  clickCentre(close);
  ASSERT_TRUE(awaitCondition([&] { return open.isNull(); }, "page closed", kStepMs));
  // Closed, the page gives back every session it opened, ahead or its own,
  // once the openings it stopped have ended in the engine: what stays is the
  // program with its models. Five sessions kept would hold a gigabyte more.
  const bool givenBack = awaitCondition([&] { return Sampler::resident() < qint64(1024) << 20; },
                                        "memory given back after the close", kEngineMs);
  note(QStringLiteral("page closed"));
  std::printf("[ browse memory ] peak while browsing: %lld MiB\n", static_cast<long long>(peak >> 20));
  for (const auto& [step, bytes] : table) {
    std::printf("[walk step]\tretouch browse\t%s: resident peak\t%lld\t%lld\t1536\tMiB\n", qPrintable(step),
                static_cast<long long>(bytes >> 20), static_cast<long long>(bytes >> 20));
  }
  std::fflush(stdout);
  EXPECT_TRUE(givenBack) << "still " << (Sampler::resident() >> 20) << " MiB resident after the page closed";
}

}  // namespace
}  // namespace zv
