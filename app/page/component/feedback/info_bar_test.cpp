#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <memory>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "controller/app_controller/app_controller.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_page.h"
#include "page/component/window/window_manager.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/view_util.h"
#include "info_bar_texts.h"
#include "widget_probe.h"

namespace zv {

TEST(InfoBarText, SplitsTitleAndPicksDuration) {
  struct Case {
    std::optional<QString> content, title;
    std::optional<int> seconds;
    QString wantTitle, wantContent;
    int wantMs;
  };
  const Case cases[] = {
      {QStringLiteral("导出失败\n磁盘已满"), std::nullopt, std::nullopt, "导出失败", "磁盘已满", 5000},
      {QStringLiteral("已保存"), std::nullopt, std::nullopt, "", "已保存", 2000},
      {QStringLiteral("\n只有正文"), std::nullopt, std::nullopt, "", "只有正文", 5000},
      {QStringLiteral("只有标题\n"), std::nullopt, std::nullopt, "只有标题", "", 5000},
      {QStringLiteral("a\nb\nc"), QStringLiteral(""), std::nullopt, "a", "b\nc", 5000},
      {QStringLiteral("第一行\n第二行"), QStringLiteral("提示"), std::nullopt, "提示", "第一行\n第二行", 5000},
      {QStringLiteral("x"), QStringLiteral("提示"), 0, "提示", "x", 0},
      {std::nullopt, std::nullopt, 7, "", "", 7000},
      {QStringLiteral("拼版导出完成"), std::nullopt, -1, "", "拼版导出完成", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.value_or("<none>").toStdString());
    const InfoBarText t = resolveInfoBarText(c.content, c.title, c.seconds);
    EXPECT_EQ(t.title, c.wantTitle);
    EXPECT_EQ(t.content, c.wantContent);
    EXPECT_EQ(t.durationMs, c.wantMs);
  }
}

class InfoBarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    WindowManager::instance().bind(&window);
  }
  QWidget window;
  std::unique_ptr<AppController> shell = std::make_unique<AppController>(AppControllerServices{});
};

TEST_F(InfoBarFixture, ShowsOverMainWindowAt85PercentAndRemovesItself) {
  QPointer<InfoBarEntry> bar = ViewUtil::showInfoBar({.content = QStringLiteral("已复制"), .seconds = 0});
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->parentWidget(), &window);
  EXPECT_EQ(bar->alignment(), QPointF(0, 0.7));
  auto* card = qobject_cast<InfoBarCard*>(bar->card());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->severity(), InfoBarSeverity::error);
  EXPECT_EQ(card->content(), QStringLiteral("已复制"));
  EXPECT_TRUE(bar->isHiddenState());
  const QRect g = bar->geometry();
  EXPECT_NEAR(g.center().x(), 400, 2);
  EXPECT_GT(g.center().y(), 400);  // lower part of the window
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 5000));
}

TEST_F(InfoBarFixture, GoneContextShowsNothingAndDoesNotFallBack) {
  auto* page = new QWidget(&window);
  QPointer<QWidget> context(page);
  delete page;
  EXPECT_EQ(ViewUtil::showInfoBar({.content = QStringLiteral("x"), .context = context}), nullptr);
  QWidget closed;  // a window that is not on screen
  EXPECT_EQ(ViewUtil::showInfoBar({.content = QStringLiteral("x"), .context = QPointer<QWidget>(&closed)}), nullptr);
  shell.reset();
  EXPECT_EQ(ViewUtil::showInfoBar({.content = QStringLiteral("x")}), nullptr);
}

TEST_F(InfoBarFixture, TwoBarsCloseOnTheirOwnAndCloseRunsOnce) {
  QPointer<InfoBarEntry> a = ViewUtil::showInfoBar({.content = QStringLiteral("一"), .seconds = 60});
  QPointer<InfoBarEntry> b = ViewUtil::showInfoBar({.content = QStringLiteral("二"), .seconds = 60});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.data(), b.data());
  QSignalSpy removed(a.data(), &InfoBarEntry::removed);
  // Close during the fade-in, then again (the button racing the timer).
  a->close();
  a->close();
  EXPECT_TRUE(a->isClosing());
  EXPECT_TRUE(QTest::qWaitFor([&] { return a.isNull(); }, 3000));
  EXPECT_EQ(removed.count(), 1);
  EXPECT_FALSE(b.isNull());
  // The card's close button closes the second one.
  auto* card = qobject_cast<InfoBarCard*>(b->card());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !b->isHiddenState(); }, 2000));
  card->closeButton()->click();
  EXPECT_TRUE(b->isClosing());
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.isNull(); }, 3000));
}

