// A photographer's super-resolution day on the real program with the real
// engine library and the service's stand-in networks (enlargement by
// repeated pixels): "图像超分" from the rail downloads its models, a folder
// of two 24-megapixel photos and one cut short is imported through the
// menu, a first start into a folder whose "超分结果" is a file fails with a
// text naming it, and the photos are enlarged two times into "超分结果"
// where an earlier file of the same name stays. Each step leaves a
// screenshot in screenshots/super_resolution.
#include "page/super_resolution/super_resolution_grid.h"
#include "page/super_resolution/super_resolution_page.h"
#include "restoration_day_steps.h"
#include "restoration_test_photos.h"

#include <QPushButton>

#include <algorithm>
#include <iostream>

namespace zv {
namespace {

using namespace e2e::walk_names;

class SuperResolutionDay : public e2e::RestorationDay {
 protected:
  SuperResolutionDay() : RestorationDay(QStringLiteral("super_resolution"), 9) {}
};

TEST_F(SuperResolutionDay, EnlargesRealSizePhotosFromTheRail) {
  const QString folder = work_.filePath(QStringLiteral("风景"));
  QDir().mkpath(folder);
  for (const char* name : {"DSC_0001.jpg", "DSC_0002.jpg"}) {
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::restorationPortrait(0),
                                                   QDir(folder).filePath(QLatin1String(name)), 92));
  }
  // Cut short: its header reads, so the import takes it, and its
  // enlargement fails.
  const QString cut = QDir(folder).filePath(QStringLiteral("DSC_0003.jpg"));
  ASSERT_TRUE(QFile::copy(QDir(folder).filePath(QStringLiteral("DSC_0001.jpg")), cut));
  QFile broken(cut);
  ASSERT_TRUE(broken.resize(broken.size() / 3));
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);

  auto* page = openFromRailAndImport<SuperResolutionPage>(shell, folder);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->photos().size() == 3; }, "photos imported", kStepMs));
  ASSERT_TRUE(awaitCondition([&] { return page->grid()->cell(1) && page->grid()->cell(1)->pictureReady(); },
                             "cells decoded", kStepMs));
  shot(QStringLiteral("04_photos"));

  // "超分结果" already a file there: the start fails naming the folder.
  const QString blocked = work_.filePath(QStringLiteral("被占用"));
  QDir().mkpath(blocked);
  QFile taken(blocked + QStringLiteral("/超分结果"));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  e2e::answerNextFolderPicker(blocked);
  e2e::clickCentre(page->folderBox());
  ASSERT_TRUE(awaitCondition([&] { return page->outputFolder().has_value(); }, "folder chosen", kStepMs));
  e2e::clickCentre(page->startButton());
  const QString failure = QStringLiteral("错误超分失败: 无法创建文件夹 ") + blocked + QStringLiteral("/超分结果");
  ASSERT_TRUE(awaitCondition(
      [&] { return testing_support::shownInfoBarTexts(page, InfoBarSeverity::error).contains(failure); },
      "the folder's failure", kStepMs));
  EXPECT_EQ(page->status(), SuperResolutionPage::Status::idle);
  shot(QStringLiteral("05_folder_failed"));

  const QString out = work_.filePath(QStringLiteral("交付"));
  ASSERT_TRUE(e2e::writeEarlierResult(out + QStringLiteral("/超分结果"), QStringLiteral("DSC_0001.jpg")));
  e2e::answerNextFolderPicker(out);
  e2e::clickCentre(page->folderBox());
  ASSERT_TRUE(awaitCondition([&] { return page->outputFolder() == out + QStringLiteral("/超分结果"); },
                             "second folder", kStepMs));
  // Measured in two stretches, so that the screenshot between them (a paint
  // and a PNG write on the interface thread) is not counted as the page's.
  const auto started = testing_support::measureEventLoopGap(
      [&] { e2e::clickCentre(page->startButton()); },
      [&] {
        return page->progressText().startsWith(QStringLiteral("(1/3) · 超分中")) ||
               page->status() == SuperResolutionPage::Status::done;
      },
      600000);
  ASSERT_TRUE(started.finished) << "no progress";
  shot(QStringLiteral("06_running"));
  const auto enlarged = testing_support::measureEventLoopGap(
      [] {}, [&] { return page->status() == SuperResolutionPage::Status::done; }, 600000);
  ASSERT_TRUE(enlarged.finished) << "run";
  testing_support::WorstTurns run = started.worst;
  run.add(enlarged.worst);
  std::cout << "[e2e super resolution] run: longest gap " << run.longestMs << " ms (own work at most " << run.busiestMs
            << " ms)" << std::endl;
  zv::testing_support::expectNoFreeze("super resolution day", "run", run);
  shot(QStringLiteral("07_done"));
  expectResultsBesideEarlier(out + QStringLiteral("/超分结果"), QSize(12000, 8000), page,
                             QStringLiteral("完成超分完成：成功 2 张，失败 1 张"));
  e2e::clickCentre(page->resultButton());
  // The file manager starts from a worker.
  ASSERT_TRUE(testing_support::awaitCondition([&] { return revealed_.opened.size() == 1; }, "the folder opened", e2e::kStepMs));
  EXPECT_EQ(revealed_.opened.first().toLocalFile(), out + QStringLiteral("/超分结果"));
}

}  // namespace
}  // namespace zv
