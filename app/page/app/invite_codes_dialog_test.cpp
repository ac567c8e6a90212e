/*
 * Drives the invite-code dialog through a source whose list and generate calls return futures that
 * the test finishes by hand, so the states before and after each reply can both be checked. Each
 * call to the source appends its promise to `lists` or `generations`, which makes the size of a
 * vector the number of requests made so far. A test opens the dialog first, which must issue the
 * first list request, and then answers it.
 */
#include "page/app/invite_codes_dialog.h"
#include "widget_probe.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/progress_ring.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

InviteCodeItem item(const QString& code, bool used, int day) {
  InviteCodeItem i;
  i.code = code;
  i.used = used;
  i.createTime = QDateTime(QDate(2026, 5, day), QTime(9, 30, 5));
  return i;
}

class InviteCodeDialogTest : public ::testing::Test {
 protected:
  // The dialog is opened over a real, shown window, since its route is looked up through that
  // window afterwards.
  void SetUp() override {
    window.resize(1280, 720);
    window.setStyleSheet(QStringLiteral("background:#101012;"));
    window.show();
  }
  void TearDown() override {
    // Routes a test left open are popped while `window` still exists; one turn of the event loop
    // then handles what the pops queued.
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
    QCoreApplication::processEvents();
  }
  InviteCodeSource source() {
    // Both lambdas capture the fixture, so the source must not be used after the test. The promise
    // is kept in the vector because a QPromise destroyed before finish() cancels its future.
    return {[this] {
              auto p = std::make_shared<QPromise<ApiResult<QList<InviteCodeItem>>>>();
              p->start();
              lists.push_back(p);
              return p->future();
            },
            [this] {
              auto p = std::make_shared<QPromise<QJsonObject>>();
              p->start();
              generations.push_back(p);
              return p->future();
            }};
  }
  // Answers the latest list request, so one must already have been made: back() on an empty vector
  // is undefined. Pending events are processed before returning, which lets callers check the
  // dialog straight away.
  void answerList(const QString& code, std::optional<QList<InviteCodeItem>> data, const QString& message = {}) {
    ApiResult<QList<InviteCodeItem>> r;
    r.code = code;
    r.message = message;
    r.data = data;
    lists.back()->addResult(r);
    lists.back()->finish();
    testing_support::processPendingEvents();
  }
  InviteCodeDialog* open() {
    showInviteCodeDialog(&window, source());
    QCoreApplication::processEvents();
    auto routes = DialogRoute::openRoutes(&window);
    // Null when no route opened.
    return routes.isEmpty() ? nullptr : routes.last()->findChild<InviteCodeDialog*>();
  }

  QWidget window;
  std::vector<std::shared_ptr<QPromise<ApiResult<QList<InviteCodeItem>>>>> lists;
  std::vector<std::shared_ptr<QPromise<QJsonObject>>> generations;
};

TEST_F(InviteCodeDialogTest, LoadsCodesAndOffersCopyOnlyForUnusedOnes) {
  InviteCodeDialog* dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isLoading());
  EXPECT_FALSE(dialog->generateButton()->isEnabled());
  EXPECT_TRUE(dialog->findChild<ProgressRing*>("inviteLoading"));

  answerList("0000", QList<InviteCodeItem>{item("ZV7K2Q", false, 8), item("ZV1A9B", true, 6)});
  EXPECT_FALSE(dialog->isLoading());
  EXPECT_TRUE(dialog->generateButton()->isEnabled());
  testing_support::saveScreenshot(&window, "invite_codes");
  const auto copies = dialog->findChildren<QAbstractButton*>("inviteCopy");
  ASSERT_EQ(copies.size(), 1);
  // The labels come back in the order of the items, unused before used.
  QStringList texts;
  for (QLabel* l : dialog->findChildren<QLabel*>("inviteStatus")) texts << l->text();
  EXPECT_EQ(texts, (QStringList{"未使用", "已使用"}));
  copies.first()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ZV7K2Q");
}

TEST_F(InviteCodeDialogTest, AFailedListShowsNothingAndAGenerationReloads) {
  InviteCodeDialog* dialog = open();
  answerList("9999", std::nullopt, "网络异常");
  EXPECT_TRUE(dialog->items().isEmpty());
  EXPECT_TRUE(dialog->findChild<QLabel*>("inviteEmpty"));

  dialog->generateButton()->click();
  EXPECT_TRUE(dialog->isGenerating());
  EXPECT_FALSE(dialog->generateButton()->isEnabled());
  ASSERT_EQ(generations.size(), 1u);
  generations[0]->addResult(QJsonObject{{"code", "0000"}});
  generations[0]->finish();
  // The reload shows as a second list request, and the next answerList() goes to that one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lists.size() == 2; }, 2000));
  EXPECT_TRUE(dialog->isLoading());
  answerList("0000", QList<InviteCodeItem>{item("NEW001", false, 9)});
  EXPECT_EQ(dialog->items().size(), 1);
}

TEST_F(InviteCodeDialogTest, ARefusedOrCodelessGenerationDoesNotReload) {
  InviteCodeDialog* dialog = open();
  // The button must be enabled after this reply too: click() does nothing on a disabled button,
  // and generations.back() would then have no promise to answer.
  answerList("0000", std::nullopt);
  for (const QJsonObject& reply : {QJsonObject{{"code", "1003"}, {"message", "今日生成次数已达上限"}},
                                   QJsonObject{{"message", "x"}}}) {
    dialog->generateButton()->click();
    generations.back()->addResult(reply);
    generations.back()->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isGenerating(); }, 2000));
    testing_support::processPendingEvents();
    // Still the one request from opening; the events processed just before would have let a queued
    // reload show up here.
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
  }
}

}  // namespace
}  // namespace zv
