// A photographer's face-restoration day on the real program with the real
// engine library and the service's stand-in models (a detector that takes
// red squares for faces and a restoration network that gives its input
// back): "人脸超清" from the rail downloads its models, a folder of three
// 24-megapixel photos is imported through the menu, the first is previewed
// at half size and held against its source, and all are exported into
// "超清结果" where an earlier file of the same name stays. The photo
// without a face fails with a Chinese text naming it. Each step leaves a
// screenshot in screenshots/face_restoration.
#include "day_walk_support.h"
#include "info_bar_texts.h"
#include "event_loop_gap.h"
#include "photo_tool_walk_steps.h"
#include "freeze_bounds.h"
#include "recorded_log_lines.h"
#include "reveals_caught.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/face_restoration/face_restoration_strip.h"
#include "restoration_test_photos.h"

#include <QImageReader>

#include <iostream>
#include <optional>
#include <utility>

namespace zv {
namespace {

using namespace e2e::walk_names;

constexpr int kFaceRestorationEntry = 8;

void frShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("face_restoration/day_") + name);
}

class FaceRestorationDay : public e2e::RevealsCaught<e2e::DayWalk> {
 protected:
  FaceRestorationDay() : RevealsCaught(QStringLiteral("zv_face_restoration_day")) {}
  void TearDown() override {
    failures_.reset();
    RevealsCaught::TearDown();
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
  top_->resize(1500, 900);

  e2e::clickCentre(reinterpret_cast<QWidget*>(shell->railButton(kFaceRestorationEntry)));
  auto* page = awaitChild<FaceRestorationPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(e2e::importFolderFromAddTile(page, QStringLiteral("faceRestorationDownloadPrompt"),
                                           QStringLiteral("faceRestorationAddTile"), folder,
                                           [this](const QString& name) { frShot(top_, name); }));
  testing_support::processPendingEvents();
  const auto previewed = testing_support::measureEventLoopGap(
      [] {}, [&] { return !page->preview().isNull() && !page->previewLoading(); }, 180000);
  ASSERT_TRUE(previewed.finished) << "no preview";
  std::cout << "[e2e face restoration] preview: longest gap " << previewed.longestGapMs << " ms (own work at most "
            << previewed.busiestGapMs << " ms)" << std::endl;
  zv::testing_support::expectNoFreeze("face restoration day", "preview", previewed);
  EXPECT_EQ(page->photos().size(), 3);
  EXPECT_EQ(page->preview().size(), QSize(3000, 2000));
  frShot(top_, QStringLiteral("04_preview"));
  QTest::mousePress(page->compareButton(), Qt::LeftButton);
  EXPECT_TRUE(page->showingSource());
  frShot(top_, QStringLiteral("05_holding_source"));
  QTest::mouseRelease(page->compareButton(), Qt::LeftButton);

  // The export into a folder that already holds a file of the first name.
  const QString out = work_.filePath(QStringLiteral("交付"));
  ASSERT_TRUE(e2e::writeEarlierResult(out + QStringLiteral("/超清结果"), QStringLiteral("DSC_0001.jpg")));
  QFile earlier(out + QStringLiteral("/超清结果/DSC_0001.jpg"));
  e2e::answerNextFolderPicker(out);
  e2e::clickCentre(page->exportButton());
  ASSERT_TRUE(awaitCondition([&] { return page->status() != FaceRestorationPage::Status::idle; },
                             "export started after the folder picker", kStepMs));
  testing_support::processPendingEvents();
  const auto exported = testing_support::measureEventLoopGap(
      [] {}, [&] { return page->status() == FaceRestorationPage::Status::done; }, 600000);
  ASSERT_TRUE(exported.finished) << "export";
  std::cout << "[e2e face restoration] export: longest gap " << exported.longestGapMs << " ms (own work at most "
            << exported.busiestGapMs << " ms)" << std::endl;
  zv::testing_support::expectNoFreeze("face restoration day", "export", exported);
  frShot(top_, QStringLiteral("06_exported"));
  EXPECT_EQ(QDir(out + QStringLiteral("/超清结果")).entryList(QDir::Files),
            (QStringList{"DSC_0001.jpg", "DSC_0001_2.jpg", "DSC_0002.jpg"}));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
  EXPECT_EQ(QImageReader(out + QStringLiteral("/超清结果/DSC_0002.jpg")).size(), QSize(6000, 4000));
  EXPECT_EQ(testing_support::shownInfoBarTexts(page, InfoBarSeverity::warning),
            QStringList{QStringLiteral("完成超清完成：成功 2 张，失败 1 张")});
  // The photo without a face is named with the engine's Chinese reason.
  EXPECT_EQ(failures_->lines(), QStringList{QStringLiteral("处理图片失败: ") + QDir(folder).filePath("DSC_0003.jpg") +
                                          QStringLiteral(", 错误: 未检测到人脸")});
  EXPECT_EQ(page->exportButton()->text(), QStringLiteral("重新导出"));
}

}  // namespace
}  // namespace zv
