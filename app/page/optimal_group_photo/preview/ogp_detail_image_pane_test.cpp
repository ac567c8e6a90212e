// The preview pane's keys through the real application: a table of keys
// with the pane or a text field focused, in each tool, and the overlay's
// controls the pane drives.
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"

#include "future_wait.h"
#include "page/component/add_face/add_face_overlays.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/preview/ogp_highlight_animation.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "page/optimal_group_photo/preview/ogp_overlay_toolbar.h"
#include "page/optimal_group_photo/retouch/ogp_clone_stamp_overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <gtest/gtest.h>

namespace zv::ogp {
namespace {

// Tallies what the pane called back. Assigning {} empties it, which the key table does before each
// row.
struct PaneCounts {
  int undo = 0, redo = 0, smaller = 0, larger = 0;
  QList<bool> toggles;
  QList<QRectF> regions;
  QList<qint64> restored, deleted;
};

// A window holding the pane beside a text field, as the page holds the AI
// panel's prompt box beside the photo.
class PaneFixture : public ::testing::Test {
 protected:
  // Order matters: setActions only stores the callbacks, so the inputs follow it, and the window
  // must be active before a test moves the focus, since a widget in an inactive window does not
  // report having it.
  void SetUp() override {
    window_.resize(900, 600);
    auto* row = new QHBoxLayout(&window_);
    // Created without a parent; adding it to the row's layout gives it to window_, which deletes
    // it together with the text field.
    pane_ = new OgpDetailImagePane({});
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("prompt"));
    row->addWidget(pane_, 1);
    row->addWidget(text_);
    OgpPaneActions actions;
    // The future is already finished when returned, so the outcome hangs on toggleAnswer_ at the
    // time of the call and not on timing.
    actions.issueMarkToggle = [this](bool on) {
      counts_.toggles << on;
      return QtFuture::makeReadyFuture(toggleAnswer_);
    };
    actions.restoreFace = [this](const OgpFaceModel& f) { counts_.restored << f.id; };
    actions.deleteFace = [this](const OgpFaceModel& f) { counts_.deleted << f.id; };
    actions.addFacesInRegion = [this](qint64, const QRectF& r) {
      counts_.regions << r;
      return QtFuture::makeReadyFuture();
    };
    pane_->setActions(actions);
    setInputs({});
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // The viewport reports its first transform after its first layout.
    ASSERT_TRUE(QTest::qWaitFor([this] { return pane_->overlay()->viewportTransform().has_value(); }, 5000));
  }

  // Hands the pane a complete new set of inputs each time. Nothing carries over from the call
  // before: a test that needs its faces, tool or edited flag to last through a second call has to
  // set them again.
  void setInputs(const std::function<void(OgpPaneInputs&)>& edit) {
    OgpPaneInputs in;
    in.overlay.image.id = 1;
    in.overlay.image.path = QStringLiteral("/shoot/IMG_0001.JPG");
    in.overlay.image.width = 4000;
    in.overlay.image.height = 3000;
    in.overlay.workBasePath = in.overlay.displayPath = in.overlay.image.path;
    in.overlay.logicalSize = QSizeF(4000, 3000);
    in.overlay.undo = [this] { ++counts_.undo; };
    in.overlay.redo = [this] { ++counts_.redo; };
    in.brushSmaller = [this] { ++counts_.smaller; };
    in.brushLarger = [this] { ++counts_.larger; };
    if (edit) edit(in);
    pane_->setInputs(in);
  }

