// The error hooks installed by two starts in one process.
#include "service/tracking/error_hooks.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace zv {
namespace {

int g_outer_calls = 0;
void outerHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++g_outer_calls; }

TEST(ErrorHooks, InstalledTwiceEachMessageReachesTheEarlierHandlerOnce) {
  const QtMessageHandler saved = qInstallMessageHandler(outerHandler);
  installErrorHooks();
  installErrorHooks();  // the program started again in the same process
  g_outer_calls = 0;
  qInfo("one message");
  EXPECT_EQ(g_outer_calls, 1);
  qInstallMessageHandler(saved);
}

}  // namespace
}  // namespace zv
