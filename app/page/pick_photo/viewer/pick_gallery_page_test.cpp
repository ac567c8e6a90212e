// The viewers and the slide show driven through their widgets over a real
// pick controller: chevrons and keys at the ends, marks from physical keys
// under a non-Latin layout, zoom limits, unpicking in the viewer of picked
// photos, compare mode and the slide show's rhythm and controls.
#include "page/pick_photo/viewer/pick_gallery_page.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/viewer/pick_compare_grid.h"
#include "page/pick_photo/viewer/pick_slide_play_page.h"
#include "page/pick_photo/viewer/pick_viewer_marks.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/viewer/pick_viewer_strip.h"
#include "pick/pick_controller_fixture.h"
#include "real_size_photo_files.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
// Under a Russian layout the P and X keys report the letters З and Ч.
constexpr int kPickKeyCyrillicZe = 0x0417;
// Qt reports such a letter by the Unicode code point of its capital, so Ч arrives as 0x0427 and
// never compares equal to Qt::Key_X. Only the scan code sent with it tells which physical key was
// pressed.
constexpr int kPickKeyCyrillicChe = 0x0427;

using testing_support::saveScreenshot;
using testing_support::shownInfoBarTexts;

// Gives each test a real controller from the base fixture and one shown host window that the
// viewer and the slide show open over. Helpers find pages and dialogs through
// DialogRoute::openRoutes(), so a route left open by an earlier step could be mistaken for the new
// one.
class PickViewerWalk : public testing_support::PickControllerFixture {
 protected:
  void SetUp() override {
    PickControllerFixture::SetUp();
    host_ = std::make_unique<QWidget>();
    host_->resize(1280, 820);
    // The host must be shown, since isVisible() on a page inside it is true only when its
    // ancestors are shown too, and the waits below depend on that.
    host_->show();
  }
  // A test that stops at a failed ASSERT leaves its routes open, so they are popped here. The
  // widgets then go before the base fixture is torn down, because the pages point at its
  // controller.
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
    host_.reset();
    PickControllerFixture::TearDown();
  }

  // `n` photos; `picked` of them picked; pick mode and phase as given.
  PickPhotoController& openProject(int n, int pickMode, QList<int> picked = {}, int phase = kPpPhasePicking) {
    // Numbers are padded to two digits, so photo 7 is IMG_07.jpg and name order equals index order
    // up to 100 photos. Tests rely on this when they address a photo by file name.
    for (int i = 0; i < n; ++i) {
      testing_support::writePickJpeg(photoPath(QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0'))), 600, 400, i);
    }
    const PpProject project = makeProject({{"pick_phase", phase}});
    // The settings row must exist before the UPDATE below, which would otherwise match no row and
    // leave the pick mode as it was. EXPECT is used because ASSERT needs a function returning
    // void.
    EXPECT_TRUE(testing_support::awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project.id)));
    exec(QStringLiteral("UPDATE pp_project_settings SET pick_mode = ? WHERE project_id = ?"), {pickMode, project.id});
    // Opened only after the photos, the phase and the pick mode are in place, so the controller
    // starts from the finished project.
    PickPhotoController& c = open(project);
    // `picked` holds indexes into photoList(), not file numbers or ids. Each pick is awaited
    // before the next, so the returned controller already counts them.
    for (int i : picked) EXPECT_TRUE(testing_support::awaitResult(QFuture<bool>(c.check(c.photoList()[i]))));
    return c;
  }
  // Opens the viewer at index `start` of the list that `kind` selects and waits for it to be
  // visible. The result can be null after a timeout, so callers assert it before use.
  PickGalleryPage* viewer(PickViewerKind kind, int start) {
    openPickGallery(host_.get(), controller.get(), kind, start);
    return shownViewer();
  }
  // Polls the open routes, because the page need not be visible as soon as it is opened. After a
  // timeout the expectation has failed and the pointer may be null or name a page that is still
  // hidden.
  PickGalleryPage* shownViewer() {
    PickGalleryPage* page = nullptr;
    EXPECT_TRUE(awaitCondition([&] {
      for (DialogRoute* r : DialogRoute::openRoutes()) {
        if (auto* p = r->findChild<PickGalleryPage*>()) page = p;
      }
      return page != nullptr && page->isVisible();
    }, "viewer shown"));
    return page;
  }
  // Sends the press straight to `w`, so neither focus nor window activation matters and the
  // handler has run when this returns. `scan` is the native scan code, and `repeat` marks the
  // event as auto-repeat from a held key. No release event follows.
  static void key(QWidget* w, int k, quint32 scan = 0, const QString& text = {}, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, scan, 0, 0, text, repeat);
    QApplication::sendEvent(w, &press);
  }
  // Matches the exact caption and skips hidden buttons; gives null while no such dialog is up,
  // which answer() uses as its polling condition.
  QPushButton* dialogButton(const QString& text) {
    for (DialogRoute* route : DialogRoute::openRoutes()) {
      for (QPushButton* b : route->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible()) return b;
      }
    }
    return nullptr;
  }
  // Waits for the question to appear and clicks the button with this caption. The lambda stores
  // the button it found in `b`, so the click goes to the one that ended the wait. Returns false if
  // the question never came.
  bool answer(const QString& button) {
    QPushButton* b = nullptr;
    if (!awaitCondition([&] { return (b = dialogButton(button)) != nullptr; }, "question")) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }

  // The main photo and every thumbnail in view are decoded.
  static bool viewerSettled(PickGalleryPage* page) {
    PickViewerStripCanvas* strip = page->strip()->canvas();
    // In compare mode the single photo view is not waited for; a test that needs the compared
    // pictures checks the grid's cells itself.
    const bool main = page->compareSet().active() || page->photoView()->pictureShown();
    // Before the strip has asked for any thumbnail both counts are 0 and would compare equal, so
    // at least one request is required first.
    return main && strip->askedThumbs() > 0 && strip->readyThumbs() == strip->askedThumbs();
  }

  std::unique_ptr<QWidget> host_;
};

