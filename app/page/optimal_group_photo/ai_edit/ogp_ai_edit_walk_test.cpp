// The AI edit as a photographer does it, on the real controller, engine and
// a stand-in images-edits service on 127.0.0.1: a photo view with the
// selection overlay and the AI-edit panel beside it, wired to the detail
// controller as the page wires them; a frame is dragged, a prompt typed and
// "开始重绘" pressed. Pictures of the selection, the busy state and the
// result go to screenshots/ogp_ai_edit.
#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "engine_call_waits.h"
#include "future_wait.h"
#include "online_service/mini_http_server.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_overlay.h"
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel.h"
#include "service/ai_image/ogp_ai_inpaint_service.h"
#include "service/native/engine_lib.h"
#include "widget_probe.h"

namespace zv::ogp {
namespace {

// The photo fitted into the view: the fused preview once there is one.
class AiWalkPhotoView : public QWidget {
 public:
  // Must be set before the view is shown, because transform() divides by its width and height.
  QImage photo;
  // The smaller of the two ratios makes the whole photo fit, and the offset centres it. For 3000 ×
  // 2000 in a view of 900 × 800 the scale is min(0.3, 0.4) = 0.3, the drawn photo 900 × 600 and
  // the offset (0, 100).
  ZoomableViewportTransform transform() const {
    ZoomableViewportTransform t;
    t.contentSize = photo.size();
    t.viewportSize = size();
    t.scale = std::min(width() / double(photo.width()), height() / double(photo.height()));
    t.fitScale = t.scale;
    t.offset = QPointF((width() - photo.width() * t.scale) / 2, (height() - photo.height() * t.scale) / 2);
    return t;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 12, 14));
    p.drawImage(transform().contentRectInViewport(), photo);
  }
};

// The pixels follow an 8-byte header. QImage only wraps the memory it is given, so copy() is
// needed for the result to outlive `packed`.
QImage aiWalkImageFromPacked(const QByteArray& packed) {
  const QSize size = OgpAiInpaintService::packedSize(packed);
  return QImage(reinterpret_cast<const uchar*>(packed.constData() + 8), size.width(), size.height(),
                QImage::Format_RGBA8888)
      .copy();
}

class OgpAiEditWalk : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    // The engine stays bound for the whole process, so it is loaded only if nothing has done so
    // yet. Without it the test stops here.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    ASSERT_TRUE(EngineLib::instance().isBound());
    OgpDbFixture::SetUp();
    storage_ = std::make_unique<testing_support::AiImageStorageScope>();
    AppPaths::ensureOgpProjectsRootExists();
  }
  void TearDown() override {
    // Released in the reverse order of SetUp(): the storage scope goes before the database fixture
    // it was created on top of.
    storage_.reset();
    OgpDbFixture::TearDown();
  }
  std::unique_ptr<testing_support::AiImageStorageScope> storage_;
};

