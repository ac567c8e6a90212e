// The tools' whole-run failures that the file system words, met for real:
// an output folder the user may not write to. What the user reads names
// what failed and why in Chinese, never the library's English.
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "data/jigsaw/template_presets.h"
#include "exif_jpeg.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "service/jigsaw/jigsaw_work_pool.h"
#include "service/tools/tool_work_pool.h"
#include "user_rights_held.h"

namespace zv {
namespace {

using testing_support::awaitFuture;

// Writes real JPEG bytes for the tool to load. The path is returned even if the file could not be
// opened, in which case the load has nothing to read.
QString splitPhoto(const QString& path) {
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(qRgb(90, 140, 200));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(testing_support::jpegWithOrientation(image, 1, 90));
  return path;
}

// What 图片分割 tells after writing its tiles into [folder].
QString splitExportTold(const QString& photo, const QString& folder) {
  ImageSplitDialogServices services;
  // Answers at once with the given folder, so no system picker opens.
  services.pickFolder = [folder](QWidget*) { return folder; };
  services.track = [](const QString&, const QString&, const TrackOptions&) {};
  ImageSplitToolDialog dialog(QSize(1400, 900), services);
  dialog.show();
  // An empty result means a step before the message did not complete; it matches no expected text,
  // so the case fails.
  if (!QTest::qWaitForWindowExposed(&dialog) || !awaitFuture(dialog.loadPath(photo)) || !awaitFuture(dialog.exportTiles()))
    return {};
  const QStringList told = testing_support::shownInfoBarTexts(&dialog, InfoBarSeverity::error);
  return told.isEmpty() ? QString() : told.last();
}

// What 拼图排版 tells after saving a grid of [photo] as [savePath].
QString jigsawSaveTold(const QString& photo, const QString& savePath) {
  jigsaw::JigsawToolDeps deps;
  QString told;
  // A later error replaces an earlier one. The bar joins title and content so that one comparison
  // covers both.
  deps.showError = [&](const QString& title, const QString& content) { told = title + QLatin1Char('|') + content; };
  deps.pickSavePath = [savePath](const QString&) { return QtFuture::makeReadyFuture(savePath); };
  jigsaw::JigsawToolController c(deps);
  c.addPhotos({photo, photo});
  c.changeJigsawType(2);
  // Chosen by id, so the test does not depend on the order of the presets.
  for (const auto& t : jigsaw::TemplatePresets::allTemplates())
    if (t.id == QLatin1String("grid_2_1")) c.selectTemplate(t);
  c.updateJigsawSize(800, 400);
  if (!awaitFuture(c.exportJigsaw(), 30000)) return {};
  return told;
}

TEST(ToolFailureWords, AFolderTheUserMayNotWriteIsNamedWithItsCauseInChinese) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString photo = splitPhoto(dir.filePath(QStringLiteral("IMG_0001.jpg")));
  const QString locked = dir.filePath(QStringLiteral("交付"));
  ASSERT_TRUE(QDir().mkpath(locked));
  // Read and enter for everyone, write for nobody: the folder can be listed, but no file can be
  // created in it.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool(), jigsaw::jigsawWorkPool()});
  // Mode bits do not stop a superuser. Without rights that bind, both exports would succeed and
  // the test would say nothing about the wording.
  if (!rights.binds()) GTEST_SKIP() << "a superuser who kept his rights may write anywhere";
  struct Case {
    const char* tool;
    std::function<QString()> run;
    QString told;
  };
  // The lambdas only run in the loop below, after the folder is locked. Both expected texts carry
  // the file's name and the cause.
  const Case cases[] = {
      {"图片分割", [&] { return splitExportTold(photo, locked); },
       QStringLiteral("导出失败: 无法写入 IMG_0001_split_001.jpg：没有权限")},
      {"拼图排版", [&] { return jigsawSaveTold(photo, QDir(locked).filePath(QStringLiteral("拼图.png"))); },
       QStringLiteral("拼图导出失败|无法保存拼图 拼图.png：没有权限")},
  };
  // Three Latin letters in a row count as English; shorter runs pass.
  static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const QString told = c.run();
    EXPECT_EQ(told, c.told) << told.toStdString();
    // A copy, because remove() edits in place. File names must go first, or "IMG" and "split"
    // would count as English: the first text shrinks to "导出失败: 无法写入 ：没有权限".
    QString words = told;
    EXPECT_FALSE(words.remove(QRegularExpression(QStringLiteral(R"(\S+\.(jpg|png))"))).contains(english));
    // A failed export must not leave a visible file behind either.
    EXPECT_TRUE(QDir(locked).isEmpty());
  }
  ::chmod(QFile::encodeName(locked).constData(), 0755);
}

}  // namespace
}  // namespace zv