// Opens three photos at each position in turn, then checks what zoom does under the two ways of
// changing photo: selecting a thumbnail keeps it, an arrow key resets it.
TEST_F(PickViewerWalk, ChevronsAndArrowsStopAtBothEndsAndAStepResetsTheZoom) {
  openProject(3, 0);
  struct Case {
    int start;
    bool prev, next;
  };
  // With three photos, index 0 has no previous chevron, index 2 has no next one and index 1 has
  // both.
  for (const Case& c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
    PickGalleryPage* page = viewer(PickViewerKind::allPhotos, c.start);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->prevButton()->isVisible(), c.prev) << c.start;
    EXPECT_EQ(page->nextButton()->isVisible(), c.next) << c.start;
    // Only the arrow that has no chevron is pressed, so the index must stay at `start`; a wrapping
    // viewer would go from 0 to 2 or from 2 to 0. The middle case presses neither.
    if (!c.prev) {
      key(page, Qt::Key_Left);
    }
    if (!c.next) {
      key(page, Qt::Key_Right);
    }
    EXPECT_EQ(page->index(), c.start) << "no wrap at " << c.start;
    // The counter is 1-based: index 0 must read as a text beginning with 1.
    EXPECT_TRUE(page->counterLabel()->text().startsWith(QString::number(c.start + 1))) << page->counterLabel()->text().toStdString();
    key(page, Qt::Key_Escape);
    // The next round looks its page up among the open routes, so this one has to be gone first.
    ASSERT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "closed by Esc"));
  }
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  page->zoom(true);
  // Zooming is animated from 1.0 to 2.0. Waiting for the end as well as the value lets the check
  // after selectThumb() compare with 2.0 to within 1e-6.
  ASSERT_TRUE(awaitCondition([&] { return !page->photoView()->animating() && page->scale() > 1.99; }, "zoomed"));
  page->selectThumb(2);
  EXPECT_EQ(page->index(), 2);
  EXPECT_NEAR(page->scale(), 2.0, 1e-6) << "a thumbnail keeps the zoom";
  key(page, Qt::Key_Left);
  EXPECT_EQ(page->index(), 1);
  EXPECT_DOUBLE_EQ(page->scale(), 1.0) << "a step fits the photo again";
}

