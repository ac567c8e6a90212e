// An AI region edit on the real program, started in this process as the host
// starts it, with the engine library and the service's stand-in models, the
// cloud edit switched on by the service's configuration and the
// photographer's image service standing in on 127.0.0.1: after logging in,
// 最佳合照 is opened from the rail, a project created and two group photos
// imported; the outside service is set up through "API 设置", the AI tool
// picked, a passer-by behind the group framed with the mouse, the prompt
// typed and the edit run. The preview changes inside the frame only; undo
// and redo take the edit away and bring it back. Each step leaves a
// screenshot in screenshots/e2e_ogp_ai.
#include "ai_image_testing.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "day_walk_support.h"
#include "future_wait.h"
#include "online_service/mini_http_server.h"
#include "page/component/common/ai_image_api_settings_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/optimal_group_photo/tools/ogp_retouch_tool_panel.h"
#include "service/ai_image/ai_inpaint_remote_config.h"

#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>

#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kAiDayOgpPane = 3;
constexpr int kAiDayPhotoW = 3000;
constexpr int kAiDayPhotoH = 2000;
const QColor kAiDaySky(128, 176, 224);
const QColor kAiDayPasserBy(96, 92, 104);
// The passer-by between the two pairs of the group, and the frame around
// him, in photo pixels.
const QRectF kAiDayPasserByBody(1400, 640, 110, 400);
const QRectF kAiDayFrame(1300, 540, 320, 540);
// How far an 8-pixel square of the viewport may change where the photo did
// not: the recomposed preview blends the pixel on a sharp edge otherwise.
constexpr int kAiDayEdgeSlack = 10;

void shootAiDay(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp_ai/") + name);
}

// Sky, ground, four people in front (red squares are the stand-in
// detector's faces) and a grey passer-by standing on the horizon.
void writeAiDayGroupPhoto(const QString& path, int shift) {
  QImage image(kAiDayPhotoW, kAiDayPhotoH, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, kAiDayPhotoW, 1100, kAiDaySky);
  p.fillRect(0, 1100, kAiDayPhotoW, kAiDayPhotoH - 1100, QColor(84, 118, 66));
  for (const int centre : {420, 880, 2080, 2540}) {
    p.fillRect(centre - 140 + shift, 1000, 280, 950, QColor(52, 48, 86));
    p.fillRect(centre - 110 + shift, 760, 220, 220, QColor(255, 0, 0));
  }
  p.fillRect(kAiDayPasserByBody, kAiDayPasserBy);
  p.fillRect(QRectF(1425, 570, 60, 70), kAiDayPasserBy);
  p.end();
  // Shot in Adobe RGB, as many cameras are set: the file carries its profile.
  image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  if (!image.save(path, "JPEG", 92)) std::abort();
}

// The mean colour of `area` (viewport pixels) of a picture of the viewport.
QColor aiDayMean(const QImage& shot, const QRect& area) {
  qint64 r = 0, g = 0, b = 0, n = 0;
  const QRect inside = area & shot.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = shot.pixel(x, y);
      r += qRed(c);
      g += qGreen(c);
      b += qBlue(c);
      ++n;
    }
  }
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The largest difference of a colour channel between two pictures of the
// viewport outside `keepOut` (viewport pixels), in 8-pixel squares: the
// pixel on a sharp edge is blended differently once the preview is
// recomposed, what lies on either side of it is not.
int aiDayLargestChangeOutside(const QImage& before, const QImage& after, const QRect& keepOut) {
  constexpr int kSquare = 8;
  int largest = 0;
  for (int y = 0; y + kSquare <= std::min(before.height(), after.height()); y += kSquare) {
    for (int x = 0; x + kSquare <= std::min(before.width(), after.width()); x += kSquare) {
      const QRect square(x, y, kSquare, kSquare);
      if (square.intersects(keepOut)) continue;
      const QColor a = aiDayMean(before, square);
      const QColor b = aiDayMean(after, square);
      largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
    }
  }
  return largest;
}

// Whether the loading overlay of a recompose covers the window.
bool aiDayLoadingShown(QWidget* top) {
  for (LoadingOverlay* o : top->findChildren<LoadingOverlay*>()) {
    if (o->isVisible()) return true;
  }
  return false;
}

