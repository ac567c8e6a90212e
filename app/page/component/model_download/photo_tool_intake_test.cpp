// The intake of the one-photo-list pages (人脸超清, 图像超分) over a folder
// of 100 files with ten of each bad kind, as a user who may not read what
// the superuser could: picked or walked, only the photos the decoders take
// join the list, and every one left out is named with its reason.
#include "page/component/model_download/photo_tool_intake.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "bad_photo_folder.h"
#include "future_wait.h"
#include "info_bar_texts.h"
#include "widget_probe.h"
#include "service/tools/tool_work_pool.h"
#include "user_rights_held.h"

namespace zv {
namespace {

using testing_support::BadPhotoFolder;

TEST(PhotoToolIntakeBadFolder, PickedAndWalkedOnlyTheReadablePhotosJoinAndTheRestAreNamed) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tmp.filePath(QStringLiteral("客片"))));
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  const bool binds = rights.binds();

  QWidget page;
  page.resize(1000, 700);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QStringList added, replaced;
  PhotoToolIntake::Hooks hooks;
  hooks.checkModels = [] { return QtFuture::makeReadyFuture(ModelCheckResult{true, {}}); };
  hooks.loadModels = [] { return QtFuture::makeReadyFuture(); };
  hooks.changed = [] {};
  hooks.addPhotos = [&](const QStringList& photos, bool) { added += photos; };
  hooks.replacePhotos = [&](const QStringList& photos) { replaced = photos; };
  auto* intake = new PhotoToolIntake(&page, hooks);
  intake->runModelCheck(false);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return intake->modelsReady(); }, "the models"));

  const auto toldAndListed = [&](const QStringList& skipped) {
    const QString told = QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join(QStringLiteral("、")) +
                         QStringLiteral(" 等");
    const QStringList shown = testing_support::shownInfoBarTexts(&page, InfoBarSeverity::warning);
    EXPECT_TRUE(shown.contains(told)) << shown.join('|').toStdString();
    bool listed = false;
    for (InfoBarEntry* bar : page.findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (!card || card->content() != told) continue;
      for (QAbstractButton* b : card->findChildren<QAbstractButton*>()) listed |= b->text() == QStringLiteral("查看详情");
      bar->dismiss();
    }
    EXPECT_TRUE(listed) << "the names past the fifth are in no list";
  };

  ASSERT_TRUE(testing_support::awaitFuture(intake->addPicked(folder.all(), false)));
  EXPECT_EQ(added, folder.taken(binds));
  toldAndListed(folder.skipped(binds));

  // A folder's walk never meets the deleted files.
  ASSERT_TRUE(testing_support::awaitFuture(intake->importFolder(tmp.filePath(QStringLiteral("客片"))), 30000));
  QStringList walked = replaced;
  walked.sort();
  EXPECT_EQ(walked, folder.taken(binds));
  QStringList skipped;
  for (const QString& s : folder.skipped(binds))
    if (!s.endsWith(QStringLiteral("（文件不存在）"))) skipped << s;
  toldAndListed(skipped);
}

}  // namespace
}  // namespace zv