// A field of the screen under the viewer that kept the focus: the viewer's
// keys still step and close it, the slide show's Space still pauses it, and
// none types into the field.
TEST_F(PickViewerWalk, ItsKeysActWhereverTheFocusSitsAndNoneGoesPastIt) {
  // Sends its keys through the window instead of the key() helper, so they take the normal path
  // towards the focused field and the page has to claim them on the way.
  openProject(3, 0);
  auto* under = new QLineEdit(host_.get());
  under->show();
  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // check below depends on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  // Focus is given to the field after the viewer has opened, so an initial focus taken by the
  // viewer cannot hide the case under test.
  under->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), under);
  QTest::keyClick(host_->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(page->index(), 1);
  // Plain letters the viewer has no visible use for must not reach the field either.
  for (char c : {'a', 'b'}) QTest::keyClick(host_->windowHandle(), c);
  EXPECT_TRUE(under->text().isEmpty());
  QTest::keyClick(host_->windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "closed by Esc"));

  // The slide show's Space, with the field still holding the focus.
  openPickSlidePlay(host_.get(), controller.get());
  PickSlidePlayPage* show = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) show = r->findChild<PickSlidePlayPage*>();
    return show && show->isVisible();
  }, "slide show"));
  // The slide show takes the focus when it is shown, so the field has to be given it again.
  under->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(show->playing());
  QTest::keyClick(host_->windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(show->playing());
  EXPECT_TRUE(under->text().isEmpty());
  QTest::mouseClick(show->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "show closed"));
}

// Photo 20 of 30 lies far enough along the strip that its centred offset differs from the start,
// which makes a strip left at 0 detectable.
TEST_F(PickViewerWalk, TheStripStartsAtTheOpenedPhotoAndComesBackToItWhenShownAgain) {
  openProject(30, 0);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 20);
  ASSERT_TRUE(page);
  QScrollBar* bar = page->strip()->horizontalScrollBar();
  // Worked out anew on every poll, because the page width and the scroll range can change while
  // the layout settles. The clamp covers photos too near an end to be centred.
  const auto centred = [&] {
    return std::clamp(qRound(pickStripOffset(20, page->width())), bar->minimum(), bar->maximum());
  };
  // Before the layout the range is 0 to 0, where the clamped target and the bar's value are both
  // 0; requiring a positive maximum keeps the wait from ending there.
  ASSERT_TRUE(awaitCondition([&] { return bar->maximum() > 0 && bar->value() == centred(); }, "strip at the photo"));
  QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pickViewerThumbsButton")), Qt::LeftButton);
  EXPECT_FALSE(page->strip()->isVisible());
  // Moves the hidden strip away from the photo. Without this, a strip that merely kept its old
  // position would pass as well.
  bar->setValue(0);
  QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pickViewerThumbsButton")), Qt::LeftButton);
  EXPECT_TRUE(page->strip()->isVisible());
  EXPECT_TRUE(awaitCondition([&] { return !page->strip()->scrolling() && bar->value() == centred(); }, "back at the photo"));
  EXPECT_EQ(page->index(), 20);
}

