/*
 * Tests how repeated crashes are merged, how long texts are cut, and how an error handler can keep
 * an error out of the crash reports. The fixture swaps the reporter's clock and sink for its own,
 * so time moves by changing now and reports land in events.
 */
#include "service/tracking/crash_reporter.h"
#include "service/tracking/error_hooks.h"

#include <gtest/gtest.h>

namespace {

struct Recorded {
  QString event;
  QString module;
  QVariantMap props;
};

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = zv::CrashReporter::instance();
    r.reset();
    r.setClock([this] { return now; });
    r.setSink([this](const QString& e, const QString& m, const QVariantMap& p) { events.push_back({e, m, p}); });
  }
  void TearDown() override {
    auto& r = zv::CrashReporter::instance();
    // The reporter is a shared instance and these callbacks capture the fixture, so they must be
    // removed before the fixture is destroyed.
    r.setSink(nullptr);
    r.setClock(nullptr);
    r.reset();
    zv::setAiEngineErrorHandler(nullptr);
  }
  qint64 now = 1'000'000;
  std::vector<Recorded> events;
};

TEST_F(CrashReporterTest, SameCrashWithinAMinuteIsRecordedOnce) {
  auto& r = zv::CrashReporter::instance();
  r.report("platform_error", "boom");
  now += 59'999;
  r.report("platform_error", "boom");
  ASSERT_EQ(events.size(), 1u);
  // Exactly 60,000 after the first report the crash counts again, which also shows that the
  // dropped repeat at 59,999 did not restart the minute.
  now += 1;
  r.report("platform_error", "boom");
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "app_crash");
  EXPECT_EQ(events[0].module, "app");
  EXPECT_EQ(events[0].props.value("crash_type").toString(), "platform_error");
}

TEST_F(CrashReporterTest, KeyIsFirst300CharactersButReportKeepsUpTo2000) {
  auto& r = zv::CrashReporter::instance();
  const QString head(300, QLatin1Char('a'));
  // The text is 300 + 4700 = 5000 characters long, so the stored 2000 proves the cut.
  r.report("platform_error", head + QString(4700, QLatin1Char('b')));
  r.report("platform_error", head + QStringLiteral("different tail"));
  ASSERT_EQ(events.size(), 1u) << "same first 300 characters is the same crash";
  EXPECT_EQ(events[0].props.value("stack_trace").toString().size(), 2000);
  // One character in front shifts the first 300, which makes this a different crash.
  r.report("platform_error", QStringLiteral("x") + head);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(CrashReporterTest, FrameworkErrorText) {
  // A missing context is written as "null" here, whereas the next case leaves out the lines for a
  // missing library and stack.
  EXPECT_EQ(zv::CrashReporter::formatFrameworkError("bad", "widgets", QString(), "#0 f"),
            "bad\nLibrary: widgets\nContext: null\n#0 f");
  EXPECT_EQ(zv::CrashReporter::formatFrameworkError("bad", QString(), "paint", QString()), "bad\nContext: paint");
}

TEST_F(CrashReporterTest, AiEngineErrorsAreHandledWithoutCrashReport) {
  QStringList seen;
  zv::setAiEngineErrorHandler([&](const QString& text, const QString&) {
    seen << text;
    return text.startsWith("[AI]");
  });
  EXPECT_TRUE(zv::handleUncaughtError("[AI] model", "stack"));
  EXPECT_TRUE(events.empty());
  // The handler returns false, so the error is reported with text and stack joined by a line
  // break.
  EXPECT_FALSE(zv::handleUncaughtError("plain failure", "stack"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].props.value("stack_trace").toString(), "plain failure\nstack");
  EXPECT_EQ(seen.size(), 2);
}

}  // namespace