  QWidget window_;
  OgpDetailImagePane* pane_ = nullptr;
  QLineEdit* text_ = nullptr;
  PaneCounts counts_;
  bool toggleAnswer_ = true;
};

// Each row sends one key and checks all five counts, zeros included, so a key that also sets off a
// second action fails. The key goes through QApplication, where an application-wide event filter
// sees it before the target widget does.
TEST_F(PaneFixture, KeyTableWithThePaneOrATextFieldFocused) {
  struct Row {
    const char* what;
    OgpRetouchTool tool;
    bool focusText;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int undo, redo, smaller, larger, toggles;
    QString typed;  // what the text field holds afterwards; "*": anything but "ab"
  } rows[] = {
      {"Ctrl+Z undoes", OgpRetouchTool::select, false, Qt::Key_Z, Qt::ControlModifier, 1, 0, 0, 0, 0, {}},
      {"Ctrl+Shift+Z redoes", OgpRetouchTool::select, false, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, 0, 0, 0, {}},
      {"Ctrl+Y redoes", OgpRetouchTool::cloneStamp, false, Qt::Key_Y, Qt::ControlModifier, 0, 1, 0, 0, 0, {}},
      {"Ctrl+Shift+Y redoes", OgpRetouchTool::select, false, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier, 0, 1, 0, 0, 0, {}},
      {"Ctrl+Z in a text field edits it", OgpRetouchTool::select, true, Qt::Key_Z, Qt::ControlModifier, 0, 0, 0, 0, 0, QStringLiteral("*")},
      {"Space toggles the highlight", OgpRetouchTool::select, false, Qt::Key_Space, Qt::NoModifier, 0, 0, 0, 0, 1, {}},
      {"Shift+Space does not", OgpRetouchTool::select, false, Qt::Key_Space, Qt::ShiftModifier, 0, 0, 0, 0, 0, {}},
      {"[ shrinks the clone brush", OgpRetouchTool::cloneStamp, false, Qt::Key_BracketLeft, Qt::NoModifier, 0, 0, 1, 0, 0, {}},
      {"] grows the blur brush", OgpRetouchTool::blur, false, Qt::Key_BracketRight, Qt::NoModifier, 0, 0, 0, 1, 0, {}},
      {"Shift+] still grows it", OgpRetouchTool::eraser, false, Qt::Key_BracketRight, Qt::ShiftModifier, 0, 0, 0, 1, 0, {}},
      {"Ctrl+[ does not", OgpRetouchTool::eraser, false, Qt::Key_BracketLeft, Qt::ControlModifier, 0, 0, 0, 0, 0, {}},
      {"[ in the AI tool does nothing", OgpRetouchTool::aiInpaint, false, Qt::Key_BracketLeft, Qt::NoModifier, 0, 0, 0, 0, 0, {}},
      {"Space types a space in the AI prompt", OgpRetouchTool::aiInpaint, true, Qt::Key_Space, Qt::NoModifier, 0, 0, 0, 0, 0, QStringLiteral("ab ")},
      {"[ types into the prompt in a brush tool", OgpRetouchTool::cloneStamp, true, Qt::Key_BracketLeft, Qt::NoModifier, 0, 0, 0, 0, 0, QStringLiteral("ab[")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    counts_ = {};
    setInputs([&](OgpPaneInputs& in) { in.overlay.tool = r.tool; });
    text_->clear();
    QWidget* target = pane_;
    if (r.focusText) {
      text_->setFocus();
      // The field starts at "ab" so that undo has something to take back and a typed key shows up
      // behind it: Space gives "ab ", the bracket gives "ab[".
      QTest::keyClicks(text_, QStringLiteral("ab"));
      target = text_;
    } else {
      pane_->setFocus();
    }
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, r.key, r.mods);
    testing_support::processPendingEvents();
    EXPECT_EQ(counts_.undo, r.undo);
    EXPECT_EQ(counts_.redo, r.redo);
    EXPECT_EQ(counts_.smaller, r.smaller);
    EXPECT_EQ(counts_.larger, r.larger);
    EXPECT_EQ(counts_.toggles.size(), r.toggles);
    // How much one undo takes back is up to the text field, so the star row asks only that the
    // text changed.
    if (r.focusText && r.typed == QStringLiteral("*")) {
      EXPECT_NE(text_->text(), QStringLiteral("ab"));
    } else if (r.focusText) {
      EXPECT_EQ(text_->text(), r.typed);
    }
    // keyClick sent the release too, so pan mode must not be left on after a row.
    EXPECT_FALSE(pane_->panMode());
  }
}

// Press and release are sent apart because the state between them is what counts. In a retouch
// tool the viewport does not pan by itself; Space turns that on only while held.
TEST_F(PaneFixture, SpaceHeldPansInTheToolsUntilReleaseOrAToolChange) {
  setInputs([](OgpPaneInputs& in) { in.overlay.tool = OgpRetouchTool::eraser; });
  pane_->setFocus();
  EXPECT_FALSE(pane_->overlay()->viewport()->panEnabled());
  QTest::keyPress(pane_, Qt::Key_Space);
  EXPECT_TRUE(pane_->panMode());
  EXPECT_TRUE(pane_->overlay()->viewport()->panEnabled());
  QTest::keyRelease(pane_, Qt::Key_Space);
  EXPECT_FALSE(pane_->panMode());
  // Held while the tool changes: pan ends, and with select it stays off.
  QTest::keyPress(pane_, Qt::Key_Space);
  ASSERT_TRUE(pane_->panMode());
  // No release was sent, so the new tool alone has to end the pan.
  setInputs([](OgpPaneInputs& in) { in.overlay.tool = OgpRetouchTool::select; });
  EXPECT_FALSE(pane_->panMode());
  QTest::keyPress(pane_, Qt::Key_Space, Qt::NoModifier);  // in select: the highlight key
  EXPECT_FALSE(pane_->panMode());
}

// A comparison starts only with edited set, and here it ends twice without the key being released:
// once through a new image id, once through lost focus.
TEST_F(PaneFixture, BackslashComparesOnlyAnEditedPhotoWhileHeld) {
  pane_->setFocus();
  QTest::keyPress(pane_, Qt::Key_Backslash);
  EXPECT_FALSE(pane_->comparing()) << "untouched photo";
  QTest::keyRelease(pane_, Qt::Key_Backslash);
  setInputs([](OgpPaneInputs& in) { in.edited = true; });
  QTest::keyPress(pane_, Qt::Key_Backslash);
  EXPECT_TRUE(pane_->comparing());
  EXPECT_TRUE(pane_->overlay()->inputs().comparing);
  // Another photo ends it; the release afterwards changes nothing.
  setInputs([](OgpPaneInputs& in) {
    // Stays true so that the changed id is the only thing that can end the comparison.
    in.edited = true;
    in.overlay.image.id = 2;
  });
  EXPECT_FALSE(pane_->comparing());
  QTest::keyRelease(pane_, Qt::Key_Backslash);
  EXPECT_FALSE(pane_->comparing());
  // Losing focus ends a comparison.
  QTest::keyPress(pane_, Qt::Key_Backslash);
  ASSERT_TRUE(pane_->comparing());
  text_->setFocus();
  EXPECT_FALSE(pane_->comparing());
}

// Takes one key from the application-wide set and two that need the pane's focus.
TEST_F(PaneFixture, NoKeyWorksUnderTheCelebration) {
  setInputs([](OgpPaneInputs& in) {
    in.overlay.celebrationCovering = true;
    // Without this the backslash would do nothing anyway and the last check would prove nothing.
    in.edited = true;
  });
  pane_->setFocus();
  QTest::keyClick(pane_, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_Space);
  QTest::keyPress(pane_, Qt::Key_Backslash);
  EXPECT_EQ(counts_.undo, 0);
  EXPECT_TRUE(counts_.toggles.isEmpty());
  EXPECT_FALSE(pane_->comparing());
}

// The page answers false to a mouse click on the switch. Exactly one request for true must go out,
// and the switch must then follow the answer rather than the click.
TEST_F(PaneFixture, ARefusedHighlightLeavesTheSwitchOff) {
  toggleAnswer_ = false;
  SettingsDialogSwitch* sw = pane_->overlay()->toolbar()->highlightSwitch();
  QTest::mouseClick(sw, Qt::LeftButton);
  testing_support::processPendingEvents();
  EXPECT_EQ(counts_.toggles, QList<bool>{true});
  EXPECT_FALSE(sw->isChecked());
}

// Makes a 300 × 300 face on photo 1, the id the fixture gives its photo. The callers' positions
// lie inside 4000 × 3000, the furthest being (3000, 2100) in the frame test.
OgpFaceModel paneFace(qint64 id, double x, double y) {
  OgpFaceModel f;
  f.id = id;
  f.imageId = 1;
  f.x = x;
  f.y = y;
  f.width = 300;
  f.height = 300;
  return f;
}

TEST_F(PaneFixture, FaceMenuOffersRestoreOnReplacedFacesOnlyAndNothingWhileAdding) {
  const OgpFaceModel plain = paneFace(1, 500, 500), replaced = paneFace(2, 2000, 1000);
  // Opens the menu for a face, reads its texts and closes it again. When no menu opens the list
  // stays empty, which the check under addingFaces relies on.
  const auto entries = [&](const OgpFaceModel& face) {
    QStringList texts;
    pane_->overlay()->openFaceMenuFor(face, QPoint(10, 10));
    if (QMenu* menu = pane_->overlay()->openFaceMenu()) {
      for (QAction* a : menu->actions()) texts << a->text();
      menu->close();
    }
    testing_support::processPendingEvents();
    return texts;
  };
  setInputs([&](OgpPaneInputs& in) {
    in.overlay.faces = {plain, replaced};
    in.overlay.replacedFaceIds = {2};
  });
  EXPECT_EQ(entries(plain), QStringList{QStringLiteral("删除")});
  // Both faces are built alike; only id 2 in replacedFaceIds sets the second apart, and it puts
  // the restore entry above the delete entry.
  EXPECT_EQ(entries(replaced), (QStringList{QStringLiteral("还原"), QStringLiteral("删除")}));
  setInputs([&](OgpPaneInputs& in) {
    in.overlay.faces = {plain, replaced};
    in.overlay.replacedFaceIds = {2};
    in.overlay.addingFaces = true;
  });
  EXPECT_TRUE(entries(replaced).isEmpty());
  EXPECT_FALSE(pane_->overlay()->toolbar()->addFaceButton()->isVisible());
}

TEST_F(PaneFixture, FaceTargetsExistOnlyInTheSelectToolWithoutALayer) {
  const OgpFaceModel face = paneFace(1, 1800, 1300);
  setInputs([&](OgpPaneInputs& in) { in.overlay.faces = {face}; });
  testing_support::processPendingEvents();
  OgpImageFaceOverlay* overlay = pane_->overlay();
  const std::optional<QRectF> square = overlay->faceSquareInViewport(face);
  ASSERT_TRUE(square.has_value());
  ASSERT_TRUE(overlay->faceAt(square->center()).has_value());
  EXPECT_EQ(overlay->faceAt(square->center())->id, 1);
  for (OgpRetouchTool tool : {OgpRetouchTool::cloneStamp, OgpRetouchTool::eraser, OgpRetouchTool::blur,
                              OgpRetouchTool::aiInpaint}) {
    setInputs([&](OgpPaneInputs& in) {
      in.overlay.faces = {face};
      in.overlay.tool = tool;
    });
    EXPECT_FALSE(overlay->faceAt(square->center()).has_value());
    EXPECT_FALSE(overlay->viewport()->panEnabled()) << "dragging paints, Space pans";
  }
  setInputs([&](OgpPaneInputs& in) { in.overlay.faces = {face}; });
  // A plain widget, with no OgpViewportToolLayer to say that it lets the pointer through, takes
  // the faces out of reach.
  QWidget layer;
  overlay->setToolLayer(&layer);
  EXPECT_FALSE(overlay->faceAt(square->center()).has_value());
  // Taken away before the local widget goes out of scope, so the overlay is not left holding it;
  // the faces answer again at once.
  overlay->setToolLayer(nullptr);
  EXPECT_TRUE(overlay->faceAt(square->center()).has_value());
}

// A tool layer that only shows: green over the photo's top-left corner.
struct PaneShownLayer : QWidget, OgpViewportToolLayer {
  void setTransform(std::optional<ZoomableViewportTransform>) override {}
  // False leaves clicks to the faces beneath; the overlay then draws the content itself and keeps
  // the widget hidden.
  bool takesPointer() const override { return false; }
  void paintShownContent(QPainter& p) const override { p.fillRect(QRectF(0, 0, 400, 300), QColor(0, 255, 0)); }
  // Whether the stored callback is set tells the test if the overlay is still attached to the
  // layer.
  void setShownContentChanged(std::function<void()> changed) override { this->changed = std::move(changed); }
  std::function<void()> changed;
};

// Follows one pixel of the viewport through four states: layer on, comparing, key released and
// layer removed. Green has to be there in the first and third only.
TEST_F(PaneFixture, ALayerThatOnlyShowsIsDrawnInsideThePhotoButNotWhileComparing) {
  const OgpFaceModel face = paneFace(1, 1800, 1300);
  setInputs([&](OgpPaneInputs& in) { in.overlay.faces = {face}; });
  testing_support::processPendingEvents();
  OgpImageFaceOverlay* overlay = pane_->overlay();
  const std::optional<QRectF> square = overlay->faceSquareInViewport(face);
  ASSERT_TRUE(square.has_value() && overlay->viewportTransform());
  PaneShownLayer shown;
  overlay->setToolLayer(&shown);
  EXPECT_FALSE(shown.isVisible());
  ASSERT_TRUE(shown.changed) << "the layer can ask for a repaint";
  EXPECT_TRUE(overlay->faceAt(square->center()).has_value()) << "a click on a face still reaches it";
  // (100, 100) lies well inside the 400 × 300 green rectangle, so rounding to a whole viewport
  // point does not leave it.
  const QPoint corner = overlay->viewportTransform()->toViewport(QPointF(100, 100)).toPoint();
  EXPECT_EQ(overlay->viewport()->grab().toImage().pixelColor(corner), QColor(0, 255, 0));
  // Holding the backslash key shows the photo without its edits.
  setInputs([&](OgpPaneInputs& in) {
    in.overlay.faces = {face};
    in.edited = true;
  });
  pane_->setFocus();
  QTest::keyPress(pane_, Qt::Key_Backslash);
  ASSERT_TRUE(overlay->inputs().comparing);
  EXPECT_NE(overlay->viewport()->grab().toImage().pixelColor(corner), QColor(0, 255, 0));
  QTest::keyRelease(pane_, Qt::Key_Backslash);
  EXPECT_EQ(overlay->viewport()->grab().toImage().pixelColor(corner), QColor(0, 255, 0));
  overlay->setToolLayer(nullptr);
  EXPECT_FALSE(shown.changed) << "a layer taken away is not called back";
  EXPECT_NE(overlay->viewport()->grab().toImage().pixelColor(corner), QColor(0, 255, 0));

  // The brush layer only shows under the face tool and paints under a brush.
  OgpCloneStampOverlay strokes(OgpCloneStampActions{});
  OgpCloneStampInputs in;
  in.tool = OgpRetouchTool::select;
  strokes.setInputs(in);
  overlay->setToolLayer(&strokes);
  EXPECT_FALSE(strokes.isVisible());
  EXPECT_TRUE(overlay->faceAt(square->center()).has_value());
  in.tool = OgpRetouchTool::cloneStamp;
  in.enabled = true;
  strokes.setInputs(in);
  // Handed over again after its tool changed from select to the clone stamp; the overlay then
  // shows the layer and gives it the pointer in place of the faces.
  overlay->setToolLayer(&strokes);
  EXPECT_TRUE(strokes.isVisible());
  EXPECT_FALSE(overlay->faceAt(square->center()).has_value());
  overlay->setToolLayer(nullptr);
}

// The frame goes through two scales: viewport to preview by the transform, then preview to stored
// size. The preview is 3000 wide and the stored row 2000, a factor of 2/3, so left 600 becomes
// 400, top 300 becomes 200 and width 300 becomes 200.
TEST_F(PaneFixture, AFramedRegionReachesThePageInStoredImagePixels) {
  // The stored row says 2000 × 1500 while the working base is 4000 × 3000.
  setInputs([](OgpPaneInputs& in) {
    in.overlay.image.width = 2000;
    in.overlay.image.height = 1500;
  });
  OgpImageFaceOverlay* overlay = pane_->overlay();
  QTest::mouseClick(overlay->toolbar()->addFaceButton(), Qt::LeftButton);
  ASSERT_TRUE(overlay->addFaceMode());
  AddFaceRegionOverlay* frame = overlay->addFaceOverlay();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(overlay->viewportTransform().has_value());
  const ZoomableViewportTransform t = *overlay->viewportTransform();
  // 300 × 300 preview pixels at (600, 300), then one too small to count.
  const QPoint a = t.toViewport({600, 300}).toPoint(), b = t.toViewport({900, 600}).toPoint();
  // The points are in viewport coordinates but are sent to the frame widget, which works as long
  // as both share one origin.
  QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, a);
  QTest::mouseMove(frame, b);
  QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, b);
  ASSERT_EQ(counts_.regions.size(), 1);
  const QRectF r = counts_.regions[0];
  EXPECT_NEAR(r.left(), 400, 2);
  EXPECT_NEAR(r.top(), 200, 2);
  EXPECT_NEAR(r.width(), 200, 2);
  EXPECT_FALSE(overlay->addFaceMode());

  QTest::mouseClick(overlay->toolbar()->addFaceButton(), Qt::LeftButton);
  // Adding ended with the first frame, so the mode was entered again and its widget is fetched
  // anew.
  frame = overlay->addFaceOverlay();
  const QPoint c = t.toViewport({600, 300}).toPoint(), d = t.toViewport({620, 320}).toPoint();
  QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, c);
  QTest::mouseMove(frame, d);
  QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, d);
  EXPECT_EQ(counts_.regions.size(), 1) << "a frame under the minimum never reaches the page";
}