// An export's outcome and the folder that could not be opened after it
// come at once: both stay readable, the newer above the older, and the
// newer takes the older's place once that one has gone.
TEST_F(InfoBarFixture, BarsShownTogetherStandApartAndCloseUpWhenOneGoes) {
  const auto cardRect = [](InfoBarEntry* bar) { return QRect(bar->card()->mapTo(bar->window(), QPoint(0, 0)), bar->card()->size()); };
  QPointer<InfoBarEntry> done = ViewUtil::showInfoBar(
      {.content = QStringLiteral("已完成：成功 2 张，失败 1 张\n失败的照片：p2a.jpg（无法读取图像：文件不存在）"),
       .title = QStringLiteral("完成"), .severity = InfoBarSeverity::warning, .seconds = -1});
  QPointer<InfoBarEntry> folder = ViewUtil::showInfoBar(
      {.content = QStringLiteral("系统中没有可用的文件管理器，无法打开 /tmp/交付/初修结果"),
       .title = QStringLiteral("无法打开文件夹"), .severity = InfoBarSeverity::warning});
  ASSERT_TRUE(done && folder);
  EXPECT_EQ(done->durationMs(), -1);
  const QRect older = cardRect(done), newer = cardRect(folder);
  EXPECT_FALSE(older.intersects(newer)) << "the two notices overlap";
  EXPECT_LT(newer.bottom(), older.top());
  EXPECT_TRUE(window.rect().contains(older) && window.rect().contains(newer));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !done->isHiddenState() && !folder->isHiddenState(); }, 3000));
  QTest::qWait(400);  // faded in
  testing_support::saveScreenshot(&window, QStringLiteral("feedback/info_bars_stacked"));
  const QRect home = done->geometry();
  done->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.isNull(); }, 3000));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->geometry().bottom(), home.bottom());
}

TEST_F(InfoBarFixture, GivenSeverityAndSplitTitleReachTheCard) {
  InfoBarEntry* bar = ViewUtil::showInfoBar(
      {.content = QStringLiteral("保存失败\n请检查磁盘"), .severity = InfoBarSeverity::warning,
       .context = QPointer<QWidget>(&window)});
  ASSERT_TRUE(bar);
  auto* card = qobject_cast<InfoBarCard*>(bar->card());
  EXPECT_EQ(card->title(), QStringLiteral("保存失败"));
  EXPECT_EQ(card->content(), QStringLiteral("请检查磁盘"));
  EXPECT_EQ(card->severity(), InfoBarSeverity::warning);
  EXPECT_EQ(bar->durationMs(), 5000);
}

// A failure's title names the files and folder: however long, the bar
// shows it whole, wrapped inside the card and the window.
TEST_F(InfoBarFixture, ALongTitleWrapsAndIsDrawnWhole) {
  const QString title = QStringLiteral(
      "导出失败: 无法复制文件 /home/photographer/Pictures/2026-12-28 婚礼/DSC_0001.jpg 到 "
      "/media/photographer/只读的移动硬盘/交付给客户的选片/DSC_0001.jpg：没有权限写入该位置");
  for (const QString& content : {QString(), QStringLiteral("请换一个文件夹")}) {
    QPointer<InfoBarEntry> bar = ViewUtil::showInfoBar(
        {.content = content, .title = title, .seconds = 60, .context = QPointer<QWidget>(&window)});
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isHiddenState(); }, 2000));
    EXPECT_TRUE(testing_support::infoBarTextsCutShort(bar).isEmpty())
        << testing_support::infoBarTextsCutShort(bar).join('|').toStdString();
    // Drawn: the title's last line has its white text.
    QLabel* shown = nullptr;
    for (QLabel* l : bar->card()->findChildren<QLabel*>()) {
      if (l->text() == title) shown = l;
    }
    ASSERT_NE(shown, nullptr);
    const int lineHeight = QFontMetrics(shown->font()).height();
    EXPECT_GE(shown->height(), 2 * lineHeight) << "a title this long takes more than one line at 640 px";
    const QImage seen = bar->card()->grab().toImage();
    const qreal dpr = seen.devicePixelRatio();
    int white = 0;
    for (int y = shown->geometry().bottom() - lineHeight; y <= shown->geometry().bottom(); ++y) {
      for (int x = shown->geometry().left(); x <= shown->geometry().right(); ++x) {
        if (qGray(seen.pixel(QPoint(x, y) * dpr)) > 200) ++white;
      }
    }
    EXPECT_GT(white, 30);
    bar->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 3000));
  }
}