bool aiDayNear(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class OgpAiDay : public e2e::DayWalk {
 protected:
  OgpAiDay() : DayWalk(QStringLiteral("zv_ogp_ai_day")) {}

  void SetUp() override {
    DayWalk::SetUp();
    if (HasFatalFailure()) return;
    service_.setSystemConfigValue(QString::fromLatin1(AiInpaintRemoteConfig::kEnableKey), QStringLiteral("1"));
  }

  QString writeGroupPhotos() {
    const QString folder = work_.filePath(QStringLiteral("group"));
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i) {
      writeAiDayGroupPhoto(QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))), i * 40);
    }
    return folder;
  }

  // The project page of a new project named `name`, made from the empty pane's tile.
  ogp::OgpProjectDetailPage* createProject(App* shell, const QString& name) {
    QTest::mouseClick(reinterpret_cast<QWidget*>(shell->railButton(kAiDayOgpPane)), Qt::LeftButton);
    ogp::OgpProjectPane* pane = nullptr;
    if (!awaitCondition(
            [&] {
              pane = qobject_cast<ogp::OgpProjectPane*>(shell->currentPane());
              return pane && !pane->controller()->isLoading();
            },
            "group-photo pane", kStepMs)) {
      return nullptr;
    }
    auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
    if (!tile) return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    auto* field = awaitChild<QLineEdit>(top_, QStringLiteral("ogpProjectName"));
    if (!field) return nullptr;
    field->insert(name);
    QTest::keyClick(field, Qt::Key_Return);
    return awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
  }

  // Imports `folder` through the pick menu and the folder picker and
  // declines the highlight offer that follows.
  bool importFolder(ogp::OgpProjectDetailPage* page, const QString& folder, int count) {
    auto* pick = awaitChild<QWidget>(page, QStringLiteral("ogpPickImageButton"), kStepMs);
    if (!pick || !awaitCondition([&] { return pick->isVisible(); }, "pick button", kStepMs)) return false;
    QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
    auto* menu = awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
    if (!menu) return false;
    e2e::answerNextFolderPicker(folder);
    menu->actions()[0]->trigger();
    menu->close();
    if (!awaitCondition([&] { return page->strip()->tileCount() == count; }, "the photos in the strip", 180000)) return false;
    auto* offer = awaitChild<QLabel>(top_, QStringLiteral("ogpPageQuestionText"), kStepMs);
    if (!offer) return false;
    DialogRoute::of(offer)->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    return awaitCondition([&] { return top_->findChildren<QLabel*>(QStringLiteral("ogpPageQuestionText")).isEmpty(); },
                          "offer closed", kStepMs);
  }

  // Sets up the custom service at `baseUrl` in "API 设置", as typed.
  void configureService(ogp::OgpAiInpaintPanel* panel, const QString& baseUrl) {
    QTest::mouseClick(panel->settingsButton(), Qt::LeftButton);
    auto* dialog = awaitChild<AiImageApiSettingsDialog>(top_, {}, kStepMs);
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(300);  // the dialog fades in
    shootAiDay(top_, QStringLiteral("02_api_settings_empty"));
    // The last entry of the vendor list is a new custom vendor.
    dialog->vendorBox()->setFocus();
    QTest::keyClick(dialog->vendorBox(), Qt::Key_End);
    ASSERT_TRUE(dialog->nameField()->isVisible());
    e2e::commitTypedText(dialog->nameField(), QStringLiteral("本机服务"));
    QTest::keyClicks(dialog->baseUrlField(), baseUrl);
    QTest::keyClicks(dialog->apiKeyField(), QStringLiteral("sk-e2e-loopback"));
    shootAiDay(top_, QStringLiteral("03_api_settings_filled"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(awaitCondition([&] { return !top_->findChild<AiImageApiSettingsDialog*>(); }, "settings saved", kStepMs));
    ASSERT_TRUE(awaitCondition([&] { return panel->inputs().apiConfigured; }, "the panel configured", kStepMs));
  }
};

TEST_F(OgpAiDay, FrameAPasserByRepaintItAndUndoAndRedoTheEdit) {
  const QString photos = writeGroupPhotos();
  // The photographer's image service: it answers an edit with plain sky
  // once the test has seen the busy page.
  QList<standin::HttpRequest> calls;
  std::function<void()> whileCalled;
  const QByteArray sky = testing_support::aiTestImage(512, 512, "PNG", kAiDaySky);
  standin::MiniHttpServer images([&](const standin::HttpRequest& request) {
    calls << request;
    if (whileCalled) whileCalled();
    return standin::HttpResponse::json(testing_support::aiEditsAnswerJson(sky));
  });
  ASSERT_TRUE(images.listen());

  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  top_->resize(1400, 860);
  ogp::OgpProjectDetailPage* page = createProject(shell, QStringLiteral("公司年会合照"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importFolder(page, photos, 2));
  ogp::OgpProjectDetailController* detail = page->controller();
  // The page makes its preview once the photo's faces have come, which a
  // loaded machine may bring after the import's end.
  ASSERT_TRUE(awaitCondition(
      [&] { return page->pane() && page->pane()->isVisible() && page->pane()->overlay()->photoLayerReady(); },
      "the preview", 120000));
  ogp::OgpDetailImagePane* preview = page->pane();

  // "AI重绘" on the tool strip brings the framing layer and the panel.
  ogp::OgpRetouchToolButton* aiTool = nullptr;
  for (ogp::OgpRetouchToolButton* b : page->findChild<ogp::OgpRetouchToolPanel*>()->visibleButtons()) {
    if (b->tool() == ogp::OgpRetouchTool::aiInpaint) aiTool = b;
  }
  ASSERT_NE(aiTool, nullptr) << "the service's switch offers the AI edit";
  QTest::mouseClick(aiTool, Qt::LeftButton);
  ogp::OgpAiInpaintOverlay* framing = nullptr;
  ogp::OgpAiInpaintPanel* panel = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        framing = page->findChild<ogp::OgpAiInpaintOverlay*>();
        panel = page->findChild<ogp::OgpAiInpaintPanel*>();
        return framing && framing->isVisible() && panel && panel->isVisible();
      },
      "the AI-edit framing and panel", kStepMs));
  EXPECT_EQ(panel->width(), ogp::OgpAiInpaintPanel::kWidth);
  EXPECT_FALSE(panel->inputs().apiConfigured);
  EXPECT_EQ(framing->hint()->text(), QStringLiteral("拖动框选需要 AI 重绘的区域"));
  QTest::qWait(250);
  shootAiDay(top_, QStringLiteral("01_ai_tool_unconfigured"));

  configureService(panel, QStringLiteral("http://127.0.0.1:%1/v1").arg(images.port()));
  if (HasFatalFailure()) return;
  shootAiDay(top_, QStringLiteral("04_configured"));

  // Photo pixels to the viewport's, through the preview's own scale.
  ogp::OgpImageFaceOverlay* photoView = preview->overlay();
  ASSERT_TRUE(photoView->viewportTransform());
  const ZoomableViewportTransform t = *photoView->viewportTransform();
  const double toContent = photoView->previewContentSize().width() / double(kAiDayPhotoW);
  const auto onScreen = [&](QPointF photoPoint) { return t.toViewport(photoPoint * toContent).toPoint(); };
  const auto rectOnScreen = [&](const QRectF& photoRect) {
    return QRect(onScreen(photoRect.topLeft()), onScreen(photoRect.bottomRight()));
  };
  QWidget* viewport = photoView->viewport();
  const QImage before = viewport->grab().toImage();
  EXPECT_TRUE(aiDayNear(aiDayMean(before, rectOnScreen(kAiDayPasserByBody).adjusted(3, 3, -3, -3)), kAiDayPasserBy, 12))
      << "the passer-by stands where he was drawn";

  // The frame, dragged from its bottom right to its top left.
  const QPoint from = onScreen(kAiDayFrame.bottomRight());
  const QPoint to = onScreen(kAiDayFrame.topLeft());
  QTest::mousePress(framing, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(framing, from + (to - from) * step / 8, 10);
  QTest::mouseRelease(framing, Qt::LeftButton, {}, to);
  const std::optional<QRectF> framed = detail->aiInpaintSelectionForCurrentImage();
  ASSERT_TRUE(framed);
  const QRectF framedInPhoto(framed->topLeft() / toContent, framed->size() / toContent);
  const double slack = 2 / (t.scale * toContent) + 2 / toContent;
  EXPECT_NEAR(framedInPhoto.left(), kAiDayFrame.left(), slack);
  EXPECT_NEAR(framedInPhoto.top(), kAiDayFrame.top(), slack);
  EXPECT_NEAR(framedInPhoto.right(), kAiDayFrame.right(), slack);
  EXPECT_NEAR(framedInPhoto.bottom(), kAiDayFrame.bottom(), slack);
  EXPECT_EQ(framing->hint()->text(), QStringLiteral("拖动可重新框选，右键取消"));
  // A frame too narrow to repaint keeps the one drawn before.
  const QPoint thin = onScreen(QPointF(200, 1200));
  const QPoint thinEnd = thin + QPoint(int(40 * t.scale), int(200 * t.scale));
  QTest::mousePress(framing, Qt::LeftButton, {}, thin);
  QTest::mouseMove(framing, thinEnd);
  QTest::mouseRelease(framing, Qt::LeftButton, {}, thinEnd);
  EXPECT_EQ(detail->aiInpaintSelectionForCurrentImage(), framed);
  QTest::qWait(100);
  shootAiDay(top_, QStringLiteral("05_selection"));

  QTest::mouseClick(panel->promptBox(), Qt::LeftButton);
  e2e::commitTypedText(panel->promptBox(), QStringLiteral("去掉背景里的路人"));
  EXPECT_EQ(panel->promptBox()->toPlainText(), QStringLiteral("去掉背景里的路人"));
  shootAiDay(top_, QStringLiteral("06_prompt"));

  // While the service works the page is busy: the frame locked, the panel
  // showing its progress and the cancel button.
  bool busySeen = false;
  whileCalled = [&] {
    QTest::qWait(400);  // the busy ring turns
    busySeen = detail->aiInpaintRunning() && panel->inputs().busy && panel->cancelButton() &&
               panel->cancelButton()->isVisible() && !panel->runButton()->isEnabled() &&
               framing->hint()->text() == QStringLiteral("重绘中，选区已锁定") && !panel->promptBox()->isEnabled();
    shootAiDay(top_, QStringLiteral("07_busy"));
  };
  ASSERT_EQ(panel->runButton()->text(), QStringLiteral("开始重绘"));
  QTest::mouseClick(panel->runButton(), Qt::LeftButton);
  ASSERT_TRUE(detail->aiInpaintRunning());
  ASSERT_TRUE(awaitCondition([&] { return !detail->aiInpaintRunning(); }, "the edit's end", 120000));
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].path, QStringLiteral("/v1/images/edits"));
  EXPECT_EQ(calls[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer sk-e2e-loopback"));
  EXPECT_TRUE(busySeen);

  // The edit is stored with its patch, and the preview shows sky where the
  // passer-by stood and the same photo everywhere else.
  const qint64 imageId = detail->selectedImage()->id;
  const auto storedEdits = [&] {
    return testing_support::awaitResult(detail->database().read(
        [imageId](SqliteConnection& c) { return ogp::OgpAiInpaintEditRepository::editsForImageOrdered(c, imageId); }));
  };
  const QList<ogp::OgpAiInpaintEdit> edits = storedEdits();
  ASSERT_EQ(edits.size(), 1);
  EXPECT_EQ(edits[0].prompt, QStringLiteral("去掉背景里的路人"));
  const QString patch = QDir(detail->project().path).filePath(edits[0].patchRelpath);
  EXPECT_EQ(edits[0].patchRelpath, QStringLiteral(".ogp_preview/patches/ai_inpaint_%1.png").arg(edits[0].id));
  EXPECT_TRUE(QFileInfo::exists(patch));
  const QRect passerBy = rectOnScreen(kAiDayPasserByBody).adjusted(3, 3, -3, -3);
  const QRect keepOut = rectOnScreen(kAiDayFrame).adjusted(-4, -4, 4, 4);
  ASSERT_TRUE(awaitCondition(
      [&] { return aiDayNear(aiDayMean(viewport->grab().toImage(), passerBy), kAiDaySky, 12); },
      "sky where the passer-by stood", kStepMs));
  const QImage after = viewport->grab().toImage();
  EXPECT_LE(aiDayLargestChangeOutside(before, after, keepOut), kAiDayEdgeSlack);
  EXPECT_TRUE(panel->promptBox()->toPlainText().isEmpty());
  EXPECT_FALSE(detail->aiInpaintSelectionForCurrentImage());
  QTest::qWait(250);
  shootAiDay(top_, QStringLiteral("08_repainted"));

  // Undo on the toolbar takes the edit back and keeps its patch; redo
  // brings it again.
  ogp::OgpOverlayToolbar* toolbar = photoView->toolbar();
  ASSERT_TRUE(awaitCondition([&] { return toolbar->undoButton()->isVisible() && toolbar->undoButton()->isEnabled(); },
                             "undo offered", kStepMs));
  QTest::mouseClick(toolbar->undoButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition(
      [&] {
        return !aiDayLoadingShown(top_) && aiDayNear(aiDayMean(viewport->grab().toImage(), passerBy), kAiDayPasserBy, 12);
      },
      "the passer-by back", kStepMs));
  EXPECT_TRUE(storedEdits().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(patch));
  EXPECT_LE(aiDayLargestChangeOutside(before, viewport->grab().toImage(), QRect()), kAiDayEdgeSlack);
  shootAiDay(top_, QStringLiteral("09_undone"));

  ASSERT_TRUE(awaitCondition([&] { return toolbar->redoButton()->isEnabled(); }, "redo offered", kStepMs));
  QTest::mouseClick(toolbar->redoButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition(
      [&] { return !aiDayLoadingShown(top_) && aiDayNear(aiDayMean(viewport->grab().toImage(), passerBy), kAiDaySky, 12); },
      "the sky again", kStepMs));
  ASSERT_EQ(storedEdits().size(), 1);
  EXPECT_EQ(storedEdits()[0].id, edits[0].id);
  EXPECT_LE(aiDayLargestChangeOutside(before, viewport->grab().toImage(), keepOut), kAiDayEdgeSlack);
  shootAiDay(top_, QStringLiteral("10_redone"));

  // The exported JPEG: sky in the frame, and outside it the photo as taken,
  // but for what encoding it as a JPEG once more leaves.
  const QString exported = work_.filePath(QStringLiteral("交付/重绘.jpg"));
  ASSERT_TRUE(testing_support::awaitFuture(
      page->exporter()->exportSingleImage(ogp::OgpExportFormat::jpg, imageId, 0, {}, exported, 98), 120000));
  // Compared in sRGB, the colours both files show in.
  QImage taken(detail->selectedImage()->path);
  ASSERT_EQ(taken.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
  taken.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
  taken = taken.convertToFormat(QImage::Format_RGB32);
  const QImage delivered = QImage(exported).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(delivered.size(), taken.size());
  EXPECT_TRUE(aiDayNear(aiDayMean(delivered, kAiDayPasserByBody.toRect().adjusted(10, 10, -10, -10)), kAiDaySky, 12));
  const QRect frameInPhoto = kAiDayFrame.toRect().adjusted(-16, -16, 16, 16);
  int largest = 0;
  for (int y = 0; y + 8 <= taken.height(); y += 8) {
    for (int x = 0; x + 8 <= taken.width(); x += 8) {
      const QRect square(x, y, 8, 8);
      if (square.intersects(frameInPhoto)) continue;
      const QColor a = aiDayMean(taken, square), b = aiDayMean(delivered, square);
      largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
    }
  }
  std::printf("[ogp ai day] largest change of an 8-pixel square outside the frame in the export: %d\n", largest);
  EXPECT_LE(largest, 3) << "outside the frame the export is the photo";
}

}  // namespace
}  // namespace zv