TEST_F(OgpAiEditWalk, FrameAStrangerTypeAPromptAndRepaint) {
  OgpProjectRepository projects(db());
  const OgpProject project =
      *testing_support::awaitResult(projects.getProject(testing_support::awaitResult(projects.createProject(QStringLiteral("婚礼合照"), true))));
  // A 3000 × 2000 group photo: sky, ground and five people.
  QImage photo(3000, 2000, QImage::Format_RGB32);
  {
    QPainter p(&photo);
    p.fillRect(0, 0, 3000, 1100, QColor(120, 170, 220));
    p.fillRect(0, 1100, 3000, 900, QColor(90, 120, 70));
    p.setPen(Qt::NoPen);
    // Body i starts at x = 400 + 450 i and is 260 wide, with the head centred over it. The third
    // one (i = 2) covers 1300 to 1560, which the frame dragged below encloses together with its
    // head.
    for (int i = 0; i < 5; ++i) {
      p.setBrush(QColor(60 + i * 20, 50, 90));
      p.drawRect(400 + i * 450, 900, 260, 900);
      p.setBrush(QColor(225, 190, 160));
      p.drawEllipse(QPointF(530 + i * 450, 800), 110, 130);
    }
  }
  const QString path = project.path + QStringLiteral("/DSC_0001.jpg");
  ASSERT_TRUE(photo.save(path, "JPEG", 92));
  const qint64 imageId = addImage(project.id, path);
  exec(QStringLiteral("UPDATE ogp_images SET width = 3000, height = 2000 WHERE id = ?"), {imageId});

  QWidget window;
  window.resize(1280, 800);
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* view = new AiWalkPhotoView;
  view->photo = photo;
  auto* panel = new OgpAiInpaintPanel;
  row->addWidget(view, 1);
  row->addWidget(panel);
  // A child of the view but in no layout, so its geometry is set by hand once the view has its
  // size.
  auto* overlay = new OgpAiInpaintOverlay(view);

  QImage busyShot;
  bool busyWhileCalled = false;
  // The handler runs while the edit waits for its answer, the one moment at which the busy panel
  // can be observed. It only records what it sees; the expectations follow after the edit has
  // ended.
  standin::MiniHttpServer server([&](const standin::HttpRequest&) {
    busyWhileCalled = panel->inputs().busy && panel->cancelButton() != nullptr;
    busyShot = testing_support::saveScreenshot(&window, QStringLiteral("ogp_ai_edit/walk_2_busy"));
    // A plain green picture, so that the repainted region can be told from the original by colour
    // alone.
    const QByteArray grass = testing_support::aiTestImage(512, 512, "PNG", QColor(40, 160, 60));
    return standin::HttpResponse::json(testing_support::aiEditsAnswerJson(grass));
  });
  ASSERT_TRUE(server.listen());
  // The port is known only after listen(), and the settings have to be saved before the controller
  // reloads them below.
  const AiImageApiSettings settings(AiImageModelConnection{
      QStringLiteral("http://127.0.0.1:%1/v1").arg(server.port()), QStringLiteral("sk-walk"), {}});
  ASSERT_TRUE(testing_support::awaitFuture(settings.save()));

  QList<OgpNotice> notices;
  OgpDetailServices s;
  s.database = &db();
  s.showNotice = [&](const OgpNotice& n) { notices << n; };
  OgpProjectDetailController c(project, s);
  ASSERT_TRUE(testing_support::awaitFuture(c.initData()));
  ASSERT_TRUE(testing_support::awaitFuture(c.reloadAiImageApiSettings()));
  ASSERT_TRUE(testing_support::awaitFuture(c.ensureWorkBaseLogicalForId(imageId)));
  // The page's wiring: every change of the controller redraws both.
  auto sync = [&] {
    overlay->setSelection(c.aiInpaintSelectionForCurrentImage());
    overlay->setLocked(c.aiInpaintRunning());
    overlay->setActive(!c.aiInpaintRunning());
    panel->setInputs(ogpAiInpaintPanelInputsFor(&c));
    // Once a fused preview exists it replaces the photo in the view; until then the original
    // stays.
    if (const std::optional<QByteArray> fused = c.fusedPreviewRgbaFor(imageId)) view->photo = aiWalkImageFromPacked(*fused);
    view->update();
  };
  QObject::connect(&c, &OgpProjectDetailController::changed, &window, sync);
  overlay->setContentSize(3000, 2000);
  // Closes the circle: a drag reaches the controller, its changed signal runs sync(), and sync()
  // hands the stored selection back to the overlay to be drawn.
  overlay->setOnSelectionChanged([&](std::optional<QRectF> r) { c.setAiInpaintSelection(r); });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The layout has sized the view only now that the window is exposed. Earlier, the overlay's
  // geometry and its transform would be taken from a wrong size.
  overlay->setGeometry(view->rect());
  overlay->setTransform(view->transform());
  sync();
  EXPECT_EQ(overlay->hint()->text(), QStringLiteral("拖动框选需要 AI 重绘的区域"));

  // The third person, framed from below right to above left.
  const ZoomableViewportTransform t = view->transform();
  // The points are photo pixels mapped into the view. Dragging up and to the left gives an end
  // smaller than the start, so the selection has to come out normalised.
  const QPoint from = t.toViewport(QPointF(1640, 1500)).toPoint();
  const QPoint to = t.toViewport(QPointF(1220, 620)).toPoint();
  QTest::mousePress(overlay, Qt::LeftButton, {}, from);
  QTest::mouseMove(overlay, to);
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
  const std::optional<QRectF> selection = c.aiInpaintSelectionForCurrentImage();
  ASSERT_TRUE(selection);
  // The mouse lands on whole view pixels. At a scale of 0.3, rounding by half a pixel shifts an
  // edge by about 1.7 photo pixels, and snapping can add almost one more, hence the tolerance of
  // 4.
  EXPECT_NEAR(selection->left(), 1220, 4);
  EXPECT_NEAR(selection->bottom(), 1500, 4);
  EXPECT_EQ(overlay->hint()->text(), QStringLiteral("拖动可重新框选，右键取消"));
  testing_support::saveScreenshot(&window, QStringLiteral("ogp_ai_edit/walk_1_selection"));

  panel->promptBox()->setPlainText(QStringLiteral("去掉背景里的路人"));
  QTest::mouseClick(panel->runButton(), Qt::LeftButton);
  // Checked straight after the click: had no edit begun, the wait below for its end would succeed
  // at once and prove nothing.
  ASSERT_TRUE(c.aiInpaintRunning());
  ASSERT_TRUE(testing_support::awaitCondition([&] { return !c.aiInpaintRunning(); }, "the edit's end", 120000));
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.last().text, QStringLiteral("AI 重绘完成"));
  EXPECT_TRUE(busyWhileCalled);
  EXPECT_FALSE(busyShot.isNull());
  // A finished edit clears both inputs, the prompt and the selection, so the overlay has no
  // rectangle left to paint.
  EXPECT_TRUE(panel->promptBox()->toPlainText().isEmpty());
  EXPECT_FALSE(overlay->paintedRect());
  const QImage done = testing_support::saveScreenshot(&window, QStringLiteral("ogp_ai_edit/walk_3_done"));
  // The framed person is grass now; the next one is untouched.
  const QColor framed = done.pixelColor(t.toViewport(QPointF(1400, 1300)).toPoint());
  // x = 2330 is the middle of the last body: 400 + 4 × 450 + 130. It lies well outside the frame,
  // which ends near 1640.
  const QColor neighbour = done.pixelColor(t.toViewport(QPointF(2330, 1300)).toPoint());
  // The answer's green (40, 160, 60) passes with 160 > 40 + 60, while the third body's own colour
  // (100, 50, 90) would fail.
  EXPECT_GT(framed.green(), framed.red() + 60);
  // The last body is (140, 50, 90), green below blue; had the answer spilled over it, green would
  // be the larger.
  EXPECT_LT(neighbour.green(), neighbour.blue());
}

}  // namespace
}  // namespace zv::ogp
