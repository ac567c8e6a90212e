// A burst with a text named .jpg, an empty file and a frame cut short among
// its whole frames, imported into 最佳合照 on the real program: the whole
// frames join, and the one notice counts the files it could not read in
// its title and lists each with why behind "查看详情". Pictures in
// screenshots/e2e_ogp/bad_files_*.
#include "info_bar_texts.h"
#include "ogp_day_walk_support.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPointer>

namespace zv {
namespace {

using namespace e2e::walk_names;

void shootOgpBad(QWidget* w, const QString& name) {
  QTest::qWait(800);  // the bar fades in
  testing_support::saveScreenshot(w, QStringLiteral("e2e_ogp/bad_files_") + name);
}

class OgpBadFilesDay : public e2e::OgpDayWalk {
 protected:
  OgpBadFilesDay() : OgpDayWalk(QStringLiteral("zv_ogp_bad_files_day")) {}
};

TEST_F(OgpBadFilesDay, AnImportListsTheFilesItCouldNotReadBehindItsDetails) {
  const QString folder = work_.filePath(QStringLiteral("合照"));
  e2e::OgpBurstFrame small{QSize(1500, 1000), 120, QPoint(200, 400), 150, QPoint(1000, 500), {}};
  ASSERT_TRUE(e2e::writeOgpBurst(folder, 4, small));
  // The fourth frame cut short; a note and an empty file named as frames.
  QFile frame(QDir(folder).filePath(QStringLiteral("DSC_0004.jpg")));
  ASSERT_TRUE(frame.open(QIODevice::ReadWrite));
  ASSERT_TRUE(frame.resize(frame.size() / 3));
  frame.close();
  QFile note(QDir(folder).filePath(QStringLiteral("备注.jpg")));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("客户要求：全部精修\n");
  note.close();
  QFile empty(QDir(folder).filePath(QStringLiteral("空.jpg")));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  ogp::OgpProjectPane* pane = openOgpPaneAfterLogin();
  ASSERT_NE(pane, nullptr);
  ogp::OgpProjectDetailPage* page = createOgpProject(pane, QStringLiteral("坏文件合照"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importOgpFolder(page, folder, 3));

  const QString title = QStringLiteral("成功导入3张照片，3张无法读取");
  InfoBarCard* card = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>())
          if (auto* c = qobject_cast<InfoBarCard*>(bar->card()); c && c->title() == title) card = c;
        return card != nullptr;
      },
      "the import's notice", kStepMs))
      << testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning).join('|').toStdString();
  EXPECT_FALSE(card->content().contains(QStringLiteral(".jpg"))) << "the names are in its list: " << card->content().toStdString();
  QPointer<QAbstractButton> details;
  for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("查看详情")) details = b;
  ASSERT_TRUE(details);
  shootOgpBad(top_, QStringLiteral("01_notice"));
  // It names failures, so it waits for the user.
  QTest::qWait(9000);
  ASSERT_TRUE(details) << "gone before it was read";
  clickCentre(details);
  auto* lines = testing_support::awaitChild<QListWidget>(top_, QStringLiteral("DetailsListLines"), kStepMs);
  ASSERT_NE(lines, nullptr);
  QStringList shown;
  for (int i = 0; i < lines->count(); ++i) shown << lines->item(i)->text();
  shown.sort();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("DSC_0004.jpg（图片已损坏或格式不受支持）"),
                                QStringLiteral("备注.jpg（不是可识别的图片）"), QStringLiteral("空.jpg（文件为空）")}));
  shootOgpBad(top_, QStringLiteral("02_details"));
}

}  // namespace
}  // namespace zv
