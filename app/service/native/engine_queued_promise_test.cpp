#include <QProcess>
#include <gtest/gtest.h>

// The application object going with an engine reply still queued for its
// loop, and a watcher on that reply: the program ends. The promise's last
// reference went inside Qt's clean-up of the loop's events, whose cancel
// posted to that same loop, and the program waited on itself for ever.
TEST(EngineQueuedPromise, TheProgramEndsWithAReplyStillQueuedAsTheApplicationGoes) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(ZV_ENGINE_REPLY_EXIT_PROBE), {});
    const bool ended = probe.waitForFinished(20000);
    if (!ended) probe.kill();
    const std::string output = probe.readAll().toStdString();
    ASSERT_TRUE(ended) << "the program did not end: " << output;
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(probe.exitCode(), 0) << output;
  }
}
