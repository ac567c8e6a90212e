// The roster's system fonts: which families load, one request per family and
// weight step shared by waiting callers, failures asked again, and the
// family list asked once.
#include "service/fonts/gpr_system_font_loader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPromise>
#include <memory>

#include "future_wait.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// Waits on a copy because waitForFinished() is not const; copies share one state. The future must
// already be finished, or this would block the event loop that has to finish it. An empty text
// means success.
QString fontFailureText(const QFuture<void>& f) {
  try {
    QFuture<void>(f).waitForFinished();
  } catch (const StateError& e) {
    return e.message();
  }
  return {};
}

// Puts sources in the engine's place that record the requests and leave the font answers to the
// test, which so decides when a load ends.
class GprSystemFontLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GprSystemFontLoader::resetForTesting();
    GprSystemFontLoader::setSourcesForTesting(
        [this](const QString& family, quint32 weight) {
          asks_ << family + QLatin1Char(':') + QString::number(weight);
          auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
          promise->start();
          pending_.push_back(promise);
          return promise->future();
        },
        [this] {
          ++listAsks_;
          // Thrown by the call itself and not through a future, so listFamilies() has to turn it
          // into a failed one.
          if (listFails_) throw StateError(QStringLiteral("引擎未初始化"));
          return QtFuture::makeReadyFuture(QStringList{QStringLiteral("SimHei")});
        });
  }
  void TearDown() override {
    // The sources capture the fixture, so they must leave the process-wide state before it is
    // destroyed.
    GprSystemFontLoader::setSourcesForTesting({}, {});
    GprSystemFontLoader::resetForTesting();
  }
  // `i` counts requests in the order they were made; an empty optional answers that there is no
  // such font.
  void answer(std::size_t i, std::optional<QByteArray> bytes) {
    pending_[i]->addResult(bytes);
    pending_[i]->finish();
  }

  // Holds "family:weight" with the weight as passed to the source; pending_ has the matching
  // promise at the same index.
  QStringList asks_;
  std::vector<std::shared_ptr<QPromise<std::optional<QByteArray>>>> pending_;
  int listAsks_ = 0;
  bool listFails_ = false;
};

TEST_F(GprSystemFontLoaderTest, KeysAndFamiliesThatNeedNoLoad) {
  EXPECT_FALSE(GprSystemFontLoader::needsDynamicLoad(QStringLiteral("  ")));
  EXPECT_FALSE(GprSystemFontLoader::needsDynamicLoad(QStringLiteral(" MiSans ")));
  EXPECT_TRUE(GprSystemFontLoader::needsDynamicLoad(QStringLiteral("SimHei")));
  EXPECT_EQ(GprSystemFontLoader::cacheKey(QStringLiteral(" MiSans "), 450), QStringLiteral("MiSans:500"));
  // Both families come back finished at once, and the empty asks_ below shows that no source was
  // called.
  for (const QString& family : {QString(), QStringLiteral("MiSans")}) {
    const QFuture<void> done = GprSystemFontLoader::ensureLoaded(family, 500);
    EXPECT_TRUE(done.isFinished());
    EXPECT_TRUE(fontFailureText(done).isEmpty());
  }
  EXPECT_TRUE(asks_.isEmpty());
}

TEST_F(GprSystemFontLoaderTest, OneRequestPerWeightStepAndFailuresAreAskedAgain) {
  // A real font is needed, since the bytes go to QFontDatabase, which refuses data that is no
  // font.
  QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();

  // Both names trim to "DejaVu Sans" and both weights round to 500, so the second call joins the
  // first one's request.
  const QFuture<void> a = GprSystemFontLoader::ensureLoaded(QStringLiteral(" DejaVu Sans "), 480);
  const QFuture<void> b = GprSystemFontLoader::ensureLoaded(QStringLiteral("DejaVu Sans"), 520);
  EXPECT_EQ(asks_, QStringList{QStringLiteral("DejaVu Sans:480")}) << "the weight asked is the weight given";
  EXPECT_FALSE(a.isFinished());
  answer(0, bytes);
  ASSERT_TRUE(awaitFuture(a));
  ASSERT_TRUE(awaitFuture(b));
  EXPECT_TRUE(fontFailureText(a).isEmpty());
  EXPECT_TRUE(fontFailureText(b).isEmpty());
  // 549 also rounds to 500, so the answer is ready without a request.
  EXPECT_TRUE(GprSystemFontLoader::ensureLoaded(QStringLiteral("DejaVu Sans"), 549).isFinished());
  EXPECT_EQ(asks_.size(), 1) << "500 is loaded";

  // A missing value and an empty array must fail alike.
  for (std::optional<QByteArray> missing : {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
    const QFuture<void> failed = GprSystemFontLoader::ensureLoaded(QStringLiteral("无此字体"), 700);
    // The first failure is not remembered, so the second round makes a new request, again the last
    // in the list.
    answer(pending_.size() - 1, missing);
    ASSERT_TRUE(awaitFuture(failed));
    EXPECT_EQ(fontFailureText(failed), QStringLiteral("无法加载字体：无此字体"));
  }
  // mid(1) leaves out the DejaVu request.
  EXPECT_EQ(asks_.mid(1), (QStringList{QStringLiteral("无此字体:700"), QStringLiteral("无此字体:700")}));
}

TEST_F(GprSystemFontLoaderTest, FamilyListIsAskedOnceUnlessItFails) {
  listFails_ = true;
  QFuture<QStringList> failed = GprSystemFontLoader::listFamilies();
  ASSERT_TRUE(awaitFuture(failed));
  EXPECT_THROW(failed.result(), StateError);
  listFails_ = false;
  QFuture<QStringList> first = GprSystemFontLoader::listFamilies();
  ASSERT_TRUE(awaitFuture(first));
  EXPECT_EQ(first.result(), QStringList{QStringLiteral("SimHei")});
  QFuture<QStringList> second = GprSystemFontLoader::listFamilies();
  ASSERT_TRUE(awaitFuture(second));
  EXPECT_EQ(second.result(), QStringList{QStringLiteral("SimHei")});
  // One ask failed and one succeeded; the third call was answered from the kept list.
  EXPECT_EQ(listAsks_, 2);
}

}  // namespace
}  // namespace zv
