// The real engine with the generated stand-in models of the group-photo
// import.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "engine_call_waits.h"
#include "ogp_test_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"

namespace zv::testing_engine {

// Binds the engine once per process and loads the import's stand-in models.
inline void bindEngineWithImportStandIns() {
  static const bool done = [] {
    const QString dir =
        testing_support::importStandInModelsDir(QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/ogp_import_models"));
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : testing_support::kImportStandInModels) {
      await(loadModel(QString::fromLatin1(id), dir + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()));
    }
    return true;
  }();
  (void)done;
}

using testing_support::writeDng;
using testing_support::writeGroupPhoto;

// A group-photo project in its own folder on a fresh database, a folder for
// the photos, and the engine bound with the stand-in models.
class OgpImportProjectFixture : public ogp::testing::OgpDbFixture {
 protected:
  static void SetUpTestSuite() { bindEngineWithImportStandIns(); }
  void createProject(bool detectClosedEyes) {
    ASSERT_TRUE(photos_.isValid());
    project_ = createStoredProject(QStringLiteral("合影"), detectClosedEyes);
  }

  QTemporaryDir photos_;
  ogp::OgpProject project_;
};

}  // namespace zv::testing_engine