// With the highlight on and the face list empty there is no box to draw, so the hint and the full
// dimming have to carry the message.
TEST_F(PaneFixture, APhotoWithoutFacesDimsWholeUnderTheHighlight) {
  setInputs([](OgpPaneInputs& in) { in.overlay.issueMarkHighlight = true; });
  testing_support::processPendingEvents();
  OgpImageFaceOverlay* overlay = pane_->overlay();
  EXPECT_EQ(overlay->issueHighlightFaceCount(), 0);
  EXPECT_TRUE(overlay->noIssueHint()->isVisible());
  EXPECT_EQ(overlay->noIssueHint()->text(), QStringLiteral("该照片未检测到明显瑕疵"));
  // The outlines stand complete at once and only the dimming runs.
  EXPECT_DOUBLE_EQ(overlay->highlight()->strokeValue().value(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->highlight()->dimValue().value() >= 1; }, 2000));
  EXPECT_DOUBLE_EQ(overlay->dimPainter().dimProgress, 1);
  EXPECT_TRUE(overlay->boxPainter().faces.isEmpty());
}

TEST_F(PaneFixture, ToolbarShowsZoomFileNameAndTheButtonsItsActionsAllow) {
  OgpOverlayToolbar* bar = pane_->overlay()->toolbar();
  EXPECT_EQ(ogpZoomPercentText(0.3333), QStringLiteral("33%"));
  EXPECT_EQ(ogpZoomPercentText(2.5), QStringLiteral("250%"));
  // The preview of the 4000 × 3000 photo is 3000 wide: the readout counts
  // pixels of the photo, not of the preview.
  ASSERT_TRUE(pane_->overlay()->viewportTransform().has_value());
  const double previewScale = pane_->overlay()->viewportTransform()->scale;
  EXPECT_EQ(pane_->overlay()->previewContentSize().width(), 3000);
  // A scale of 0.24 on the 3000-wide preview would read 0.24 × 3000 / 4000 = 0.18, so 18% and not
  // 24%.
  EXPECT_EQ(bar->zoomLabel()->text(), ogpZoomPercentText(previewScale * 3000 / 4000));
  // The backslash has to split the path on every platform, and a bare name comes back whole.
  EXPECT_EQ(ogpPreviewImageFileName(QStringLiteral("D:\\shoot\\IMG_0001.JPG")), QStringLiteral("IMG_0001.JPG"));
  EXPECT_EQ(ogpPreviewImageFileName(QStringLiteral("IMG_2.JPG")), QStringLiteral("IMG_2.JPG"));
  EXPECT_TRUE(bar->countLabel()->text().contains(QStringLiteral("已换0人")));
  EXPECT_FALSE(bar->undoButton()->isVisible());
  EXPECT_FALSE(bar->compareButton()->isVisible());
  setInputs([](OgpPaneInputs& in) {
    in.overlay.canUndo = true;
    in.overlay.canRestore = true;
    in.overlay.bakeRunning = true;
    in.edited = true;
  });
  EXPECT_TRUE(bar->undoButton()->isVisible());
  // Undo and redo come as a pair: one possible step shows both, and the one without a step is
  // disabled.
  EXPECT_TRUE(bar->redoButton()->isVisible());
  EXPECT_TRUE(bar->undoButton()->isEnabled());
  EXPECT_FALSE(bar->redoButton()->isEnabled());
  EXPECT_TRUE(bar->compareButton()->isVisible());
  EXPECT_FALSE(bar->bakeButton()->isVisible()) << "no bake while one runs";
  // Pressing compare and dragging off the button ends the hold.
  QTest::mousePress(bar->compareButton(), Qt::LeftButton);
  EXPECT_TRUE(pane_->comparing());
  // x = -40 is left of the button, so the hold ends with the mouse button still down.
  QTest::mouseMove(bar->compareButton(), QPoint(-40, 13));
  EXPECT_FALSE(pane_->comparing());
}

}  // namespace
}  // namespace zv::ogp