// The button adds 1.0 to the scale, as the change from 4.5 to 5.5 shows, and the same step ends at
// the upper limit, where zooming in is disabled.
TEST_F(PickViewerWalk, ZoomInFromAWheelScaleOfFourAndAHalfGoesToFiveAndAHalfAndStopsThere) {
  openProject(2, 0);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->zoomOutButton()->isEnabled());
  PickViewerPhotoView* view = page->photoView();
  const QPointF at = view->rect().center();
  // Solves scale = exp(delta / 120 * 100 / 500) for 4.5: ln 4.5 is about 1.504, which gives a
  // delta of 902 after rounding. That whole number yields about 4.497, so the checks below allow a
  // small tolerance.
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(0, 0), QPoint(0, qRound(std::log(4.5) * 500 / 100 * 120)), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_NEAR(page->scale(), 4.5, 0.01);
  EXPECT_TRUE(page->zoomInButton()->isEnabled());
  QTest::mouseClick(page->zoomInButton(), Qt::LeftButton);
  // The animation must have ended and the scale have passed 5.4, so a reading taken at the old 4.5
  // cannot end the wait.
  ASSERT_TRUE(awaitCondition([&] { return !view->animating() && page->scale() > 5.4; }, "zoomed in"));
  EXPECT_NEAR(page->scale(), 5.5, 0.02);
  EXPECT_FALSE(page->zoomInButton()->isEnabled());
  EXPECT_TRUE(page->zoomOutButton()->isEnabled());
  // A double-click on the zoomed photo fits it again: both clicks through
  // the window, as the system delivers them.
  QWindow* window = view->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  // Events sent to a QWindow use the window's coordinates, so the view's centre is mapped into
  // them first.
  const QPoint inWindow = view->mapTo(view->window(), at.toPoint());
  QTest::mouseMove(window, inWindow);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);
  ASSERT_TRUE(awaitCondition([&] { return !view->animating(); }, "fitted"));
  // An identity transform means no leftover pan as well as a scale of 1.
  EXPECT_TRUE(view->viewTransform().isIdentity());
}

// Runs in pick mode 1, where digits set stars and P and X toggle flags. The photo goes through one
// star, accept flag, three stars, no stars and reject flag, and each change is awaited before the
// next key because a toggle depends on the value already there.
TEST_F(PickViewerWalk, StarAndFlagKeysWorkByTheirPhysicalKeysUnderANonLatinLayout) {
  PickPhotoController& c = openProject(2, 1);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  const LocalPhotoPtr photo = c.photoList()[0];
  // A French 1 key ("&") and a Russian P key ("з").
  key(page, Qt::Key_Ampersand, pickScanCodeOfDigit(1), QStringLiteral("&"));
  ASSERT_TRUE(awaitCondition([&] { return photo->stars == 1; }, "one star"));
  key(page, kPickKeyCyrillicZe, pickScanCodeOfP(), QStringLiteral("з"));
  ASSERT_TRUE(awaitCondition([&] { return photo->flag == 1; }, "accept flag"));
  key(page, Qt::Key_3, pickScanCodeOfDigit(3), QStringLiteral("3"));
  ASSERT_TRUE(awaitCondition([&] { return photo->stars == 3; }, "three stars"));
  key(page, Qt::Key_3, pickScanCodeOfDigit(3), QStringLiteral("3"));
  ASSERT_TRUE(awaitCondition([&] { return photo->stars == 0; }, "3 on 3 clears"));
  key(page, kPickKeyCyrillicChe, pickScanCodeOfX(), QStringLiteral("ч"));
  ASSERT_TRUE(awaitCondition([&] { return photo->flag == 2; }, "reject flag"));
  // This press differs from a real one only by the auto-repeat mark. Had it toggled, X on a
  // rejected photo would have cleared the flag from 2 to 0.
  key(page, Qt::Key_X, pickScanCodeOfX(), QStringLiteral("x"), true);
  testing_support::processPendingEvents();
  EXPECT_EQ(photo->flag, 2) << "a key repeat does not toggle again";
  // Reads the row back, so the marks are known to be stored and not just set on the object in
  // memory.
  EXPECT_EQ(value(QStringLiteral("SELECT stars || ',' || flag FROM pp_images WHERE id = ?"), {photo->id}).toString(),
            QStringLiteral("0,2"));
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(page); }, "photos decoded"));
  saveScreenshot(page->window(), QStringLiteral("e2e_pick_photo/viewer_all_star_mode"));
  // Enter opens the remark dialog of the current photo over the viewer.
  key(page, Qt::Key_Return);
  EXPECT_TRUE(awaitCondition([] {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      if (r->findChild<QWidget*>(QStringLiteral("photoRemarkDialog"))) return true;
    }
    return false;
  }, "remark dialog"));
}

