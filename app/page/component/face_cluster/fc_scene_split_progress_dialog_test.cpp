#include "page/component/face_cluster/fc_scene_split_progress_dialog.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "widget_probe.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv {
namespace {

using testing_support::awaitCondition;

bridge::ClusterProgress item(double fraction, const char* message) {
  bridge::ClusterProgress p;
  p.fraction = fraction;
  p.message = message;
  return p;
}

QPushButton* onlyButton(FcSceneSplitProgressDialog& d) {
  const auto buttons = d.card()->actionRow()->findChildren<QPushButton*>();
  return buttons.size() == 1 ? buttons.first() : nullptr;
}

TEST(FcSceneSplitProgressDialog, FollowsTheStreamThenAppliesAndClosesWithTrue) {
  QPromise<bridge::ClusterProgress> stream;
  stream.start();
  int finishes = 0;
  QPromise<void> applied;
  FcSceneSplitProgressDialog d(stream.future(), [&] {
    ++finishes;
    applied.start();
    return applied.future();
  });
  QSignalSpy closed(&d, &FcSceneSplitProgressDialog::closeRequested);
  EXPECT_EQ(d.message(), QStringLiteral("正在处理…"));
  ASSERT_NE(onlyButton(d), nullptr);
  EXPECT_FALSE(onlyButton(d)->isEnabled());  // nothing to cancel
  stream.addResult(item(1.7, "提取特征"));
  ASSERT_TRUE(awaitCondition([&] { return d.message() == QStringLiteral("提取特征"); }, "progress item"));
  EXPECT_DOUBLE_EQ(d.progress(), 1.0);
  EXPECT_EQ(finishes, 0);
  stream.finish();
  ASSERT_TRUE(awaitCondition([&] { return finishes == 1; }, "onFinish after the end"));
  EXPECT_EQ(closed.count(), 0);  // not before the result is applied
  applied.finish();
  ASSERT_TRUE(awaitCondition([&] { return closed.count() == 1; }, "closed"));
  EXPECT_TRUE(closed.first().first().toBool());
}

TEST(FcSceneSplitProgressDialog, ErrorsStayOnScreenUntilClosedWithFalse) {
  struct Case {
    bool streamFails;
    const char* text;
  };
  for (const Case& k : {Case{true, "场景模型加载失败"}, Case{false, "写入场景失败"}}) {
    SCOPED_TRACE(k.text);
    QPromise<bridge::ClusterProgress> stream;
    stream.start();
    int finishes = 0;
    FcSceneSplitProgressDialog d(stream.future(), [&]() -> QFuture<void> {
      ++finishes;
      return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error(k.text)));
    });
    QSignalSpy closed(&d, &FcSceneSplitProgressDialog::closeRequested);
    if (k.streamFails) stream.setException(std::make_exception_ptr(std::runtime_error(k.text)));
    stream.finish();
    ASSERT_TRUE(awaitCondition([&] { return d.errorText().has_value(); }, "error shown"));
    const QString shown = QStringLiteral("场景拆分失败：") + QString::fromUtf8(k.text);
    EXPECT_EQ(*d.errorText(), shown);
    EXPECT_EQ(d.card()->messageLabel()->text(), shown);
    EXPECT_EQ(finishes, k.streamFails ? 0 : 1);  // a failed stream never applies
    EXPECT_FALSE(d.running());
    EXPECT_EQ(closed.count(), 0);
    QPushButton* close = onlyButton(d);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("关闭"));
    close->click();
    close->click();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_FALSE(closed.first().first().toBool());
  }
}

}  // namespace
}  // namespace zv