namespace zv::ogp {
namespace {

// Builds a preview in the packed layout: width and height as little-endian 32-bit numbers, then
// four bytes per pixel with an opaque alpha last and no padding between rows. 800 × 600 gives 8 +
// 800 × 600 × 4 = 1,920,008 bytes.
QByteArray panePackedPreview(int w, int h) {
  QByteArray bytes(8 + qsizetype(w) * h * 4, '\0');
  qToLittleEndian<quint32>(quint32(w), bytes.data());
  qToLittleEndian<quint32>(quint32(h), bytes.data() + 4);
  uchar* px = reinterpret_cast<uchar*>(bytes.data() + 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, px += 4) {
      // The channels run differently, so a picture shifted by the wrong amount shows. One column
      // right and seven rows up leaves the first channel unchanged (7 - 7 = 0), but the second
      // moves by 35.
      px[0] = uchar((x * 7 + y) % 256);
      px[1] = uchar((y * 5) % 256);
      px[2] = uchar((x * y) % 256);
      px[3] = 255;
    }
  return bytes;
}

// Zoomed in under a standing highlight, frames panned by whole pixels move
// the frame before and draw only what the pan uncovers; each looks as the
// frame of a preview that draws every frame whole, also after the photo's
// state changed between pans.
TEST(OgpImageFaceOverlayFrames, PannedFramesMatchFramesDrawnWhole) {
  OgpOverlayInputs in;
  in.image.id = 1;
  in.image.path = QStringLiteral("/shoot/IMG_0002.JPG");
  in.workBasePath = in.displayPath = in.image.path;
  in.logicalSize = QSizeF(4000, 3000);
  for (int i = 0; i < 12; ++i) {
    // Four columns and three rows, 900 apart: i = 5 is column 1, row 1 and lands at (1200, 1200).
    // Every second face has hasClosedEye set, so the frames hold both kinds.
    OgpFaceModel f = paneFace(i + 1, 300 + (i % 4) * 900, 300 + (i / 4) * 900);
    f.hasClosedEye = i % 2 == 0;
    in.faces << f;
  }
  in.fusedRgba = panePackedPreview(800, 600);
  in.issueMarkHighlight = true;
  in.image.starRating = 3;
  const auto make = [&in](bool reuse) {
    auto overlay = std::make_unique<OgpImageFaceOverlay>(OgpPackedFileLoader{});
    overlay->resize(640, 480 + 47);
    overlay->show();
    overlay->setInputs(in);
    // An empty check turns frame reuse off, which makes this overlay the reference.
    if (!reuse) overlay->viewport()->setFrameReuseCheck({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->rasters()->memoryPreview().isNull(); }, 5000));
    // The label and dimming animations must have finished, or the two overlays could be at
    // different steps when compared.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return overlay->highlight()->labelValue().value() >= 1 && overlay->highlight()->dimValue().value() >= 1;
    }, 5000));
    overlay->viewport()->setScaleCentered(4);
    testing_support::processPendingEvents();
    return overlay;
  };
  const std::unique_ptr<OgpImageFaceOverlay> reused = make(true), whole = make(false);
  const auto frame = [](OgpImageFaceOverlay& o) {
    QImage image(o.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    o.viewport()->render(&image);
    return image;
  };
  const auto pan = [&](QPointF delta) {
    reused->viewport()->applyPanDelta(delta);
    whole->viewport()->applyPanDelta(delta);
    testing_support::processPendingEvents();
    // If one view had stopped at an edge and the other not, the pixels could not be compared. A
    // failed assertion here leaves only the lambda, not the test.
    ASSERT_EQ(reused->viewport()->offset(), whole->viewport()->offset());
    const QImage a = frame(*reused), b = frame(*whole);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
  };
  const ViewportFrameScroll& scroll = reused->viewport()->frameScroll();
  frame(*reused);
  // Whole pixels throughout, in both directions and along single axes, so that strips are
  // uncovered on different sides.
  for (const QPointF d : {QPointF(9, 4), QPointF(9, 4), QPointF(-13, 7), QPointF(0, -5), QPointF(21, 0)}) {
    SCOPED_TRACE(QStringLiteral("pan %1, %2").arg(d.x()).arg(d.y()).toStdString());
    pan(d);
  }
  // Of the five pans one drew whole and four moved the kept frame, 1 + 4 = 5; the frame drawn
  // before the loop is not counted.
  EXPECT_EQ(scroll.wholeFrames(), 1) << "the first pan draws the frame it keeps";
  EXPECT_EQ(scroll.scrolledFrames(), 4);
  EXPECT_EQ(whole->viewport()->frameScroll().wholeFrames() + whole->viewport()->frameScroll().scrolledFrames(), 0);
  // A change to what the photo shows draws the next frame whole.
  in.image.starRating = 5;
  // Both overlays get the change, or the comparison would find the stars and not a reuse error.
  reused->setInputs(in);
  whole->setInputs(in);
  {
    SCOPED_TRACE("stars changed");
    pan(QPointF(-6, -6));
  }
  EXPECT_EQ(scroll.scrolledFrames(), 4);
  EXPECT_FALSE(scroll.holdsFrame()) << "the frame is let go at a change";
  {
    SCOPED_TRACE("panned after the change");
    // The first of these two draws and keeps a frame again, the second moves it, so the count goes
    // from 4 to 5.
    pan(QPointF(-6, -6));
    pan(QPointF(-6, -6));
  }
  EXPECT_EQ(scroll.scrolledFrames(), 5);
  // A pan by a part of a pixel draws the frame whole.
  {
    SCOPED_TRACE("half a pixel");
    // A kept frame can only be moved by whole pixels; half a pixel would need the picture
    // resampled.
    pan(QPointF(0.5, 0));
  }
  EXPECT_FALSE(scroll.holdsFrame());
}

}  // namespace
}  // namespace zv::ogp