// Names behind an outcome wait behind "查看详情": the button opens them in
// a list and takes the bar away; a bar without names has no button.
TEST_F(InfoBarFixture, DetailsOpenFromTheBarsButtonAsAList) {
  QPointer<InfoBarEntry> plain = ViewUtil::showInfoBar({.content = QStringLiteral("已保存"), .seconds = 0});
  ASSERT_TRUE(plain);
  EXPECT_EQ(qobject_cast<InfoBarCard*>(plain->card())->actionButton(), nullptr);

  InfoBarOptions options;
  options.title = QStringLiteral("成功导入2张照片，2张无法读取");
  options.content = QStringLiteral("文件损坏或不是照片，已跳过");
  options.severity = InfoBarSeverity::warning;
  options.details = {QStringLiteral("cut.jpg（图片已损坏或格式不受支持）"), QStringLiteral("notes.jpg（不是可识别的图片）"),
                     QStringLiteral("zero.jpg（文件为空）"), QStringLiteral("gone.jpg（文件不存在）"),
                     QStringLiteral("locked.jpg（没有权限）")};
  QPointer<InfoBarEntry> bar = ViewUtil::showInfoBar(options);
  ASSERT_TRUE(bar);
  EXPECT_GE(bar->durationMs(), 8000);
  auto* card = qobject_cast<InfoBarCard*>(bar->card());
  ASSERT_TRUE(card && card->actionButton());
  EXPECT_EQ(card->actionButton()->text(), QStringLiteral("查看详情"));
  EXPECT_FALSE(card->content().contains(QStringLiteral("cut.jpg")));

  QTest::mouseClick(card->actionButton(), Qt::LeftButton);
  QListWidget* list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (list = window.findChild<QListWidget*>("DetailsListLines")) != nullptr; },
                              2000));
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  EXPECT_EQ(shown, options.details);
  // Five names show whole, without a scroll bar.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
  EXPECT_GE(list->viewport()->height(), list->visualItemRect(list->item(4)).bottom());
  const QWidget* dialog = window.findChild<QWidget*>("DetailsListDialog");
  ASSERT_TRUE(dialog);
  QStringList labels;
  for (const QLabel* l : dialog->findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{*options.title, *options.content}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }, 3000)) << "the bar gives way to the list";

  QTest::mouseClick(window.findChild<QPushButton*>("DetailsListOk"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget*>("DetailsListDialog") == nullptr; }, 3000));
}

// An outcome's bar stays readable when the flow opens a dialog right after
// it (the scene editor after a split).
TEST_F(InfoBarFixture, ABarStaysAboveADialogOpenedAfterIt) {
  QPointer<InfoBarEntry> bar = ViewUtil::showInfoBar({.content = QStringLiteral("场景拆分已保存"), .seconds = 5});
  ASSERT_TRUE(bar);
  auto* dialog = new QWidget(&window);
  dialog->setGeometry(window.rect());
  dialog->show();
  dialog->raise();
  ASSERT_LT(window.children().indexOf(bar.data()), window.children().indexOf(dialog)) << "the dialog is raised first";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.children().indexOf(bar.data()) > window.children().indexOf(dialog); }, 2000));
  const QPoint centre = bar->geometry().center();
  EXPECT_EQ(window.childAt(centre)->window(), &window);
  EXPECT_TRUE(bar->isAncestorOf(window.childAt(centre)) || window.childAt(centre) == bar.data());
  // A newer bar still goes over the older one.
  QPointer<InfoBarEntry> newer = ViewUtil::showInfoBar({.content = QStringLiteral("已完成"), .seconds = 5});
  ASSERT_TRUE(newer);
  QCoreApplication::processEvents();  // the deferred raises run
  EXPECT_GT(window.children().indexOf(newer.data()), window.children().indexOf(bar.data()));
  delete dialog;
}

// A bar tells about the page that raised it: leaving that page, by its end,
// another project's page or another pane of the rail, takes the bar away at
// once, also while it still fades in, and coming back shows no bar again.
namespace {

QWidget* openPageRoute(QWidget* over) {
  QWidget* content = nullptr;
  (void)showProjectPageRoute(over, [&content](DialogRoute* route) { return content = new QWidget(route); });
  return content;
}

InfoBarEntry* stayingBarOn(QWidget* page, const QString& title) {
  return ViewUtil::showInfoBar({.content = QStringLiteral("成功导出 1 张拼版，跳过 2 张"),
                                .title = title,
                                .severity = InfoBarSeverity::success,
                                .seconds = -1,
                                .context = QPointer<QWidget>(page)});
}

bool barsOver(QWidget* window) {
  const QList<InfoBarEntry*> bars = window->findChildren<InfoBarEntry*>();
  return std::any_of(bars.begin(), bars.end(), [](InfoBarEntry* b) { return b->isVisible() && !b->isRemoved(); });
}

}  // namespace