TEST_F(PickViewerWalk, UnderAFlagFilterAPhotoWhoseFlagIsClearedStaysUntilTheViewerOpensAgain) {
  PickPhotoController& c = openProject(3, 1);
  // Photos 0 and 2 get flag 1 and photo 1 stays unflagged, so filtering by flag 1 leaves two.
  for (int i : {0, 2}) ASSERT_TRUE(testing_support::awaitFuture(QFuture<void>(c.updateFlag(c.photoList()[i], 1))));
  c.changeFlagFilter(1);
  ASSERT_EQ(c.filteredByStarList().size(), 2);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  // P on a photo already accepted clears its flag. The photo then drops out of the controller's
  // filtered list, leaving one, while the open viewer keeps its own list of two and its counter
  // still ends in 2.
  key(page, Qt::Key_P, pickScanCodeOfP(), QStringLiteral("p"));
  ASSERT_TRUE(awaitCondition([&] { return c.photoList()[0]->flag == 0; }, "flag cleared"));
  EXPECT_EQ(c.filteredByStarList().size(), 1);
  EXPECT_EQ(page->photos().size(), 2);
  EXPECT_TRUE(page->counterLabel()->text().contains(QStringLiteral("/ 2"))) << page->counterLabel()->text().toStdString();
}

TEST_F(PickViewerWalk, UnpickingInThePickedViewerStepsBackAndTheLastUnpickCloses) {
  PickPhotoController& c = openProject(5, 0, {0, 1, 2, 3, 4});
  PickGalleryPage* page = viewer(PickViewerKind::pickedPhotos, 2);
  ASSERT_TRUE(page);
  // Taken before the unpick: with index 2 removed, the viewer must land on index 1, and comparing
  // the photo itself proves the right one was removed.
  const LocalPhotoPtr before = page->photos()[1];
  key(page, Qt::Key_Space);
  ASSERT_TRUE(answer(QStringLiteral("确定")));
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 4 && page->index() == 1; }, "unpicked"))
      << page->index();
  EXPECT_EQ(page->index(), 1);
  EXPECT_EQ(page->currentPhoto(), before);
  // Declining changes nothing.
  key(page, Qt::Key_Space);
  ASSERT_TRUE(answer(QStringLiteral("再想想")));
  // Gives an unpick started by mistake the chance to land before the size is checked.
  testing_support::processPendingEvents();
  EXPECT_EQ(page->photos().size(), 4);
  ASSERT_TRUE(awaitCondition([&] { return viewerSettled(page); }, "photos decoded"));
  saveScreenshot(page->window(), QStringLiteral("e2e_pick_photo/viewer_picked"));
  // Four photos are still picked. Each round clicks the check control, confirms and waits for the
  // count to drop, through 3, 2 and 1 to 0, where the viewer must close by itself.
  for (int left = 4; left >= 1; --left) {
    QTest::mouseClick(page->checkControl(), Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("确定")));
    ASSERT_TRUE(awaitCondition([&] { return c.getSelectedCount() == left - 1; }, "unpicked"));
  }
  EXPECT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "closed with the last"));
}

TEST_F(PickViewerWalk, PickingOnAConfirmedProjectAsksToGoOnPicking) {
  PickPhotoController& c = openProject(2, 0, {}, kPpPhasePicked);
  // Guards the premise: the project has to be loaded in the picked phase, or no question would be
  // due.
  ASSERT_EQ(c.project().pickPhase, kPpPhasePicked);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 1);
  ASSERT_TRUE(page);
  key(page, Qt::Key_Space);
  // The question's wording is checked before it is answered, since the unpick question has a
  // button with the same caption and the button alone would not tell them apart.
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      for (QLabel* l : r->findChildren<QLabel*>()) {
        if (l->text().contains(QStringLiteral("该项目当前已完成选片，是否确定要继续选片？"))) return true;
      }
    }
    return false;
  }, "继续选片"));
  ASSERT_TRUE(answer(QStringLiteral("确定")));
  EXPECT_TRUE(awaitCondition([&] { return c.photoList()[1]->status == 1; }, "picked after the question"));
}

