// A photographer's face-restoration day on the real program with the real
// engine library and the service's stand-in models (a detector that takes
// red squares for faces and a restoration network that gives its input
// back): "人脸超清" from the rail downloads its models, a folder of three
// 24-megapixel photos is imported through the menu, the first is previewed
// at half size and held against its source, and all are exported into
// "超清结果" where an earlier file of the same name stays. The photo
// without a face fails with a Chinese text naming it. Each step leaves a
// screenshot in screenshots/face_restoration.
#include "page/face_restoration/face_restoration_page.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "recorded_log_lines.h"
#include "restoration_day_steps.h"
#include "restoration_test_photos.h"

#include <optional>

namespace zv {
namespace {

using namespace e2e::walk_names;

class FaceRestorationDay : public e2e::RestorationDay {
 protected:
  FaceRestorationDay() : RestorationDay(QStringLiteral("face_restoration"), 8) {}
  void TearDown() override {
    failures_.reset();
    RestorationDay::TearDown();
  }
  // The export's per-photo failure lines.
  std::optional<testing_support::RecordedLogLines> failures_;
};

TEST_F(FaceRestorationDay, RestoresFacesFromTheRailOnRealSizePhotos) {
  const QString folder = work_.filePath(QStringLiteral("婚礼人像"));
  QDir().mkpath(folder);
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(2),
                                                 QDir(folder).filePath(QStringLiteral("DSC_0001.jpg")), 92));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(5),
                                                 QDir(folder).filePath(QStringLiteral("DSC_0002.jpg")), 92));
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(0),
                                                 QDir(folder).filePath(QStringLiteral("DSC_0003.jpg")), 92));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  // After the program's own hook, which would otherwise take this one as
  // the handler before it.
  failures_.emplace(QStringLiteral("处理图片失败: "));

  auto* page = openFromRailAndImport<FaceRestorationPage>(shell, folder);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitUnfrozen("preview", [&] { return !page->preview().isNull() && !page->previewLoading(); }, 180000));
  EXPECT_EQ(page->photos().size(), 3);
  EXPECT_EQ(page->preview().size(), QSize(3000, 2000));
  shot(QStringLiteral("04_preview"));
  QTest::mousePress(page->compareButton(), Qt::LeftButton);
  EXPECT_TRUE(page->showingSource());
  shot(QStringLiteral("05_holding_source"));
  QTest::mouseRelease(page->compareButton(), Qt::LeftButton);

  // The export into a folder that already holds a file of the first name.
  const QString out = work_.filePath(QStringLiteral("交付"));
  ASSERT_TRUE(e2e::writeEarlierResult(out + QStringLiteral("/超清结果"), QStringLiteral("DSC_0001.jpg")));
  e2e::answerNextFolderPicker(out);
  e2e::clickCentre(page->exportButton());
  ASSERT_TRUE(awaitCondition([&] { return page->status() != FaceRestorationPage::Status::idle; },
                             "export started after the folder picker", kStepMs));
  ASSERT_TRUE(awaitUnfrozen("export", [&] { return page->status() == FaceRestorationPage::Status::done; }, 600000));
  shot(QStringLiteral("06_exported"));
  expectResultsBesideEarlier(out + QStringLiteral("/超清结果"), QSize(6000, 4000), page,
                             QStringLiteral("完成超清完成：成功 2 张，失败 1 张"));
  // The photo without a face is named with the engine's Chinese reason.
  EXPECT_EQ(failures_->lines(), QStringList{QStringLiteral("处理图片失败: ") + QDir(folder).filePath("DSC_0003.jpg") +
                                          QStringLiteral(", 错误: 未检测到人脸")});
  EXPECT_EQ(page->exportButton()->text(), QStringLiteral("重新导出"));
}

}  // namespace
}  // namespace zv
