/*
 * Drives modal dialogs over a real 1000 by 800 window and checks what they paint, which input
 * closes them, what their futures deliver and where their content sits. A test opens a route
 * through showMyDialog or showConfirmDialog, fetches the newest one with openRoute(), acts on it
 * with synthetic input and then reads the returned future or the widgets. Tests that open routes
 * in a loop pop each one and run processEvents before the next, so one case cannot disturb the
 * following one. Layout and paint work is posted to the event loop, which is why processEvents
 * also comes before the geometry checks.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

namespace {

// Google Test builds a new fixture for each TEST_F, so every test starts with its own shown
// window.
struct DialogFixture : ::testing::Test {
  void SetUp() override {
    window.resize(1000, 800);
    window.show();
  }
  // Takes the last entry because openRoutes lists the oldest first. Null means that no route is
  // open over the window, which the confirm test uses to see that the dialog has gone.
  DialogRoute* openRoute() {
    auto routes = DialogRoute::openRoutes(&window);
    return routes.isEmpty() ? nullptr : routes.last();
  }
  QWidget window;
};

// Counts the times it is painted.
class PaintCountingWidget : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

// An opaque barrier hides the window fully, so painting the widgets under it would be wasted work;
// a translucent one needs them painted first to blend with.
TEST_F(DialogFixture, OnlyABarrierThatLetsTheWindowShowThroughRepaintsWhatLiesBeneath) {
  auto* beneath = new PaintCountingWidget(&window);
  beneath->setGeometry(window.rect());
  beneath->show();
  struct Case {
    QColor barrier;
    bool beneathPainted;
  };
  // The first colour has the default alpha of 255 and expects no paint beneath; the second has
  // alpha 204 and expects at least one.
  for (const Case& c : {Case{QColor(0x10, 0x10, 0x12), false}, Case{QColor(0, 0, 0, 204), true}}) {
    showMyDialog(&window, [](DialogRoute* route) { return new QLabel(QStringLiteral("x"), route); },
                 {.barrierColor = c.barrier});
    DialogRoute* route = openRoute();
    ASSERT_NE(route, nullptr);
    QCoreApplication::processEvents();
    // Zeroed after the pending paints of the opening have run, so the count comes from the
    // repaint() below, which paints at once instead of posting an event.
    beneath->paints = 0;
    route->repaint();
    EXPECT_EQ(beneath->paints > 0, c.beneathPainted) << c.barrier.name(QColor::HexArgb).toStdString();
    // A translucent barrier mixes with the window's own pixels and would not equal c.barrier, so
    // the colour is compared for the opaque case alone. The point (3, 3) lies in the corner, far
    // from the centred label.
    if (!c.beneathPainted) {
      // The window shows the barrier all the same.
      EXPECT_EQ(window.grab().toImage().pixelColor(3, 3), c.barrier);
    }
    route->pop();
    QCoreApplication::processEvents();
  }
}

// Confirming must close the route first, then run the action once; a key that does not confirm
// must leave the route open and its future pending.
TEST_F(DialogFixture, ConfirmDialogEnterConfirmsOnlyWithoutModifiers) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    bool confirms;
  };
  // Enter on the number pad arrives with KeypadModifier set by the platform, so that modifier has
  // to count as none, while Control, Alt and Meta block the confirmation.
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, true},
                        {Qt::Key_Enter, Qt::KeypadModifier, true},
                        {Qt::Key_Return, Qt::ControlModifier, false},
                        {Qt::Key_Return, Qt::AltModifier, false},
                        {Qt::Key_Return, Qt::MetaModifier, false},
                        {Qt::Key_A, Qt::NoModifier, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int confirmed = 0;
    // Starts as true so that the check after a confirming key also fails when the action never
    // ran.
    bool routeOpenDuringConfirm = true;
    auto done = showConfirmDialog(&window, [&] {
      ++confirmed;
      routeOpenDuringConfirm = openRoute() != nullptr;
    }, QStringLiteral("删除项目？"), {.content = QStringLiteral("删除后无法恢复")});
    DialogRoute* route = openRoute();
    ASSERT_TRUE(route);
    // The key is sent to the route itself, not to a button, so the outcome does not hang on a
    // button being the target.
    QTest::keyClick(route, Qt::Key(c.key), c.mods);
    EXPECT_EQ(confirmed, c.confirms ? 1 : 0);
    if (c.confirms) {
      EXPECT_FALSE(routeOpenDuringConfirm);  // closed before the action runs
      EXPECT_TRUE(done.isFinished());
    } else {
      EXPECT_FALSE(done.isFinished());
      // The key left this dialog open, so it is closed by hand; otherwise it would still lie over
      // the window in the next case.
      route->pop();
    }
    QCoreApplication::processEvents();
  }
}

// The counter is shared by all three ways of closing and checked once at the end, so a single
// stray confirmation in any of them fails the test.
TEST_F(DialogFixture, EscapeBarrierAndCancelCloseWithoutConfirming) {
  int confirmed = 0;
  for (int way = 0; way < 3; ++way) {
    auto done = showConfirmDialog(&window, [&] { ++confirmed; }, QStringLiteral("退出？"));
    DialogRoute* route = openRoute();
    ASSERT_TRUE(route);
    if (way == 0) QTest::keyClick(route, Qt::Key_Escape);
    // The point (5, 5) is in the window's corner, well outside the centred card, so the click
    // lands on the barrier.
    if (way == 1) QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    if (way == 2) route->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    EXPECT_TRUE(done.isFinished()) << way;
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(confirmed, 0);
}

TEST_F(DialogFixture, ConfirmDialogDefaultsAndContentVariants) {
  // No action is passed, so the ok->click() further down also covers confirming with nothing to
  // run.
  showConfirmDialog(&window, {}, QStringLiteral("标题"));
  DialogRoute* route = openRoute();
  EXPECT_EQ(route->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->text(), QStringLiteral("再想想"));
  auto* ok = route->findChild<QPushButton*>(QStringLiteral("confirmOk"));
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  // Without content the label is not created at all, rather than created and hidden.
  EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("confirmContent")), nullptr);
  EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("confirmTitle"))->font().pixelSize(), 24);
  ok->click();
  QCoreApplication::processEvents();
  showConfirmDialog(&window, {}, QStringLiteral("标题"), {.maxWidth = 500});
  route = openRoute();
  QWidget* card = route->findChild<QFrame*>(QStringLiteral("ConfirmCard"));
  // maxWidth limits the width alone; QWIDGETSIZE_MAX is Qt's value for a dimension without a
  // limit.
  EXPECT_EQ(card->maximumWidth(), 500);
  EXPECT_EQ(card->maximumHeight(), QWIDGETSIZE_MAX);
  route->pop();
  QCoreApplication::processEvents();
}

// A long question fills the card's width before it wraps; a short one keeps
// the card narrow.
TEST_F(DialogFixture, ConfirmCardWidthFollowsItsQuestion) {
  const struct {
    QString content;
    bool fullWidth;
  } cases[] = {{QStringLiteral("将导出所有确定分类的人物头像（不包含疑似分类和未分类）。是否继续？"), true},
               {QStringLiteral("删除后无法恢复"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    showConfirmDialog(&window, {}, QStringLiteral("导出所有头像"), {.content = c.content});
    DialogRoute* route = openRoute();
    ASSERT_TRUE(route);
    // The card gets its final width when the posted layout requests run, so it is measured after
    // them.
    QCoreApplication::processEvents();
    QWidget* card = route->findChild<QFrame*>(QStringLiteral("ConfirmCard"));
    ASSERT_TRUE(card);
    auto* body = route->findChild<QLabel*>(QStringLiteral("confirmContent"));
    if (c.fullWidth) {
      EXPECT_EQ(card->width(), 368);
      // The question has 320 of the card's 368 pixels; the other 48 are the horizontal space
      // around it.
      EXPECT_EQ(body->width(), 368 - 48);
    } else {
      EXPECT_LT(card->width(), 368);
    }
    route->pop();
    QCoreApplication::processEvents();
  }
}

// With both flags off, neither Escape nor a barrier click may complete the future. A pop from code
// still works, and its value is ready right after the call without running the event loop.
TEST_F(DialogFixture, ShowMyDialogHonoursEscAndBarrierFlags) {
  auto f = showMyDialog(&window, [](DialogRoute*) { return new QLabel(QStringLiteral("x")); },
                        {.barrierDismissible = false, .dismissWithEsc = false});
  DialogRoute* route = openRoute();
  QTest::keyClick(route, Qt::Key_Escape);
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(f.isFinished());
  route->pop(QVariant(42));
  ASSERT_TRUE(f.isFinished());
  EXPECT_EQ(f.result().value().toInt(), 42);
}

TEST_F(DialogFixture, ContentOfAFixedWidthOtherThanItsHintIsCentred) {
  // A layout's hint knows nothing of the width fixed on its widget.
  for (int fixed : {200, 520}) {
    SCOPED_TRACE(fixed);
    QWidget* content = nullptr;
    showMyDialog(&window, [&](DialogRoute*) {
      // The label is fixed at 320, so the layout's hint is at least that wide, while the content
      // is fixed below it at 200 or above it at 520. Centring by the hint instead of the real
      // width would put both off centre.
      content = new QWidget;
      auto* column = new QVBoxLayout(content);
      auto* line = new QLabel(QStringLiteral("正在导入照片，请稍候"));
      line->setFixedWidth(320);
      column->addWidget(line);
      content->setFixedWidth(fixed);
      return content;
    });
    QCoreApplication::processEvents();
    // Guards the test itself: if hint and fixed width were equal, centring by either would pass.
    ASSERT_NE(content->sizeHint().width(), fixed);
    EXPECT_EQ(content->width(), fixed);
    // One pixel of tolerance covers the integer rounding of QRect::center().
    EXPECT_NEAR(content->geometry().center().x(), window.rect().center().x(), 1);
    EXPECT_NEAR(content->geometry().center().y(), window.rect().center().y(), 1);
    openRoute()->pop();
    QCoreApplication::processEvents();
  }
}

TEST_F(DialogFixture, FloatingDialogRecentresOnGrowthUntilDragged) {
  auto* body = new QWidget;
  body->setFixedSize(200, 100);
  CommonDialog* dialog = nullptr;
  showMyDialog(&window, [&](DialogRoute*) {
    dialog = new CommonDialog({.showHeader = false, .draggable = true}, body);
    return dialog;
  });
  QCoreApplication::processEvents();
  QWidget* surface = dialog->surface();
  EXPECT_EQ(surface->geometry().center(), window.rect().center());
  // Growth before any drag re-centres. At 300 wide in a window of 1000 the left edge moves to 350,
  // and the centre becomes 499 in whole pixels, hence the tolerance of 1 around 500.
  body->setFixedSize(300, 300);
  QCoreApplication::processEvents();
  EXPECT_NEAR(surface->geometry().center().x(), 500, 1);
  EXPECT_EQ(surface->width(), 300);
  // From here on the dialog counts as moved by the user. The left edge goes from 350 to 250, and
  // the next growth to 320 by 340 must extend the surface from that corner instead of centring it
  // again.
  dialog->dragBy(QPointF(-100, 40));
  const QPoint placed = surface->pos();
  body->setFixedSize(320, 340);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->movedByUser());
  EXPECT_EQ(surface->pos(), placed);
  openRoute()->pop();
}

// Covers both close buttons: the header's with a close action, and the corner one without a header
// or an action.
TEST_F(DialogFixture, CommonDialogHeaderAndCornerCloseButton) {
  bool closed = false;
  CommonDialog* dialog = nullptr;
  showMyDialog(&window, [&](DialogRoute*) {
    dialog = new CommonDialog({.title = QStringLiteral("设置"), .onClose = [&] { closed = true; }}, new QLabel("body"));
    return dialog;
  });
  ASSERT_TRUE(dialog->surface()->header());
  EXPECT_EQ(dialog->surface()->titleLabel()->text(), QStringLiteral("设置"));
  WindowButtons* buttons = dialog->surface()->header()->buttons();
  EXPECT_EQ(buttons->minimizeButton(), nullptr);
  EXPECT_EQ(buttons->maximizeButton(), nullptr);
  // With onClose set, the click runs that action and leaves the route open, so the test can still
  // fetch the route and pop it.
  buttons->closeButton()->click();
  EXPECT_TRUE(closed);
  openRoute()->pop();
  QCoreApplication::processEvents();
  // No header, corner close button, no close action: the route closes.
  auto f = showMyDialog(&window, [&](DialogRoute*) {
    dialog = new CommonDialog({.showHeader = false, .showCloseButton = true}, new QLabel("about"));
    return dialog;
  });
  EXPECT_EQ(dialog->surface()->header(), nullptr);
  ASSERT_TRUE(dialog->surface()->cornerCloseButton());
  dialog->surface()->cornerCloseButton()->click();
  EXPECT_TRUE(f.isFinished());
}

}  // namespace zv
