// Cropping a portrait on the retouch page, from the navigation rail: the
// side toolbar's crop button opens the crop panel over the preview's crop
// overlay; a preset, a drag on the overlay and a typed angle edit the crop;
// "确认" writes it once, "取消" leaves no trace. Screenshots of each step go
// to screenshots/portrait_retouch.
#include "controller/portrait_retouch/pr_project_controller.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "page/component/slider/custom_slider.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_retouch/panels/crop/pr_crop_tool_view.h"
#include "page/portrait_retouch/panels/pr_panel_hooks.h"
#include "page/portrait_retouch/panels/pr_panel_section.h"
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"
#include "page/portrait_retouch/view/preview/pr_crop_overlay.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "pr_page_walk.h"
#include "fake_retouch_preview_engine.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// A sky over a tilted horizon and a face, so that straightening shows.
QImage horizonPhoto(int hue) {
  QImage image(900, 600, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(hue, 90, 215));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3E, 0x6B, 0x3A));
  p.drawPolygon(QPolygonF({QPointF(0, 330), QPointF(900, 250), QPointF(900, 600), QPointF(0, 600)}));
  p.setBrush(QColor(0xE8, 0xC0, 0x9A));
  p.drawEllipse(QRectF(390, 160, 120, 160));
  return image;
}

// Reports the photos as 6000 x 4000 and renders each look as the photo.
class HorizonEngine : public RetouchPreviewEngine {
 public:
  QFuture<PrPreviewBlock> initPreviewSession(qint64, const QString&) override { return ready(); }
  QFuture<PrPreviewBlock> updatePreview(qint64, const bridge::PortraitRetouchParams&) override { return ready(); }
  QFuture<QString> savePreviewThumbnail(const QString&, qint64) override { return QtFuture::makeReadyFuture(QString()); }
  QFuture<void> releasePreviewSession(qint64) override { return QtFuture::makeReadyFuture(); }
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString&) override {
    return QtFuture::makeReadyFuture(bridge::ImageDimensions{6000, 4000});
  }

 private:
  static QFuture<PrPreviewBlock> ready() {
    const QImage image = horizonPhoto(210).convertToFormat(QImage::Format_RGBA8888);
    PrPreviewBlock block(8 + image.sizeInBytes(), '\0');
    qToLittleEndian(quint32(900), block.data());
    qToLittleEndian(quint32(600), block.data() + 4);
    for (int y = 0; y < 600; ++y) memcpy(block.data() + 8 + y * 900 * 4, image.constScanLine(y), 900 * 4);
    return QtFuture::makeReadyFuture(block);
  }
};

// Counts crop updates by sender.
class RectRecorder {
 public:
  RectRecorder() {
    handle_ = bus().on(QString::fromLatin1(events::kPrCropRectUpdate), [this](const std::any& payload) {
      if (const auto* e = prEventPayload<PrCropRectEvent>(payload)) sources << e->source;
    });
  }
  ~RectRecorder() { bus().off(QString::fromLatin1(events::kPrCropRectUpdate), handle_); }
  int count(const char* source) const { return int(sources.count(QString::fromLatin1(source))); }
  QStringList sources;

 private:
  EventBus::Handle handle_;
};

class PrCropWalkthrough : public testing_support::PrPageWalkTest {
 protected:
  void configure(PrBatchHookOptions&, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_engine_; };
    services.sessionServices = [this] {
      PrSessionServices s;
      s.imageDimensions = [this](const QString& path) { return preview_engine_.getImageDimensions(path); };
      return s;
    };
    installPrPanelHooks(services);
  }
  qint64 projectWithPhotos(int count) {
    QList<QImage> photos;
    for (int i = 0; i < count; ++i) photos << horizonPhoto(200 + i * 40);
    return PrPageWalkTest::projectWithPhotos(QStringLiteral("外景"), photos, QStringLiteral("DSC"));
  }
  PrProjectDetailPage* openPage(qint64 projectId) { return openProjectPage(projectId); }

  HorizonEngine preview_engine_;
};

