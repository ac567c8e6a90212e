/*
 * Drives the reference-counted loading overlay through ViewUtilLoading and the ViewUtil wrappers,
 * then reads the results back from the shared state and from the overlay's card. The count,
 * message, progress and overlay are reached through static calls and outlive a single test, so
 * every test has to end with nothing held. The fixture binds a shown window first and releases
 * everything afterwards. The last test works without the fixture because it needs to begin with no
 * window.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controller/app_controller/app_controller.h"
#include "page/component/window/window_manager.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "page/component/progress/bear_progress_indicator.h"
#include "page/component/progress/progress_ring.h"

namespace zv {

class LoadingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    WindowManager::instance().bind(&window);
  }
  // Runs before the members are destroyed, so the overlay goes while its parent window still
  // exists and no reference reaches the next test.
  void TearDown() override { ViewUtilLoading::releaseAll(); }
  QWidget window;
  AppController shell{AppControllerServices{}};
};

TEST_F(LoadingFixture, OverlayStaysUntilLastReleaseAndExtraReleaseIsIgnored) {
  for (int i = 0; i < 3; ++i) ViewUtil::showLoading(QStringLiteral("加载中"));
  // Kept from the start so that the check after two releases can prove it is still the same
  // widget, not a rebuilt one.
  QPointer<LoadingOverlay> overlay = ViewUtilLoading::overlay();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parentWidget(), &window);
  EXPECT_EQ(overlay->geometry(), window.rect());
  ViewUtil::hideLoading();
  ViewUtil::hideLoading();
  EXPECT_EQ(ViewUtilLoading::refCount(), 1);
  EXPECT_EQ(ViewUtilLoading::overlay(), overlay.data());
  ViewUtil::hideLoading();
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  // One hide more than there were acquires: the count stays at 0 instead of going to -1, which
  // would swallow the next acquire.
  ViewUtil::hideLoading();
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_TRUE(ViewUtilLoading::ui().message.isEmpty());
}

TEST_F(LoadingFixture, ReleaseAllThenAcquireStartsAtOne) {
  for (int i = 0; i < 3; ++i) ViewUtilLoading::acquire();
  ViewUtilLoading::releaseAll();
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  ViewUtilLoading::acquire(QStringLiteral("再次"));
  EXPECT_EQ(ViewUtilLoading::refCount(), 1);
  ASSERT_TRUE(ViewUtilLoading::overlay());
  // Read from the card's label, so the new message is proved to reach the widget and not just the
  // stored state.
  EXPECT_EQ(ViewUtilLoading::overlay()->card()->messageLabel()->text(), QStringLiteral("再次"));
}

TEST_F(LoadingFixture, EscapeReleasesOneReferenceWithoutCancelling) {
  bool cancelled = false;
  ViewUtilLoading::acquire();
  ViewUtilLoading::acquire(QStringLiteral("导出中"), std::nullopt, [&] { cancelled = true; });
  // The key goes straight to the overlay, whose handler releases one reference and leaves the
  // stored cancel action alone: the count falls from 2 to 1.
  QTest::keyClick(ViewUtilLoading::overlay(), Qt::Key_Escape);
  EXPECT_EQ(ViewUtilLoading::refCount(), 1);
  EXPECT_TRUE(ViewUtilLoading::overlay());
  EXPECT_FALSE(cancelled);
}

TEST_F(LoadingFixture, LatestAcquireDecidesTheCancelButton) {
  int cancels = 0;
  ViewUtilLoading::acquire(QStringLiteral("a"), std::nullopt, [&] {
    ++cancels;
    ViewUtilLoading::release();  // cancel actions release themselves
  });
  auto* overlay = ViewUtilLoading::overlay();
  auto buttons = overlay->card()->actionRow()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("取消"));
  // An acquire without a cancel action withdraws the one set before it, although the first holder
  // has not released.
  ViewUtilLoading::acquire(QStringLiteral("b"));
  EXPECT_FALSE(ViewUtilLoading::hasCancelAction());
  EXPECT_TRUE(overlay->card()->actionRow()->isHidden());
  ViewUtilLoading::acquire(QStringLiteral("c"), std::nullopt, [&] { ++cancels; });
  // The search returns hidden children too, so the button is picked by visibility and not by
  // position.
  buttons = overlay->card()->actionRow()->findChildren<QPushButton*>();
  QPushButton* visible = nullptr;
  for (auto* b : buttons)
    if (!b->isHidden()) visible = b;
  ASSERT_TRUE(visible);
  visible->click();
  // The first action would also give 1 here, but it releases as well, which would leave the count
  // at 2 instead of 3.
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(ViewUtilLoading::refCount(), 3);  // the overlay never releases on cancel
}

// An export reports progress after every photo; the cancel pressed between
// two reports must still be there on release.
TEST_F(LoadingFixture, ProgressReportsKeepTheCancelButtonThatWasPressed) {
  int cancels = 0;
  auto phase = ViewUtil::showLoadingBarPhases([&] { ++cancels; });
  const auto buttons = ViewUtilLoading::overlay()->card()->actionRow()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  QPointer<QPushButton> cancel = buttons[0];
  // Press and release are sent separately, because a button counts as clicked only when the same
  // widget gets both; the two reports fall in between.
  QTest::mousePress(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
  phase(10, QStringLiteral("正在导出 1/30"));
  ViewUtilLoading::setMessage(QStringLiteral("正在导出 2/30"));
  // A widget dropped with deleteLater lives on until its deferred delete is delivered. Delivering
  // it here makes a replaced button really vanish, so the pointer check below can notice.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(cancel) << "a progress report replaced the pressed button";
  EXPECT_TRUE(cancel->isVisible());
  QTest::mouseRelease(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
  EXPECT_EQ(cancels, 1);
}

TEST_F(LoadingFixture, ProgressBarCallbackTextAndFraction) {
  struct Case {
    int done, total;
    double fraction;
    QString text;
  };
  // The fraction is held within 0 to 1 while the text keeps the raw numbers: 5 of 3 gives 1.0 and
  // "5/3". A total of 0 counts as complete and drops the numbers from the text.
  const Case cases[] = {
      {5, 3, 1.0, "导入 5/3"}, {2, 0, 1.0, "导入"}, {-1, 4, 0.0, "导入 -1/4"}, {1, 4, 0.25, "导入 1/4"}};
  auto report = ViewUtil::showLoadingWithProgressBar(QStringLiteral("导入"));
  EXPECT_EQ(ViewUtilLoading::ui().progress, 0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    report(c.done, c.total);
    EXPECT_DOUBLE_EQ(ViewUtilLoading::ui().progress.value(), c.fraction);
    EXPECT_EQ(ViewUtilLoading::ui().message, c.text);
  }
  auto* ring = ViewUtilLoading::overlay()->card()->indicator()->ring();
  // The last case, 1 of 4, must also have reached the ring.
  EXPECT_DOUBLE_EQ(ring->shownFraction(), 0.25);
}

TEST_F(LoadingFixture, PhasesClampAndLateReportsAreIgnored) {
  auto phase = ViewUtil::showLoadingBarPhases([] {});
  // Phases report in percent: 150 is held at 1.0 and -5 at 0.0.
  phase(150, QStringLiteral("写入"));
  EXPECT_DOUBLE_EQ(*ViewUtilLoading::ui().progress, 1.0);
  phase(-5, QStringLiteral("写入"));
  EXPECT_DOUBLE_EQ(*ViewUtilLoading::ui().progress, 0.0);
  auto setMessage = ViewUtil::showLoadingWithProgress(QStringLiteral("开始"));
  setMessage(QStringLiteral("第二步"));
  EXPECT_EQ(ViewUtilLoading::ui().message, QStringLiteral("第二步"));
  EXPECT_FALSE(ViewUtilLoading::ui().progress.has_value());  // that acquire has no progress
  ViewUtilLoading::setProgress(QStringLiteral("第三步"), 0.4);
  setMessage(QStringLiteral("第四步"));
  EXPECT_DOUBLE_EQ(ViewUtilLoading::ui().progress.value(), 0.4);  // setMessage keeps the progress
  ViewUtilLoading::releaseAll();
  // Both callbacks outlive the overlay they reported to. A late call must leave the state empty,
  // or its text would remain with no holder to clear it.
  phase(50, QStringLiteral("迟到"));
  setMessage(QStringLiteral("迟到"));
  EXPECT_TRUE(ViewUtilLoading::ui().message.isEmpty());
  EXPECT_FALSE(ViewUtilLoading::ui().progress.has_value());
}

TEST(LoadingWithoutWindow, CountsHolderButShowsNothingUntilAWindowExists) {
  ViewUtilLoading::acquire(QStringLiteral("早"));
  EXPECT_EQ(ViewUtilLoading::refCount(), 1);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  QWidget window;
  window.resize(400, 300);
  window.show();
  AppController shell(AppControllerServices{});
  WindowManager::instance().bind(&window);
  // The holder from before the window still counts, so this second acquire gives 2 and is the one
  // that brings up the overlay.
  ViewUtilLoading::acquire(QStringLiteral("晚"));
  EXPECT_TRUE(ViewUtilLoading::overlay());
  EXPECT_EQ(ViewUtilLoading::refCount(), 2);
  // No TearDown does this here, and it has to happen before the local window is destroyed.
  ViewUtilLoading::releaseAll();
}

}  // namespace zv
