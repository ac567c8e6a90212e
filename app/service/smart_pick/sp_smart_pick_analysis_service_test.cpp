#include "service/smart_pick/sp_smart_pick_analysis_service.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QtTest/QTest>

#include <memory>
#include <stdexcept>

#include "database/sp_db_fixture.h"
#include "sp_held_engine.h"

namespace zv {
namespace {

using testing_support::awaitResult;

using HeldEngine = testing_support::SpHeldEngine;

class SpAnalysis : public testing_support::SpDbFixture {
 protected:
  void SetUp() override {
    SpDbFixture::SetUp();
    service = std::make_unique<SpSmartPickAnalysisService>(*images, ports());
    project = addProject();
  }
  void TearDown() override {
    service.reset();
    SpDbFixture::TearDown();
  }
  SpSmartPickAnalysisService::Ports ports() { return engine.ports(); }
  QFuture<std::optional<QString>> start(SpSmartPickSettings settings = {}) {
    return service->runForProject([this] { return stop; },
                                  [this] {
                                    ++refreshes;
                                    QPromise<void> p;
                                    p.start();
                                    if (refreshFails) p.setException(std::make_exception_ptr(std::runtime_error("refresh failed")));
                                    p.finish();
                                    return p.future();
                                  },
                                  [this](int done, int total) { progress << QStringLiteral("%1/%2").arg(done).arg(total); },
                                  project, settings);
  }
  void addPhotos(int n) {
    for (int i = 1; i <= n; ++i) addImage(project, QStringLiteral("%1.jpg").arg(i));
  }
  bool waitStarted(int n) {
    return QTest::qWaitFor([&] { return engine.started.size() == n; }, 5000);
  }
  QVariantMap row(const QString& name) {
    return rows("SELECT * FROM sp_images WHERE path = ?", {QStringLiteral("/photos/") + name}).first();
  }