// The compared set grows from the current photo to four and shrinks until one is left. Indexes
// refer to the list copied at the start, so they stay valid whatever the mode does.
TEST_F(PickViewerWalk, CompareModeTakesTwoToFourPhotosIgnoresKeysAndEndsWithOneLeft) {
  openProject(6, 0);
  PickGalleryPage* page = viewer(PickViewerKind::allPhotos, 0);
  ASSERT_TRUE(page);
  const QList<LocalPhotoPtr> photos = page->photos();
  PickViewerStripCanvas* strip = page->strip()->canvas();
  EXPECT_FALSE(strip->compareBoxShown(0));
  // Checking photo 3 from the normal mode also takes in the current photo 0, so the set starts
  // with two.
  page->checkToCompare(photos[3]);
  EXPECT_EQ(page->compareTitle()->text(), QStringLiteral("正在对比2张照片"));
  EXPECT_EQ(page->compareSet().photos(), QList<LocalPhotoPtr>({photos[0], photos[3]}));
  EXPECT_EQ(page->compareGrid()->cellCount(), 2);
  EXPECT_TRUE(strip->compareBoxShown(0)) << "every thumbnail shows its box in compare mode";
  // In compare mode selecting a thumbnail adds its photo to the set: 0 and 3 become 0, 3, 4 and 5.
  // Photo 1 would be the fifth and is refused with a notice.
  page->selectThumb(4);
  page->selectThumb(5);
  page->checkToCompare(photos[1]);
  EXPECT_TRUE(shownInfoBarTexts(page, InfoBarSeverity::information).contains(QStringLiteral("最多只能对比4张照片")));
  EXPECT_EQ(page->compareSet().photos().size(), 4);
  key(page, Qt::Key_Escape);
  // From index 0 a working Right key would reach 1, so the unchanged index below shows that it was
  // ignored.
  key(page, Qt::Key_Right);
  EXPECT_EQ(DialogRoute::openRoutes().size(), 1) << "Esc does nothing in compare mode";
  EXPECT_EQ(page->index(), 0);
  // viewerSettled() does not look at the compare cells, so each of the four is checked here.
  ASSERT_TRUE(awaitCondition([&] {
    for (int i = 0; i < 4; ++i) {
      if (!page->compareGrid()->cellView(i)->pictureShown()) return false;
    }
    return viewerSettled(page);
  }, "compare cells decoded"));
  saveScreenshot(page->window(), QStringLiteral("e2e_pick_photo/viewer_compare_four"));
  // Checking a photo already in the set removes it. Taking out 0, 4 and 5 leaves photo 3 alone,
  // which ends the mode.
  for (const LocalPhotoPtr& p : {photos[0], photos[4], photos[5]}) page->checkToCompare(p);
  EXPECT_FALSE(page->compareSet().active());
  EXPECT_EQ(page->index(), 3) << "the photo left becomes current";
}

