// Naming by photo text as the running program does it: the models come
// from the online service stand-in (the real text-recognition ones), the
// engine is the real library, and a person whose photos hold a name card
// "张伟" gets that name.
#include "controller/face_cluster/fc_engine_adapter.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/face_cluster/fc_word_lists.h"
#include "service/api/system_config_service.h"
#include "service/model/model_init_manager.h"
#include "service/model/model_paths.h"
#include "service/model/native_model_engine.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "utils/app_documents_path.h"

#include "database/fc_db_fixture.h"
#include "future_wait.h"
#include "online_service/online_service_stand_in.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace zv::fc {
namespace {

using testing_support::awaitFuture;

// Runs the naming by photo text end to end. The suite binds the engine library once, and set-up
// then points the model host and folders at a local service and temporary directories. The test
// loads the models through a manager, hands that manager and the engine to a detail controller,
// and checks the name stored in the database. Host, folders and loaded models are process-wide
// state, so tear-down resets them for the tests that follow.
class FcOcrNamingOnStandInModels : public testing::FcDbFixture {
 protected:
  // The library stays bound for the whole process, so an earlier suite may have done this already.
  // The check keeps it from being bound twice.
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) {
      ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
    }
  }
  void SetUp() override {
    FcDbFixture::SetUp();
    // The key file stands for the whole package. GTEST_SKIP returns from set-up, and the test body
    // is then not run.
    if (!QFileInfo::exists(standin::defaultOcrModelsDir() + QStringLiteral("/assets/ppocr_keys_v1.txt"))) {
      GTEST_SKIP() << "the text-recognition model package was not downloaded by the set-up (offline?)";
    }
    QDir().mkpath(tempPath(QStringLiteral("data")));
    QDir().mkpath(tempPath(QStringLiteral("program")));
    registerAppDocumentsRoot(tempPath(QStringLiteral("data")));
    ModelPaths::setProgramDirForTesting(tempPath(QStringLiteral("program")));
    saved_host_ = MyStrings::dnHost();
    ASSERT_TRUE(service_.start(0));
    QString error;
    ASSERT_TRUE(service_.serveModelFiles(standin::defaultModelCacheDir(), &error)) << error.toStdString();
    // Without the real recognition models the text on the card could not be read, so set-up stops
    // here and not later at the name check.
    ASSERT_TRUE(service_.servesRealOcr());
    MyStrings::setDnHost(service_.baseUrl());
    ASSERT_TRUE(awaitFuture(configureOnnxAcceleration(false)));
  }
  void TearDown() override {
    MyStrings::setDnHost(saved_host_);
    ModelPaths::setProgramDirForTesting(std::nullopt);
    resetAppDocumentsPathCache();
    (void)awaitFuture(clearBasicModels(), 60000);
    FcDbFixture::TearDown();
  }

  // A card with the name in dark type on light paper.
  QString nameCard(const QString& file) {
    QImage card(900, 260, QImage::Format_RGB888);
    card.fill(QColor(246, 244, 236));
    QPainter p(&card);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(QColor(25, 25, 30));
    // The y value is the baseline, not the top: 64-pixel glyphs drawn at 160 sit well inside the
    // 260-pixel card.
    p.drawText(120, 160, QStringLiteral("张伟"));
    // Painting has to end before the image is saved and goes out of scope.
    p.end();
    const QString path = tempPath(file);
    EXPECT_TRUE(card.save(path));
    return path;
  }

  standin::OnlineServiceStandIn service_;
  QString saved_host_;
};

TEST_F(FcOcrNamingOnStandInModels, APersonWhosePhotosHoldANameCardIsNamedFromIt) {
  ModelInitHooks hooks;
  hooks.track = [](const QString&, const QString&, const TrackOptions&) {};
  hooks.flushInferReports = [](bool) {};
  hooks.gpuPreferredForLoad = [] { return false; };
  hooks.persistAutoCpuFallbackIfUnset = [] {};
  hooks.downloader = ModelDownloader({5000, 5000});
  ModelInitManager manager(NativeModelEngine::instance(), hooks);
  const QFuture<void> prepared = manager.prepareAll({}, {}, {});
  ASSERT_TRUE(awaitFuture(prepared, 300000));
  ASSERT_TRUE(manager.modelsReady());

  const qint64 project = addProject(QStringLiteral("毕业照"), tempPath(QStringLiteral("project")));
  const qint64 person = addCluster(project, QString(), false, 2);
  for (const char* name : {"card1.png", "card2.png"}) {
    addFace(addImage(project, nameCard(QString::fromLatin1(name))), person);
  }

  FcEngineAdapter engine;
  FcDetailServices services;
  services.database = &db();
  services.engine = &engine;
  // The controller keeps callbacks that refer to the manager, which works because the manager is
  // declared first and so destroyed last.
  services.enginesInitialized = [&manager] { return manager.modelsReady(); };
  services.ensurePack = [&manager](const QString& pack) { return manager.ensurePack(pack); };
  // The run gives the pack back without waiting; the test waits, so the
  // manager outlives the release.
  QFuture<void> released;
  // The assignment keeps a copy of the future for the test and passes the same one on to the
  // controller.
  services.releasePack = [&manager, &released](const QString& pack) { return released = manager.releasePack(pack); };
  services.surnameListText = chineseSurnameListText;
  services.englishNameListText = englishNameListText;
  services.track = [](const QString&, const QVariantMap&) {};
  services.dialogSettleMs = 0;
  services.initialLoadDelayMs = 0;
  FcProjectDetailController controller(Project{project, QStringLiteral("毕业照")}, services);
  ASSERT_TRUE(awaitFuture(controller.initData()));
  QList<FcNotice> notices;
  // Connected after the initial load, so the list holds just what the naming run reports.
  QObject::connect(&controller, &FcProjectDetailController::notice, [&](const FcNotice& n) { notices << n; });

  ASSERT_TRUE(awaitFuture(controller.startOcrAutoNaming(false), 300000));
  // This must stop the test when the list is empty, as back() needs at least one element.
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices.back().content, QStringLiteral("OCR 命名完成")) << notices.back().content.toStdString();
  // Read from the database and not from the controller, which proves that the name was stored.
  EXPECT_EQ(value(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ?"), {person}).toString(),
            QStringLiteral("张伟"));
  ASSERT_TRUE(awaitFuture(released, 60000)) << "the pack is given back after the run";
  EXPECT_FALSE(manager.isPackLoaded(QStringLiteral("ocr")));
}

}  // namespace
}  // namespace zv::fc
