// Whether the sharing dialog warns that the customers' thumbnails will fail:
// a picture watermark with no picture, whether none was ever named or the
// named file is gone.
#include "controller/pick_photo/pp_watermark_picture_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "data/database.h"
#include "data/pick_photo/pp_project_repository.h"
#include "database/pp_db_fixture.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Adds nothing to the fixture; the name only groups the test below.
class PpWatermarkPictureCheck : public testing_support::PpDocumentsFixture {};

// Each case gets a project of its own, and the asynchronous project check is asked about it, so
// the stored settings and the folder lookup are tested together.
TEST_F(PpWatermarkPictureCheck, APictureWatermarkWithoutAPictureNamedOrFoundIsMissingAndNoOtherIs) {
  struct Case {
    const char* name;
    const char* set;  // the settings row's SET list; none: the project has no settings
    bool pictureOnDisk;
    bool missing;
  };
  const Case cases[] = {
      {"picture chosen before any upload", "wm_enabled = 1, wm_type = 1, wm_image_file = NULL", false, true},
      {"picture name emptied", "wm_enabled = 1, wm_type = 1, wm_image_file = ''", true, true},
      {"named picture gone", "wm_enabled = 1, wm_type = 1, wm_image_file = 'wm_custom.png'", false, true},
      {"named picture there", "wm_enabled = 1, wm_type = 1, wm_image_file = 'wm_custom.png'", true, false},
      {"text watermark", "wm_enabled = 1, wm_type = 0, wm_image_file = NULL", false, false},
      {"watermark off", "wm_enabled = 0, wm_type = 1, wm_image_file = NULL", false, false},
      {"no settings", nullptr, false, false},
  };
  AppDatabase& shared = AppDatabase::instance();
  // The project settings below are copied from the default pick preset, so that preset has to
  // exist before the loop.
  ASSERT_TRUE(awaitFuture(PpSettingsRepository().ensureDefaultPickPresetIfEmpty()));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new number per case (水印1, 水印2, …) gives each project its own name. The same name goes into
    // the watermark folder path below, so both must use this variable.
    const QString name = QStringLiteral("水印%1").arg(++n);
    const qint64 project = awaitResult(PpProjectRepository().createProject(name, home_.path(), std::nullopt));
    if (c.set) {
      ASSERT_TRUE(awaitFuture(PpSettingsRepository().createProjectSettingsFromDefaultPickPreset(project)));
      ASSERT_TRUE(awaitFuture(shared.runWrite([&c, project](SqliteConnection& db) {
        // A SET list cannot be bound as a parameter, so the constant text of the case is spliced
        // in; the project id is bound.
        db.execute(QStringLiteral("UPDATE pp_project_settings SET %1 WHERE project_id = ?").arg(QLatin1String(c.set)), {project});
      })));
    }
    const QString folder = AppPaths::getPpProjectWatermarkDir(project, name);
    if (c.pictureOnDisk) {
      ASSERT_TRUE(QDir().mkpath(folder));
      QFile png(QDir(folder).filePath(QStringLiteral("wm_custom.png")));
      ASSERT_TRUE(png.open(QIODevice::WriteOnly));
      // Four bytes, not a decodable image: the check is expected to accept a file that is there
      // without reading its contents.
      png.write("\x89PNG");
    }
    EXPECT_EQ(awaitResult(ppProjectWatermarkPictureMissing(project)), c.missing);
  }
}

}  // namespace
}  // namespace zv
