// The application's pools are idle before the application object deletes Qt's
// shared pool: a task that scales an image then handed work to the deleted
// pool, and the program crashed or hung as it closed.
#include "utils/application_pool.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace zv {
namespace {

constexpr char kChildVariable[] = "ZV_APPLICATION_POOL_CHILD";

// Run by the test below in a process of its own: leaves work that scales
// images running on an application pool, and returns, so that the test
// program's end deletes the application object while the work goes on.
TEST(ApplicationPool, ChildLeavesScalingWorkRunningAtTheEnd) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "run by the test below in a process of its own";
  QThreadPool* pool = makeApplicationPool(2);
  QImage photo(1200, 800, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  for (int i = 0; i < 2; ++i)
    pool->start([photo] {
      // Smooth scaling splits its rows over Qt's shared pool.
      for (int k = 0; k < 200; ++k) (void)photo.scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
  QThread::msleep(qEnvironmentVariableIntValue(kChildVariable));
}

TEST(ApplicationPool, TheProgramEndsCleanlyWhileItsPoolsScaleImages) {
  if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "the child's own run";
  // The end meets the work at a different moment in each run.
  for (int run = 0; run < 12; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::number(1 + run * 3));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ApplicationPool.ChildLeavesScalingWorkRunningAtTheEnd")});
    ASSERT_TRUE(child.waitForStarted(20000)) << "run " << run;
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << "run " << run << ": the program hung as it ended";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "run " << run << ": the program crashed as it ended";
    EXPECT_EQ(child.exitCode(), 0) << "run " << run << ": " << child.readAllStandardError().toStdString();
  }
}

}  // namespace
}  // namespace zv