  HeldEngine engine;
  std::unique_ptr<SpSmartPickAnalysisService> service;
  qint64 project = 0;
  bool stop = false;
  bool refreshFails = false;
  int refreshes = 0;
  QStringList progress;
};

TEST_F(SpAnalysis, SevenPhotosRunThreeAtATimeAndDuplicatesGroupAtTheEnd) {
  addPhotos(7);
  QFuture<std::optional<QString>> run = start();
  ASSERT_TRUE(waitStarted(3));
  testing_support::processPendingEvents();
  EXPECT_EQ(engine.started, QStringList({"1.jpg", "2.jpg", "3.jpg"}));
  EXPECT_EQ(row("1.jpg").value("analysis_state").toInt(), 2);
  EXPECT_TRUE(progress.isEmpty());

  const quint64 same = 0x8000000000000F0FULL;
  engine.finish("2.jpg", {false, true, false, false, same});
  ASSERT_TRUE(waitStarted(4));
  EXPECT_EQ(engine.started.last(), "4.jpg");
  engine.finish("1.jpg", {false, false, false, false, same ^ 0x3F});  // 6 bits away, no issue: kept
  for (const char* name : {"3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.count(QStringLiteral("/photos/") + name) == 1; }, 5000));
    engine.finish(name, {true, false, false, false, 0});
  }
  EXPECT_EQ(awaitResult(run), std::nullopt);
  EXPECT_EQ(engine.maxInFlight, 3);
  EXPECT_EQ(progress, QStringList({"1/7", "2/7", "3/7", "4/7", "5/7", "6/7", "7/7"}));
  EXPECT_EQ(refreshes, 7 * 2 + 1);
  EXPECT_EQ(row("2.jpg").value("ai_blur").toInt(), 1);
  EXPECT_EQ(row("2.jpg").value("ai_duplicate").toInt(), 1);
  EXPECT_EQ(row("1.jpg").value("ai_duplicate").toInt(), 0);
  EXPECT_EQ(row("7.jpg").value("ai_closed_eye").toInt(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images WHERE analysis_state = 3").toInt(), 7);
}

TEST_F(SpAnalysis, AStopLetsPhotosInFlightEndAndStartsNoOtherNorGroups) {
  addPhotos(7);
  QFuture<std::optional<QString>> run = start();
  ASSERT_TRUE(waitStarted(3));
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) engine.finish(name, {false, false, false, false, 7});
  ASSERT_TRUE(waitStarted(6));
  stop = true;
  for (const char* name : {"4.jpg", "5.jpg", "6.jpg"}) engine.finish(name, {false, false, true, false, 7});
  EXPECT_EQ(awaitResult(run), std::nullopt);
  EXPECT_EQ(engine.started.size(), 6);
  EXPECT_EQ(row("6.jpg").value("ai_overexposure").toInt(), 1);
  EXPECT_EQ(row("6.jpg").value("analysis_state").toInt(), 3);
  EXPECT_EQ(row("7.jpg").value("analysis_state").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images WHERE ai_duplicate = 1").toInt(), 0);
  EXPECT_EQ(progress.last(), "6/7");
}

TEST_F(SpAnalysis, FailedPhotosAreStoredAsFailedAndLeftOutOfTheGrouping) {
  addImage(project, "missing.jpg", {{"ai_blur", 1}});
  addPhotos(3);
  QFuture<std::optional<QString>> run = start();
  ASSERT_TRUE(waitStarted(3));  // the missing file never reaches the engine
  engine.fail("1.jpg", QStringLiteral("无法解码图片"));
  engine.finish("2.jpg", {false, false, false, false, 42});
  engine.finish("3.jpg", {false, false, false, false, 42});
  EXPECT_EQ(awaitResult(run), std::nullopt);
  EXPECT_EQ(progress.last(), "4/4");
  for (const char* name : {"missing.jpg", "1.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(row(name).value("analysis_state").toInt(), static_cast<int>(SpImageAnalysisState::failed));
    EXPECT_EQ(row(name).value("ai_blur").toInt(), 0);
    EXPECT_EQ(row(name).value("ai_duplicate").toInt(), 0);
  }
  EXPECT_EQ(row("2.jpg").value("ai_duplicate").toInt(), 0);
  EXPECT_EQ(row("3.jpg").value("ai_duplicate").toInt(), 1);
}

TEST_F(SpAnalysis, DuplicatesOffOrAnEmptyProjectWriteNoDuplicateMark) {
  QFuture<std::optional<QString>> empty = start();
  EXPECT_EQ(awaitResult(empty), std::nullopt);
  EXPECT_EQ(refreshes, 0);

  addPhotos(2);
  SpSmartPickSettings off;
  off.duplicateEnabled = false;
  QFuture<std::optional<QString>> run = start(off);
  ASSERT_TRUE(waitStarted(2));
  EXPECT_FALSE(engine.lastParams.duplicateEnabled);
  engine.finish("1.jpg", {false, false, false, false, 5});
  engine.finish("2.jpg", {false, false, false, false, 5});
  EXPECT_EQ(awaitResult(run), std::nullopt);
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images WHERE ai_duplicate = 1").toInt(), 0);
  EXPECT_EQ(refreshes, 4);
}

TEST_F(SpAnalysis, NotReadyEnginesAndAFailingRefreshEndTheRun) {
  addPhotos(1);
  engine.modelsReady = false;
  EXPECT_EQ(awaitResult(start()), QStringLiteral("人脸与闭眼所需模型未完成初始化，请先在启动流程中加载模型"));
  engine.modelsReady = true;
  engine.eyeLoadError = QStringLiteral("模型文件缺失");
  EXPECT_EQ(awaitResult(start()), QStringLiteral("闭眼模型加载失败：模型文件缺失"));
  EXPECT_TRUE(engine.started.isEmpty());
  EXPECT_EQ(row("1.jpg").value("analysis_state").toInt(), 0);

  engine.eyeLoadError.reset();
  refreshFails = true;
  QFuture<std::optional<QString>> run = start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.isFinished(); }, 5000));
  EXPECT_THROW(run.waitForFinished(), std::exception);
  EXPECT_TRUE(engine.started.isEmpty());
}

TEST(SpAnalysisParams, SettingsMapToTheWireRecord) {
  SpSmartPickSettings s;
  s.closedEyeSensitivity = SpSensitivity::strong;
  s.blurSensitivity = SpSensitivity::weak;
  s.overexposureSensitivity = SpSensitivity::strong;
  s.closedEyeGroupPeopleThreshold = 12;
  s.blurSkipIfAnyFaceClear = true;
  SpSmartPickAnalysisParams p = SpSmartPickAnalysisService::paramsFromSettings(s);
  EXPECT_FLOAT_EQ(p.closedEyeThreshold, 0.7f);
  EXPECT_EQ(p.blurSensitivity, 0);
  EXPECT_EQ(p.overexposureSensitivity, 2);
  EXPECT_EQ(p.underexposureSensitivity, 1);
  EXPECT_EQ(p.closedEyeGroupPeopleThreshold, 12);
  EXPECT_TRUE(p.blurSkipIfAnyFaceClear);
  EXPECT_FLOAT_EQ(p.clearFaceScoreThreshold, 0.8f);
  s.closedEyeSensitivity = SpSensitivity::weak;
  EXPECT_FLOAT_EQ(SpSmartPickAnalysisService::paramsFromSettings(s).closedEyeThreshold, 0.9f);
  s.closedEyeSensitivity = SpSensitivity::standard;
  EXPECT_FLOAT_EQ(SpSmartPickAnalysisService::paramsFromSettings(s).closedEyeThreshold, 0.8f);
}

}  // namespace
}  // namespace zv