TEST_F(PickViewerWalk, TheSlideShowAdvancesWithFadeFirstAndShowsControlsOnlyAfterUse) {
  PickPhotoController& c = openProject(2, 0);
  // The second photo is overwritten after the project has opened, so it stays in the list but
  // cannot be decoded. The show must still step onto it and draw a black page.
  QFile broken(photoPath(QStringLiteral("IMG_01.jpg")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("not a photo");
  broken.close();
  openPickSlidePlay(host_.get(), &c);
  PickSlidePlayPage* show = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) show = r->findChild<PickSlidePlayPage*>();
    return show && show->isVisible();
  }, "slide show"));
  EXPECT_EQ(show->autoPlayTimer().interval(), 2000);
  EXPECT_TRUE(show->autoPlayTimer().isActive());
  EXPECT_FALSE(show->controlsVisible());
  EXPECT_TRUE(show->pointerHidden());
  EXPECT_FALSE(show->closeButton()->isVisible());
  // The first automatic step of the show itself, on its own timer.
  ASSERT_TRUE(awaitCondition([&] { return show->targetPage() == 1; }, "first step", 6000));
  EXPECT_EQ(pickSlideEffects()[show->effectIndex()], QStringLiteral("fade"));
  EXPECT_FALSE(show->controlsVisible()) << "no controls without use";
  // Exact comparison works because the transition ends precisely on its target, a whole number
  // held in a double.
  ASSERT_TRUE(awaitCondition([&] { return show->pagePosition() == 1.0; }, "transition ends", 4000));
  saveScreenshot(show->window(), QStringLiteral("e2e_pick_photo/slide_show_broken_photo_black"));
  // Space held down toggles once.
  key(show, Qt::Key_Space);
  // If the repeat were taken as a second press, the show would be playing again and the next check
  // would fail.
  key(show, Qt::Key_Space, 0, QStringLiteral(" "), true);
  EXPECT_FALSE(show->playing());
  EXPECT_FALSE(show->autoPlayTimer().isActive());
  EXPECT_TRUE(show->controlsVisible());
  EXPECT_FALSE(show->pointerHidden());
  EXPECT_TRUE(show->playButton()->isVisible());
  // Resuming advances at once.
  key(show, Qt::Key_Space);
  EXPECT_TRUE(show->playing());
  EXPECT_EQ(show->targetPage(), 2);
  // Page numbers keep rising instead of wrapping: with two photos, page 2 shows photo 2 % 2 = 0.
  EXPECT_EQ(show->photoOfPage(2), c.photoList()[0]);
  ASSERT_TRUE(awaitCondition([&] { return show->pagePosition() == 2.0; }, "second transition ends", 4000));
  saveScreenshot(show->window(), QStringLiteral("e2e_pick_photo/slide_show_controls"));
  QTest::mouseClick(show->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "closed"));
}

TEST_F(PickViewerWalk, APassModeShowWithoutPickedPhotosSaysSo) {
  PickPhotoController& c = openProject(2, 0);
  // In pass mode the show plays the picked photos only. The project has two photos but none is
  // picked, so the list is empty.
  c.setPickModes(0, true);
  openPickSlidePlay(host_.get(), &c);
  PickSlidePlayPage* show = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) show = r->findChild<PickSlidePlayPage*>();
    return show && show->isVisible();
  }, "slide show"));
  EXPECT_TRUE(show->emptyText()->isVisible());
  EXPECT_EQ(show->emptyText()->text(), QStringLiteral("没有任何照片可以播放"));
  // The close button shows without any mouse or key use here, as an empty show would otherwise
  // offer no visible way out.
  EXPECT_TRUE(show->closeButton()->isVisible());
  show->tick();
  EXPECT_EQ(show->targetPage(), 0) << "ticks do nothing without photos";
}

