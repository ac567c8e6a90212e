// The first retouch through the landed retouch service into the real engine
// library (with the small test generator model), the copies read back by
// ImageMagick.
#include "controller/pick_photo/pick_photo_controller.h"

#include <gtest/gtest.h>

#include "data/portrait_retouch/pr_preset_repository.h"
#include "engine_call_waits.h"
#include "model/model_test_env.h"
#include "pick/pick_controller_fixture.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::writePickJpeg;

// Binds the engine library and loads the generator model once for the whole suite, as neither
// depends on a single test's project. The models are cleared again when the suite ends.
class PickRetouchEngine : public testing_support::PickControllerFixture {
 protected:
  static void SetUpTestSuite() {
    // The library may already be bound in this process, so it is bound only when needed.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    await(loadModel(QStringLiteral("portrait_generator"), model_testing::onnxModelsDir() + "/double.onnx", QString()));
  }
  static void TearDownTestSuite() { await(clearBasicModels()); }
};

// One photo is landscape and the other portrait, so the sizes read back show that each copy came
// from its own source. Had one overwritten the other, the same size would appear twice.
TEST_F(PickRetouchEngine, SameNamedPhotosInTwoSubfoldersGetTwoRetouchedFiles) {
  writePickJpeg(photoPath("morning/DSC_0001.jpg"), 640, 480, 1);
  writePickJpeg(photoPath("evening/DSC_0001.jpg"), 480, 640, 2);
  const qint64 presetId =
      awaitResult(PrPresetRepository(db()).savePreset(QStringLiteral("通透"), PrAdjustState().copyWith(PrAdjustEdit().exposure(0.3))));
  const PpProject project = makeProject({{"preset_id", presetId}});

  // The landed service on the engine (no model pack to wait for in a test).
  PortraitRetouchingService service(nullptr);
  // The fixture's services are taken over except for two: the retouch goes to the real service,
  // and the dimension reader is emptied so that sizes come from the engine.
  controller = std::make_unique<PickPhotoController>(std::nullopt, project, [&] {
    PickPhotoServices s = services();
    s.imageDimensions = {};
    s.retouch = [&service](const QString& in, const QString& out, const PrAdjustState& state) {
      return service.retouchFromAdjustState(in, out, state);
    };
    return s;
  }());
  controller->onInit();
  // The pass walks the loaded photos, so the load is awaited first. The retouch gets the longer
  // limit because it runs the model.
  ASSERT_TRUE(awaitFuture(controller->initialLoad(), 60000));
  ASSERT_TRUE(awaitFuture(controller->retouchPass(), 120000));
  ASSERT_EQ(controller->photoList().size(), 2);
  EXPECT_EQ(controller->retouchedCount(), 2);
  QStringList copies;
  for (const LocalPhotoPtr& p : controller->photoList()) {
    ASSERT_TRUE(p->retouchedPath.has_value()) << p->path.toStdString();
    copies << *p->retouchedPath;
  }
  EXPECT_NE(copies[0], copies[1]);
  int code = -1;
  // The format carries its own line break, because identify adds none between files.
  const QString sizes = testing_support::toolOutput("identify", {"-format", "%m %w %h\n", copies[0], copies[1]}, &code);
  EXPECT_EQ(code, 0);
  QStringList lines = sizes.split('\n');
  // Sorted because the test doesn't fix which of the two same-named photos comes first.
  lines.sort();
  EXPECT_EQ(lines, (QStringList{"JPEG 480 640", "JPEG 640 480"}));
  // Measured through the engine too.
  EXPECT_EQ(value("SELECT group_concat(width || 'x' || height) FROM (SELECT * FROM pp_images ORDER BY width)").toString(),
            QStringLiteral("480x640,640x480"));
}

}  // namespace
}  // namespace zv