TEST_F(InfoBarFixture, ABarGoesWithTheProjectPageThatRaisedIt) {
  struct Case {
    const char* name;
    int waitMs;  // before the page is left; 0: while the bar fades in
    bool byNextPage;  // another page opened over it, else the page closed
  };
  const Case cases[] = {{"closed while fading in", 0, false},
                        {"closed once shown", 600, false},
                        {"another project opened over it", 600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* page = openPageRoute(&window);
    QPointer<DialogRoute> route = DialogRoute::of(page);
    ASSERT_TRUE(route);
    EXPECT_EQ(infoBarPageOf(page), route.data());
    QPointer<InfoBarEntry> bar = stayingBarOn(page, QStringLiteral("拼版导出完成"));
    ASSERT_TRUE(bar);
    if (c.waitMs > 0) {
      QTest::qWait(c.waitMs);
      ASSERT_TRUE(bar && bar->isVisible() && !bar->isHiddenState());
    }
    QWidget* next = nullptr;
    if (c.byNextPage) {
      next = openPageRoute(&window);
    } else {
      route->pop();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar || bar->isRemoved(); }, 1000));
    EXPECT_TRUE(!bar || !bar->isVisible()) << "the bar still stood over the next screen";
    QTest::qWait(400);  // its fade-in timer, had it survived
    EXPECT_FALSE(barsOver(&window));
    if (next) {
      DialogRoute::of(next)->pop();
      QCoreApplication::processEvents();
      EXPECT_FALSE(barsOver(&window)) << "coming back brought the bar again";
    }
    if (route) route->pop();
    QCoreApplication::processEvents();
  }
}

TEST_F(InfoBarFixture, ABarGoesWithItsPaneOfTheRailAndStaysForADialog) {
  auto* panes = new QStackedWidget(&window);
  panes->setGeometry(window.rect());
  auto* matting = new QWidget;
  auto* restoration = new QWidget;
  panes->addWidget(matting);
  panes->addWidget(restoration);
  markAsPage(matting);
  markAsPage(restoration);
  panes->show();
  auto* inside = new QWidget(matting);  // what raised it: a part of the pane

  QPointer<InfoBarEntry> bar = stayingBarOn(inside, QStringLiteral("导出完成"));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->page(), matting);
  // A dialog over the pane: the bar tells what led to it and stays, and so
  // does a bar the dialog raises once the dialog is gone.
  QPointer<DialogRoute> dialog;
  (void)showMyDialog(&window, [&dialog](DialogRoute* route) {
    dialog = route;
    return new QWidget(route);
  });
  QPointer<InfoBarEntry> fromDialog = stayingBarOn(dialog->content(), QStringLiteral("已保存"));
  ASSERT_TRUE(fromDialog);
  EXPECT_EQ(fromDialog->page(), matting);
  dialog->pop();
  QTest::qWait(50);
  EXPECT_TRUE(bar && !bar->isClosing());
  EXPECT_TRUE(fromDialog && !fromDialog->isClosing());

  panes->setCurrentWidget(restoration);  // another entry of the rail
  EXPECT_TRUE(!bar || bar->isRemoved());
  EXPECT_TRUE(!fromDialog || fromDialog->isRemoved());
  panes->setCurrentWidget(matting);
  QTest::qWait(400);
  EXPECT_FALSE(barsOver(&window));

  // A tool of the rail that opens as a page over the pane leaves it too.
  bar = stayingBarOn(inside, QStringLiteral("导出完成"));
  ASSERT_TRUE(bar);
  QWidget* tool = openPageRoute(&window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar || bar->isRemoved(); }, 1000));
  // Raised for the pane while that page covers it: nothing shows.
  EXPECT_EQ(stayingBarOn(inside, QStringLiteral("导出完成")), nullptr);
  DialogRoute::of(tool)->pop();
  panes->setCurrentWidget(restoration);
  EXPECT_EQ(stayingBarOn(inside, QStringLiteral("导出完成")), nullptr) << "a hidden pane raised a bar";
  delete panes;
}

// A reveal that cannot show its folder answers on the page that asked, in
// the user's words and naming the folder; the page's own bar, not the
// console alone.
TEST_F(InfoBarFixture, AFolderThatCannotBeOpenedIsToldOnThePage) {
  auto* page = new QWidget(&window);
  page->setGeometry(window.rect());
  page->show();
  const QString gone = QDir::temp().filePath(QStringLiteral("zv_没有这个文件夹_%1").arg(QCoreApplication::applicationPid()));
  ASSERT_FALSE(QFileInfo::exists(gone));
  ViewUtil::openFolder(gone, page);
  InfoBarCard* card = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>()) card = qobject_cast<InfoBarCard*>(bar->card());
        return card != nullptr;
      },
      10000));
  EXPECT_EQ(card->title(), QStringLiteral("无法打开文件夹"));
  EXPECT_EQ(card->content(), QStringLiteral("文件夹不存在：") + QDir::toNativeSeparators(gone));
  delete page;
}

}  // namespace zv
