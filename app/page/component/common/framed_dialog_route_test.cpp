#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "future_wait.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {
namespace {

struct FramedDialogRouteTest : ::testing::Test {
  void SetUp() override {
    window.resize(1000, 800);
    window.show();
  }
  QWidget window;
};

struct NoteConfig {
  QString text;
  std::function<void()> close;
};

class NoteBody : public QLabel {
 public:
  explicit NoteBody(NoteConfig config) : QLabel(config.text), close(std::move(config.close)) {}
  std::function<void()> close;
};

TEST_F(FramedDialogRouteTest, TheBodysCloseCallbackPopsItsRouteOnceAndOutlivesIt) {
  std::function<void()> close;
  QPointer<QLabel> body;
  CommonDialogConfig frame;
  frame.title = QStringLiteral("保存预设");
  QPointer<DialogRoute> route = showFramedDialog(&window, frame, [&](std::function<void()> c) -> QWidget* {
    close = std::move(c);
    return body = new QLabel(QStringLiteral("正文"));
  });
  ASSERT_TRUE(route);
  ASSERT_TRUE(body);
  EXPECT_TRUE(route->isAncestorOf(body));
  const QList<QLabel*> labels = route->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("保存预设"); }));
  EXPECT_FALSE(route->isPopped());

  close();
  EXPECT_TRUE(!route || route->isPopped());
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
  // A second close, before and after the route is deleted, does nothing.
  close();
  testing_support::processPendingEvents();
  close();
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
}

TEST_F(FramedDialogRouteTest, AConfigBodyGetsTheCloserInItsConfig) {
  NoteBody* body = nullptr;
  DialogRoute* route = showFramedDialogOf<NoteBody>(&window, {}, NoteConfig{QStringLiteral("导出设置"), {}});
  ASSERT_NE(route, nullptr);
  body = route->findChild<NoteBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text(), QStringLiteral("导出设置"));
  ASSERT_TRUE(body->close);
  body->close();
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
}

TEST(FramedDialogRoute, NoContextShowsNothing) {
  bool built = false;
  EXPECT_EQ(showFramedDialog(nullptr, {}, [&](std::function<void()>) -> QWidget* {
              built = true;
              return new QLabel;
            }),
            nullptr);
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace zv