// Six 24-megapixel photos: the viewer steps through them and the slide show
// plays them while every decode runs on workers.
TEST_F(PickViewerWalk, TwentyFourMegapixelPhotosStepAndPlayWithoutStallingTheInterface) {
  // Each phase runs under measureEventLoopGap(), which takes an action, a condition to wait for
  // and a time limit. Only the busiest gap is held to the limit; the longest one is just printed.
  constexpr int kRealPhotos = 6;
  constexpr qint64 kPickViewerGapLimitMs = zv::testing_support::kFreezeBusyMs;
  for (int i = 0; i < kRealPhotos; ++i) {
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(i * 53),
                                                   photoPath(QStringLiteral("BIG_%1.jpg").arg(i)), 85));
  }
  const PpProject project = makeProject();
  ASSERT_TRUE(testing_support::awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project.id)));
  // The text watermark is switched on so that its cost is part of the measured work.
  exec(QStringLiteral("UPDATE pp_project_settings SET pick_mode = 0, wm_enabled = 1, wm_type = 0, wm_layout = 1, "
                      "wm_opacity = 55, wm_text = ? WHERE project_id = ?"),
       {QStringLiteral("样片"), project.id});
  PickPhotoController& c = open(project);
  ASSERT_EQ(c.photoList().size(), kRealPhotos);
  // Building the viewer's widgets (the process's first fonts and icons of
  // their sizes among them) is one turn of its own, held to twice the
  // limit; from then on the photos decode on workers and each turn is held
  // to the limit.
  PickGalleryPage* page = nullptr;
  // The condition is true from the start, so this run covers building the widgets and does not
  // wait for any decode.
  const testing_support::GapRun built = testing_support::measureEventLoopGap(
      [&] { openPickGallery(host_.get(), controller.get(), PickViewerKind::allPhotos, 0); }, [] { return true; });
  std::printf("[ gap ] viewer built: %lld ms of interface time\n", static_cast<long long>(built.busiestGapMs));
  EXPECT_LE(built.busiestGapMs, 2 * kPickViewerGapLimitMs);
  const testing_support::GapRun opened = testing_support::measureEventLoopGap(
      [&] { page = shownViewer(); }, [&] { return page && viewerSettled(page); }, 120000);
  ASSERT_TRUE(opened.finished);
  std::printf("[ gap ] viewer shown and decoded at 24 MP: longest %lld ms, busiest %lld ms\n",
              static_cast<long long>(opened.longestGapMs), static_cast<long long>(opened.busiestGapMs));
  EXPECT_LE(opened.busiestGapMs, kPickViewerGapLimitMs);
  saveScreenshot(page->window(), QStringLiteral("e2e_pick_photo/viewer_all_24mp_watermark"));
  for (int i = 1; i < kRealPhotos; ++i) {
    // The index can change before the picture is there, so a step counts as finished only once
    // both hold.
    const testing_support::GapRun step = testing_support::measureEventLoopGap(
        [&] { key(page, Qt::Key_Right); }, [&] { return page->index() == i && page->photoView()->pictureShown(); }, 60000);
    ASSERT_TRUE(step.finished) << i;
    std::printf("[ gap ] step to %d: longest %lld ms, busiest %lld ms\n", i, static_cast<long long>(step.longestGapMs),
                static_cast<long long>(step.busiestGapMs));
    EXPECT_LE(step.busiestGapMs, kPickViewerGapLimitMs) << i;
  }
  key(page, Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "viewer closed"));
  PickSlidePlayPage* show = nullptr;
  const testing_support::GapRun played = testing_support::measureEventLoopGap(
      [&] {
        openPickSlidePlay(host_.get(), &c);
        for (DialogRoute* r : DialogRoute::openRoutes()) show = r->findChild<PickSlidePlayPage*>();
      },
      [&] { return show && show->targetPage() >= 2 && show->pagePosition() == double(show->targetPage()); }, 60000);
  ASSERT_TRUE(played.finished);
  std::printf("[ gap ] slide show, two steps at 24 MP: longest %lld ms, busiest %lld ms\n",
              static_cast<long long>(played.longestGapMs), static_cast<long long>(played.busiestGapMs));
  EXPECT_LE(played.busiestGapMs, kPickViewerGapLimitMs);
  saveScreenshot(show->window(), QStringLiteral("e2e_pick_photo/slide_show_24mp"));
}

// The viewer, its strip and the slide show decode a photo cut short as one
// that cannot be read (the viewer says 无法读取这张照片) rather than its
// upper half over grey; the whole photo it was cut from decodes.
TEST(PickViewerDecode, APhotoCutShortIsNotShownWithGreyRows) {
  QTemporaryDir dir;
  QImage photo(1200, 800, QImage::Format_RGB32);
  photo.fill(QColor(70, 110, 150));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG", 90));
  const struct {
    const char* name;
    // How many leading bytes of the encoded JPEG go into the file. Half of them keep the header
    // readable while the lower rows are missing.
    qsizetype length;
    bool shown;
  } cases[] = {{"whole.jpg", bytes.size(), true}, {"cut.jpg", bytes.size() / 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(c.length));
    f.close();
    // Both widths must give the same verdict, so a cut photo cannot slip through on one of them.
    for (int width : {600, 0}) EXPECT_EQ(!pickViewerDecode(path, width).isNull(), c.shown) << width;
  }
}

}  // namespace
}  // namespace zv
