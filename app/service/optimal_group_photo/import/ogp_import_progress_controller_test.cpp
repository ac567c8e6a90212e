/*
 * Feeds hand-made engine events to the progress controller and checks its items, phase line and
 * signals. The first test covers registered photos, the second the background photos, failure
 * reason, cancel and dispose. Both are sequences in which later expectations build on the state
 * left by earlier calls, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

namespace zv::ogp {
namespace {

bridge::OgpImportImageProgress engineEvent(const char* path, const char* stage, double fraction, const char* message = "") {
  bridge::OgpImportImageProgress e;
  e.path = path;
  e.stage = stage;
  e.fraction = fraction;
  e.message = message;
  return e;
}

TEST(OgpImportProgress, ItemsNeverGoBackAndEndOnce) {
  OgpImportProgressController c;
  int notified = 0;
  QObject::connect(&c, &OgpImportProgressController::changed, [&] { ++notified; });
  // The "/./" in the first path shows that registering normalises: the events below use the plain
  // "/p/a.jpg" and still find the item.
  c.registerForImport({QStringLiteral("/p/./a.jpg"), QStringLiteral("/p/b.jpg")});
  ASSERT_EQ(c.itemsInOrder().size(), 2);
  EXPECT_EQ(c.itemsInOrder()[0].path, QStringLiteral("/p/a.jpg"));
  EXPECT_EQ(c.itemsInOrder()[0].label, QStringLiteral("等待中"));
  c.applyEngineImageEvent(engineEvent("/p/a.jpg", "detect", 0.6, "检测中 3/12"));
  // A lower fraction than before must leave the progress at 0.6.
  c.applyEngineImageEvent(engineEvent("/p/a.jpg", "detect", 0.2));
  EXPECT_DOUBLE_EQ(c.itemsInOrder()[0].progress, 0.6);
  c.applyEngineImageEvent(engineEvent("/p/a.jpg", "failed", 0.0, "打不开"));
  // A second end for the same photo: the count stays at 1, while the failed flag is replaced.
  c.applyEngineImageEvent(engineEvent("/p/a.jpg", "completed", 0.0));
  EXPECT_EQ(c.completedCount(), 1);
  EXPECT_TRUE(c.itemsInOrder()[0].done);
  EXPECT_FALSE(c.itemsInOrder()[0].failed);  // the later end replaces the earlier
  // Tests two things: 1.7 is clamped to 1.0, and queued() is recognised by "排队" in the label, not
  // by the stage.
  c.applyEngineImageEvent(engineEvent("/p/b.jpg", "queued", 1.7, "排队等待"));
  EXPECT_TRUE(c.itemsInOrder()[1].queued());
  EXPECT_DOUBLE_EQ(c.itemsInOrder()[1].progress, 1.0);
  const int before = notified;
  // A path that is neither registered nor in the background must not cause a signal, even with a
  // terminal stage.
  c.applyEngineImageEvent(engineEvent("/elsewhere.jpg", "completed", 1));
  EXPECT_EQ(notified, before);
}

TEST(OgpImportProgress, BackgroundPhaseFailureAndCancel) {
  OgpImportProgressController c;
  c.setBackgroundAnalyzePaths({QStringLiteral("/p/x.jpg"), QStringLiteral("/p/y.jpg")});
  EXPECT_EQ(c.phaseMessage(), QStringLiteral("正在分析已有照片（0/2）"));
  c.applyEngineImageEvent(engineEvent("/p/x.jpg", "completed", 1, "完成"));
  // The spaces around the message are trimmed before it joins the phase line.
  c.applyEngineImageEvent(engineEvent("/p/y.jpg", "detect", 0.5, " 检测人脸 "));
  EXPECT_EQ(c.phaseMessage(), QStringLiteral("正在分析已有照片（1/2） · 检测人脸"));
  c.applyEngineImageEvent(engineEvent("/p/y.jpg", "failed", 0, "坏了"));
  EXPECT_EQ(c.phaseMessage(), QStringLiteral("正在分析已有照片（2/2）"));
  // An empty reason is ignored, so no failure is recorded.
  c.setFailureReason(QString());
  EXPECT_FALSE(c.failureReason());
  c.setFailureReason(QStringLiteral("分析照片失败：x"));
  EXPECT_EQ(c.phaseMessage(), QStringLiteral("分析照片失败：x"));
  c.requestCancel();
  c.setPhaseMessage(QStringLiteral("别的"));
  // The second request must leave the phase line set in between.
  c.requestCancel();
  EXPECT_TRUE(c.cancelRequested());
  EXPECT_EQ(c.phaseMessage(), QStringLiteral("别的"));
  int notified = 0;
  // Connected only now, so the counter sees nothing but what follows dispose().
  QObject::connect(&c, &OgpImportProgressController::changed, [&] { ++notified; });
  c.dispose();
  c.setPhaseMessage(QStringLiteral("后来"));
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace zv::ogp