TEST_F(PrCropWalkthrough, CropFromTheSideToolbarConfirmedOnceOrCancelled) {
  const qint64 projectId = projectWithPhotos(3);
  PrProjectDetailPage* page = openPage(projectId);
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  ASSERT_TRUE(awaitCondition(
      [&] {
        return page->preview() && !page->preview()->protocol().loading() &&
               !page->preview()->stage().contentSize().isEmpty() && session->xmpLoaded() &&
               session->imageSize() == QSize(6000, 4000);
      },
      "first preview"));
  const PrPanel before = session->currentPanel();
  ASSERT_NE(before, PrPanel::Crop);
  const qint64 id = session->currentImage()->id;
  const int entries = session->undoHistory().stateCount(id);

  // The side toolbar's crop button: the crop panel and the overlay.
  click(page->sideToolbar()->button(PrPanel::Crop));
  auto* panel = qobject_cast<PrCropToolView*>(page->panelWidget(PrPanel::Crop));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return panel->isVisible() && page->preview()->cropOverlay(); }, "crop mode"));
  PrCropOverlay* overlay = page->preview()->cropOverlay();
  EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("prSavePresetButton"))->isVisible());
  EXPECT_EQ(panel->widthField()->text(), QStringLiteral("6000"));
  EXPECT_EQ(panel->heightField()->text(), QStringLiteral("4000"));
  EXPECT_EQ(panel->aspectBox()->currentText(), QStringLiteral("原始尺寸"));
  EXPECT_EQ(panel->aspectBox()->count(), 11);
  EXPECT_EQ(panel->cropHeader()->title(), QStringLiteral("裁剪"));
  EXPECT_EQ(panel->rotateHeader()->title(), QStringLiteral("旋转"));
  EXPECT_FALSE(panel->cropHeader()->hasReset());
  EXPECT_FALSE(panel->rotateHeader()->hasReset());
  const QStringList tips{QStringLiteral("逆时针90°"), QStringLiteral("顺时针90°"), QStringLiteral("水平翻转"),
                         QStringLiteral("垂直翻转")};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(panel->rotateButton(i)->toolTip(), tips[i]);
  EXPECT_EQ(panel->angleSlider()->config().label, QStringLiteral("角度"));
  EXPECT_EQ(panel->cancelButton()->text(), QStringLiteral("取消"));
  EXPECT_EQ(panel->confirmButton()->text(), QStringLiteral("确认"));
  // The overlay lies on the photo as the stage shows it.
  ASSERT_TRUE(awaitCondition(
      [&] { return overlay->imageRect() == page->preview()->stage().transform().contentRectInViewport(); },
      "overlay on the photo"));
  EXPECT_EQ(overlay->geometry(), page->preview()->stage().rect());
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_01_crop_mode"));

  // "1:1": a 4000 pixel square in the middle, the overlay follows.
  RectRecorder rects;
  emit panel->aspectBox()->activated(2);
  EXPECT_EQ(panel->widthField()->text(), QStringLiteral("4000"));
  EXPECT_EQ(panel->heightField()->text(), QStringLiteral("4000"));
  EXPECT_TRUE(panel->cropHeader()->hasReset());
  EXPECT_NEAR(overlay->crop().left, 1.0 / 6, 1e-9);
  EXPECT_EQ(rects.count("panel"), 1);
  testing_support::processPendingEvents();
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_02_square"));

  // A drag of the bottom-right corner: one overlay update per move, the
  // panel's sizes follow, nothing is committed yet.
  const QRectF frame = overlay->cropScreenRect();
  const QPoint corner = frame.bottomRight().toPoint() - QPoint(2, 2);
  QTest::mouseMove(overlay, corner);
  QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, corner);
  for (int step = 1; step <= 5; ++step) QTest::mouseMove(overlay, corner - QPoint(12 * step, 20 * step));
  QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, corner - QPoint(60, 100));
  EXPECT_EQ(rects.count("overlay"), 5);
  EXPECT_EQ(rects.count("panel"), 1);  // the angle stayed: the panel sends nothing back
  EXPECT_LT(panel->model().crop().right, 5.0 / 6 - 0.01);
  EXPECT_EQ(panel->widthField()->text(), QString::number(panel->model().cropPixelWidth()));
  EXPECT_LT(panel->model().cropPixelWidth(), 4000);
  EXPECT_EQ(session->undoHistory().stateCount(id), entries);
  EXPECT_EQ(PrCropTransform::of(session->currentState()), PrCropTransform());
  testing_support::processPendingEvents();
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_03_dragged"));

  // A typed angle keeps two decimals and straightens the crop.
  CustomSlider* slider = panel->angleSlider();
  slider->startEditingValue();
  slider->editor()->setText(QStringLiteral("12.3456"));
  slider->applyEditedValue();
  EXPECT_EQ(panel->model().crop().angle, 12.35);
  EXPECT_EQ(panel->angleSlider()->valueText(), QStringLiteral("12.35"));
  EXPECT_TRUE(panel->rotateHeader()->hasReset());
  EXPECT_DOUBLE_EQ(overlay->crop().angle, 12.35);
  EXPECT_NEAR(overlay->crop().left,
              (1 - cropFitInsideTurned(6000, 4000, 12.35, 1.5, cropSamplingInset(6000, 4000))->first) / 2, 1e-9);
  // Hovering outside the frame shows the drawn rotate cursor.
  QTest::mouseMove(overlay, QPoint(8, 8));
  EXPECT_EQ(overlay->pointer().hoverHandle(), CropDragHandle::rotate);
  EXPECT_EQ(overlay->cursor().shape(), Qt::BlankCursor);
  testing_support::processPendingEvents();
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_04_straightened"));
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_05_panel"),
                 QRect(panel->mapTo(app_.get(), QPoint(0, 0)), panel->size()));

  // A header tap folds its section and another opens it again.
  click(panel->cropHeader());
  EXPECT_FALSE(panel->aspectBox()->isVisible());
  EXPECT_TRUE(panel->angleSlider()->isVisible());
  click(panel->cropHeader());
  EXPECT_TRUE(panel->aspectBox()->isVisible());

  // "确认": the crop reaches the state, one undo entry and the sidecar; the
  // panel shown before crop mode returns.
  const PrCropTransform working = panel->model().crop();
  click(panel->confirmButton());
  EXPECT_EQ(session->currentPanel(), before);
  EXPECT_EQ(PrCropTransform::of(session->currentState()), working);
  EXPECT_EQ(session->undoHistory().stateCount(id), entries + 1);
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->cropOverlay() == nullptr; }, "overlay gone"));
  ASSERT_TRUE(awaitCondition(
      [&] {
        return QFile::exists(XmpUtil::xmpPath(session->projectPath(), id)) &&
               PrCropTransform::of(testing_support::awaitResult(
                   XmpUtil::instance().load(session->projectPath(), id))) == working;
      },
      "sidecar written"));
  EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("prSavePresetButton"))->isVisible());
  testing_support::processPendingEvents();
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/crop_06_confirmed"));

  // Again: the panel starts from the committed crop; a flip and "取消" leave
  // the state, the history and the preview's crop as they were.
  click(page->sideToolbar()->button(PrPanel::Crop));
  ASSERT_TRUE(awaitCondition([&] { return page->preview()->cropOverlay() != nullptr; }, "crop mode again"));
  EXPECT_EQ(panel->model().crop(), working);
  EXPECT_EQ(panel->aspectBox()->currentText(), QStringLiteral("原始尺寸"));
  click(panel->rotateButton(2));
  EXPECT_TRUE(panel->model().crop().flipH);
  click(panel->cancelButton());
  EXPECT_EQ(session->currentPanel(), before);
  EXPECT_EQ(PrCropTransform::of(session->currentState()), working);
  EXPECT_EQ(session->undoHistory().stateCount(id), entries + 1);
  EXPECT_EQ(page->preview()->protocol().appliedCrop(), working);
  EXPECT_EQ(page->preview()->cropOverlay(), nullptr);
}

}  // namespace
}  // namespace zv
