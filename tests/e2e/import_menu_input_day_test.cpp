// The import menus of the photo tools walked with the input a photographer
// gives, through the window system: the "+" opens the menu, an item is
// chosen by the mouse at its place on screen and once by the arrow keys and
// Return, and the program's own file picker that opens is answered like a
// person does, cancelled with Escape the first time and given a typed path
// the second. A picker opened under the menu's own handler ran a nested
// loop that deleted the menu beneath that handler; each step here would end
// the process then. Pictures of the screen at each step go to
// test_tmp/screens/import_menu.
#include "day_walk_support.h"
#include "info_bar_texts.h"
#include "page/component/feedback/info_bar_entry.h"
#include "smart_pick_project_steps.h"
#include "window_input.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/inpaint/ip_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "controller/smart_pick/sp_project_detail_controller.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "loopback_pick_server.h"
#include "ogp_day_walk_support.h"
#include "project_pane_steps.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/common/remote_pick_server_dialog.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/inpaint/ip_canvas.h"
#include "page/inpaint/ip_project_detail_page.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pane/pp_remote_pick_button.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/super_resolution/super_resolution_page.h"
#include "real_size_photo_files.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/server.h"

#include <QCompleter>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QWindow>

#include <functional>

#include <utime.h>

namespace zv {
namespace {

using namespace e2e::walk_names;

// What a walk needs of a page: the widget whose click opens its import
// menu, and how many photos the page holds.
struct ImTarget {
  std::function<QWidget*()> anchor;
  std::function<qsizetype()> photos;
  // Whether the page shows its new photo (where it comes after the count).
  std::function<bool()> photoShown = {};
};

// One import through the menu: the item, how it is chosen, and whether the
// picker is cancelled or given [typed] (a path, as the user types it).
struct ImRound {
  QString item;
  bool byKeyboard = false;
  QString typed;  // empty: Escape
};

QString imShotFolder() { return QStringLiteral(ZV_TEST_TMP_DIR "/screens/import_menu"); }

// The whole screen as the window system shows it (pop-ups, the picker and
// the window manager's frames included), once at rest as any picture is;
// the program's window with its pop-ups painted in where there is no X
// display.
void imShot(QWidget* top, const QString& name) {
  QDir().mkpath(imShotFolder());
  testing_support::settleForPicture(top);
  const QString file = QDir(imShotFolder()).filePath(name + QStringLiteral(".png"));
  if (QGuiApplication::platformName() == QStringLiteral("xcb") &&
      QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}) == 0) {
    return;
  }
  testing_support::saveImageIn(imShotFolder(), testing_support::grabAsSeen(top), name);
}

using e2e::pressUncovered;
using e2e::uncovered;
using e2e::windowClick;
using e2e::windowKey;

QList<QFileDialog*> imShownPickers() {
  QList<QFileDialog*> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* picker = qobject_cast<QFileDialog*>(w); picker && picker->isVisible()) shown << picker;
  }
  return shown;
}

// The entries of [folder] dated one fixed moment: the picker lists each
// with the minute it last changed, which two runs would picture apart.
void imHoldEntryDates(const QString& folder) {
  const utimbuf fixed{1767607200, 1767607200};  // 2026-01-05, 10:00 UTC
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    EXPECT_EQ(utime(QFile::encodeName(entry.filePath()).constData(), &fixed), 0) << entry.filePath().toStdString();
  }
}

class ImportMenuInputDay : public e2e::DayWalk {
 protected:
  ImportMenuInputDay() : DayWalk(QStringLiteral("zv_import_menu_input_day")) {}

  void SetUp() override {
    DayWalk::SetUp();
    // ASCII paths: they are typed key by key into the picker.
    single_ = work_.filePath(QStringLiteral("single/portrait.jpg"));
    QDir().mkpath(QFileInfo(single_).absolutePath());
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(40), single_, 90));
  }
  void TearDown() override { loopback_.release(); }

  void logIn(const std::function<void()>& beforeLogin = {}) {
    shell_ = startAndLogIn(beforeLogin);
    ASSERT_NE(shell_, nullptr);
    top_->resize(1500, 900);
  }

  // The rail's entry [label] clicked.
  void openRail(const QString& label) { e2e::pressRailEntry(shell_, label); }

  // A project pane's create tile, a name typed, and the dialog confirmed.
  template <typename Pane>
  void createProject(const QString& tileName, const QString& fieldName, const QString& confirmButton = {}) {
    e2e::createProjectFromPane<Pane>(shell_, top_, tileName, fieldName, QStringLiteral("导入菜单"), confirmButton);
  }

  // The models a page asks for brought down through its prompt.
  void downloadModels(QWidget* page, const std::function<bool()>& ready) { e2e::downloadModelsFromPrompt(page, ready); }

  // The menu [anchor] opens on a click, or null.
  QMenu* openMenu(QWidget* anchor) {
    pressUncovered(anchor);
    QMenu* menu = nullptr;
    const bool shown = awaitCondition(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); },
        "import menu", kStepMs);
    return shown ? menu : nullptr;
  }

  void choose(QMenu* menu, const QString& item, bool byKeyboard) {
    QList<QAction*> items;
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator() && a->isVisible()) items << a;
    }
    QAction* chosen = nullptr;
    for (QAction* a : items) {
      if (a->text() == item) chosen = a;
    }
    ASSERT_NE(chosen, nullptr) << item.toStdString();
    if (byKeyboard) {
      // A user on the keys has the pointer elsewhere: the menu maps under the
      // pointer, and the window system's late enter and motion events would
      // make the item under it active again between the key presses.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->windowHandle(), kStepMs));
      const QRect away = menu->geometry().adjusted(-40, -40, 40, 40);
      QCursor::setPos(away.bottomRight() + QPoint(1, 1));
      (void)testing_support::turnUntil([&] { return !menu->geometry().contains(QCursor::pos()); }, 500);
      testing_support::processPendingEvents();
      // Down moves to the next item, from none or the one active.
      for (qsizetype i = 0; i <= items.size() && menu->activeAction() != chosen; ++i) {
        windowKey(menu, Qt::Key_Down);
        testing_support::processPendingEvents();
      }
      ASSERT_EQ(menu->activeAction(), chosen);
      windowKey(menu, Qt::Key_Return);
    } else {
      windowClick(menu, menu->actionGeometry(chosen).center());
    }
  }

  // Types [text] key by key into the picker's name box ([typed] sees it
  // then), then gives it.
  static void typeIntoPicker(QFileDialog* picker, const QString& text, const std::function<void()>& typed) {
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    windowClick(name, name->rect().center());
    name->selectAll();
    windowKey(name, Qt::Key_Backspace);
    for (QChar c : text) QTest::keyClick(picker->windowHandle(), c.toLatin1());
    ASSERT_EQ(name->text(), text);
    typed();
    // The name box offers completions in a pop-up, which takes the first
    // Return for itself; Escape closes only it.
    QCompleter* completer = name->completer();
    for (int tries = 0; tries < 3 && picker->isVisible(); ++tries) {
      if (completer && completer->popup()->isVisible()) {
        QTest::keyClick(completer->popup()->window()->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(testing_support::turnUntil([&] { return !completer->popup()->isVisible(); }, kStepMs));
      }
      windowKey(picker, Qt::Key_Return);
      (void)testing_support::turnUntil([&] { return !picker->isVisible(); }, 2000);
    }
    ASSERT_FALSE(picker->isVisible()) << "the picker did not take the typed path";
  }

  // The rounds on one page, in one session. [step] names the screenshots;
  // [imported] runs once a round's photos are on their way.
  void walk(const QString& step, const ImTarget& target, const QList<ImRound>& rounds,
            const std::function<void()>& imported = {}) {
    int round = 0;
    for (const ImRound& r : rounds) {
      SCOPED_TRACE(QStringLiteral("%1 #%2 %3").arg(step).arg(round).arg(r.item).toStdString());
      const QString shot = QStringLiteral("%1_%2_").arg(step).arg(++round);
      const qsizetype before = target.photos();
      // The anchor as the page shows it: a page that checks its models again
      // after a download says they are ready a turn before it builds its add
      // tile anew, and the walk took the tile in that turn.
      QWidget* anchor = nullptr;
      ASSERT_TRUE(awaitCondition([&] { return (anchor = target.anchor()) && anchor->isVisible(); }, "import anchor",
                                 kStepMs));
      QMenu* menu = openMenu(anchor);
      ASSERT_NE(menu, nullptr);
      imShot(top_, shot + QStringLiteral("1_menu"));

      // The picker runs its own loop: what is done in it runs from a timer.
      struct ImSeen {
        bool answered = false;
        bool ownDialog = false;
        int pickersShown = 0;
        bool menuOnSecondClick = true;
      };
      auto seen = std::make_shared<ImSeen>();
      QPointer<QWidget> anchorSeen(anchor);
      QWidget* top = top_;
      const ImRound answer = r;
      e2e::answerNextPicker([seen, anchorSeen, top, shot, answer](QFileDialog* picker) {
        seen->ownDialog = picker->testOption(QFileDialog::DontUseNativeDialog);
        if (!QTest::qWaitForWindowExposed(picker->windowHandle(), kStepMs)) return false;
        imShot(top, shot + QStringLiteral("2_picker"));
        // A second click on the "+" while the picker is open does nothing.
        if (anchorSeen) windowClick(anchorSeen, anchorSeen->rect().center());
        testing_support::processPendingEvents();
        seen->menuOnSecondClick = QApplication::activePopupWidget() != nullptr;
        seen->pickersShown = int(imShownPickers().size());
        if (answer.typed.isEmpty()) {
          windowKey(picker, Qt::Key_Escape);
        } else {
          typeIntoPicker(picker, answer.typed, [&] { imShot(top, shot + QStringLiteral("3_typed")); });
        }
        seen->answered = true;
        return true;
      });
      imHoldEntryDates(work_.filePath(QStringLiteral("home")));
      choose(menu, r.item, r.byKeyboard);
      ASSERT_TRUE(awaitCondition([&] { return seen->answered && imShownPickers().isEmpty(); }, "picker answered",
                                 kStepMs));
      EXPECT_TRUE(seen->ownDialog);
      EXPECT_EQ(seen->pickersShown, 1);
      EXPECT_FALSE(seen->menuOnSecondClick);
      if (r.typed.isEmpty()) {
        // Cancelled: the page as it was, and its "+" still answers.
        testing_support::processPendingEvents();
        EXPECT_EQ(target.photos(), before);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(anchor->isVisible());
      } else {
        if (imported) imported();
        // Some pages read a whole photo before it counts.
        ASSERT_TRUE(awaitCondition([&] { return target.photos() > before; }, "photos on the page",
                                   e2e::kFirstStartMs));
        if (target.photoShown) {
          ASSERT_TRUE(awaitCondition([&] { return target.photoShown(); }, "the photo shown", e2e::kFirstStartMs));
          ASSERT_TRUE(e2e::awaitPicturesDecoded(top_, "the photo strip"));
        }
      }
      imShot(top_, shot + QStringLiteral("4_after"));
    }
  }

  // The two rounds every page takes: the mouse on the folder item and
  // cancelled, then the keyboard on the photo item and a path typed.
  QList<ImRound> folderThenPhoto() const {
    return {{QStringLiteral("选择文件夹"), false, {}}, {QStringLiteral("选择照片"), true, single_}};
  }

  // A tool page of the rail (no projects): its models, then the rounds on
  // its add tile [tile].
  template <typename Page>
  void walkToolPage(const QString& rail, const QString& tile, const QString& step) {
    logIn();
    openRail(rail);
    auto* page = awaitChild<Page>(top_, {}, kStepMs);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(awaitCondition([&] { return !page->modelCheckRunning(); }, "model check", kStepMs));
    downloadModels(page, [&] { return page->modelsReady(); });
    const ImTarget target{[&] { return page->template findChild<QWidget*>(tile); },
                          [&] { return page->photos().size(); }};
    walk(step, target, folderThenPhoto());
    EXPECT_EQ(page->photos(), QStringList{single_});
  }

  // A project feature with models: a new project through the pane's create
  // tile, its models, then the rounds on its empty add area. [prefix] leads
  // the names of the pane's and the page's parts.
  template <typename Pane, typename Page, typename Shown>
  void walkModelProject(const QString& rail, const QString& prefix, const QString& step, Shown photoShown) {
    logIn();
    openRail(rail);
    createProject<Pane>(prefix + QStringLiteral("EmptyCreateTile"), prefix + QStringLiteral("ProjectName"));
    auto* page = awaitChild<Page>(top_, {}, kStepMs);
    ASSERT_NE(page, nullptr);
    auto* c = page->controller();
    ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
    downloadModels(page, [&] { return c->modelsReady(); });
    const QString area = prefix + QStringLiteral("EmptyAddArea");
    const ImTarget target{[&] { return page->template findChild<QWidget*>(area); },
                          [&] { return c->images().size(); }, [&] { return photoShown(page); }};
    walk(step, target, folderThenPhoto());
    EXPECT_EQ(c->images().size(), 1);
  }

  App* shell_ = nullptr;
  QString single_;
  e2e::LoopbackPickServer loopback_;
};

// [card] (a dialog's card inside the window) centred on the program's window
// as the window system places that window.
void imExpectCentredOnWindow(QWidget* card, QWidget* top) {
  ASSERT_NE(card, nullptr);
  const QPoint cardCentre = card->mapToGlobal(card->rect().center());
  const QPoint windowCentre = top->geometry().center();
  EXPECT_NEAR(cardCentre.x(), windowCentre.x(), 2) << "window at " << top->geometry().x();
  EXPECT_NEAR(cardCentre.y(), windowCentre.y(), 2);
}

// A top-level [w] shown as a pop-up: the window manager framed none of it
// (a framed window's frame, with its title bar and buttons, lies around its
// geometry). The manager frames a window a moment after it maps.
void imExpectUnframed(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isWindow());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w->windowHandle(), kStepMs));
  (void)testing_support::turnUntil([&] { return w->frameGeometry() != w->geometry(); }, 1000);
  EXPECT_EQ(w->frameGeometry(), w->geometry());
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::Popup));
}

TEST_F(ImportMenuInputDay, FaceRestorationImportsThroughItsMenu) {
  walkToolPage<FaceRestorationPage>(QStringLiteral("人脸超清"), QStringLiteral("faceRestorationAddTile"),
                                    QStringLiteral("face_restoration"));
}

TEST_F(ImportMenuInputDay, SuperResolutionImportsThroughItsMenu) {
  walkToolPage<SuperResolutionPage>(QStringLiteral("图像超分"), QStringLiteral("superResolutionAddTile"),
                                    QStringLiteral("super_resolution"));
}

TEST_F(ImportMenuInputDay, MattingProjectImportsThroughItsMenu) {
  walkModelProject<PmProjectPane, PmProjectDetailPage>(
      QStringLiteral("人像抠图"), QStringLiteral("pm"), QStringLiteral("matting"),
      [](PmProjectDetailPage* page) {
        return page->controller()->currentPreview() && !page->controller()->previewLoading();
      });
}

TEST_F(ImportMenuInputDay, InpaintProjectImportsThroughItsMenu) {
  walkModelProject<IpProjectPane, IpProjectDetailPage>(
      QStringLiteral("穿帮修复"), QStringLiteral("ip"), QStringLiteral("inpaint"),
      [](IpProjectDetailPage* page) {
        const IpImageEditState* current = page->controller()->current();
        return current && current->dimensionsLoaded && page->canvas()->photoShown();
      });
}

// 穿帮修复 given, through its menu and typed into the picker, a text file
// named .jpg and then an empty one: each is named with why it was left
// out, nothing joins the project and nothing is counted.
TEST_F(ImportMenuInputDay, InpaintProjectNamesFilesNoDecoderTakesThroughItsMenu) {
  const QString bad = work_.filePath(QStringLiteral("bad"));
  ASSERT_TRUE(QDir().mkpath(bad));
  const struct {
    QString name;
    QByteArray bytes;
    QString told;
  } files[] = {
      {QStringLiteral("fake.jpg"), QByteArray("notes, not a photo"), QStringLiteral("已跳过 1 张：fake.jpg（不是可识别的图片）")},
      {QStringLiteral("zero.jpg"), QByteArray(), QStringLiteral("已跳过 1 张：zero.jpg（文件为空）")},
  };
  for (const auto& f : files) {
    QFile out(QDir(bad).filePath(f.name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.bytes);
  }
  logIn();
  openRail(QStringLiteral("穿帮修复"));
  createProject<IpProjectPane>(QStringLiteral("ipEmptyCreateTile"), QStringLiteral("ipProjectName"));
  auto* page = awaitChild<IpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  auto* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
  downloadModels(page, [&] { return c->modelsReady(); });
  int round = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name.toStdString());
    QWidget* anchor = nullptr;
    ASSERT_TRUE(awaitCondition([&] { return (anchor = page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea"))) &&
                                            anchor->isVisible(); },
                               "import anchor", kStepMs));
    QMenu* menu = openMenu(anchor);
    ASSERT_NE(menu, nullptr);
    const QString path = QDir(bad).filePath(f.name);
    auto answered = std::make_shared<bool>(false);
    e2e::answerNextPicker([answered, path](QFileDialog* picker) {
      if (!QTest::qWaitForWindowExposed(picker->windowHandle(), kStepMs)) return false;
      typeIntoPicker(picker, path, [] {});
      *answered = true;
      return true;
    });
    choose(menu, QStringLiteral("选择照片"), false);
    ASSERT_TRUE(awaitCondition([&] { return *answered && imShownPickers().isEmpty(); }, "picker answered", kStepMs));
    QStringList shown;
    ASSERT_TRUE(awaitCondition(
        [&] {
          shown = testing_support::shownInfoBarTexts(top_, InfoBarSeverity::warning) +
                  testing_support::shownInfoBarTexts(top_, InfoBarSeverity::error);
          return shown.contains(f.told);
        },
        "the file named", kStepMs))
        << shown.join('|').toStdString();
    EXPECT_EQ(c->images().size(), 0);
    EXPECT_FALSE(shown.join('|').contains(QStringLiteral("成功导入"))) << shown.join('|').toStdString();
    imShot(top_, QStringLiteral("inpaint_bad_%1_told").arg(++round));
    for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  }
}

// Ctrl+O from the X server's keyboard (xdotool, through XTest, as a
// keyboard types), on the inpaint page as it shows itself before any photo
// is in, then with the focus left on its close button: the photo picker
// opens each time.
TEST_F(ImportMenuInputDay, InpaintCtrlOFromTheKeyboardOpensThePhotoPicker) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    GTEST_SKIP() << "needs an X display and xdotool";
  }
  logIn();
  openRail(QStringLiteral("穿帮修复"));
  createProject<IpProjectPane>(QStringLiteral("ipEmptyCreateTile"), QStringLiteral("ipProjectName"));
  auto* page = awaitChild<IpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  IpProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs));
  downloadModels(page, [&] { return c->modelsReady(); });
  ASSERT_TRUE(awaitCondition(
      [&] {
        auto* area = page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea"));
        return area && area->isVisible();
      },
      "add area", kStepMs));
  ASSERT_TRUE(QTest::qWaitForWindowActive(top_->windowHandle(), kStepMs));
  auto* closeButton = page->findChild<QWidget*>(QStringLiteral("ipCloseButton"));
  ASSERT_NE(closeButton, nullptr);
  int round = 0;
  for (const char* focus : {"as the page shows itself", "on the close button"}) {
    SCOPED_TRACE(focus);
    if (++round == 2) closeButton->setFocus(Qt::TabFocusReason);
    testing_support::processPendingEvents();
    auto title = std::make_shared<QString>();
    QWidget* top = top_;
    const QString shot = QStringLiteral("inpaint_ctrl_o_%1").arg(round);
    e2e::answerNextPicker([title, top, shot](QFileDialog* picker) {
      if (!QTest::qWaitForWindowExposed(picker->windowHandle(), kStepMs)) return false;
      imShot(top, shot);
      *title = picker->windowTitle();
      windowKey(picker, Qt::Key_Escape);
      return true;
    });
    // Sent to the window with the X focus, as a keyboard's are.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+o")}), 0);
    ASSERT_TRUE(awaitCondition([&] { return !title->isEmpty() && imShownPickers().isEmpty(); }, "the photo picker",
                               kStepMs));
    EXPECT_EQ(*title, QStringLiteral("选择照片"));
    EXPECT_TRUE(c->images().isEmpty());
  }
}

TEST_F(ImportMenuInputDay, SmartPickProjectImportsThroughItsMenu) {
  logIn();
  SmartPickProjectDetailPage* page = e2e::newSmartPickProject(shell_, top_, QStringLiteral("导入菜单"));
  ASSERT_NE(page, nullptr);
  SpProjectDetailController* c = page->controller();
  const ImTarget target{[&]() -> QWidget* { return page->grid()->importButton(); },
                            [&] { return c->images().size(); }};
  walk(QStringLiteral("smart_pick"), target, folderThenPhoto());
  EXPECT_EQ(c->images().size(), 1);
}

// Retouching has two menus: the empty page's, and the photo list's "+" once
// photos are in.
TEST_F(ImportMenuInputDay, RetouchProjectImportsThroughBothItsMenus) {
  logIn();
  openRail(QStringLiteral("人像初修"));
  createProject<PrProjectPane>(QStringLiteral("prEmptyCreateTile"), QStringLiteral("prProjectNameField"));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  const auto tiles = [&]() -> qsizetype { return page->photoList() ? page->photoList()->tiles().size() : 0; };
  const auto settled = [&] {
    return ViewUtilLoading::refCount() == 0 && page->session() && page->session()->xmpLoaded();
  };
  const ImTarget empty{[&] { return page->findChild<QWidget*>(QStringLiteral("prUploadPlaceholder")); }, tiles};
  walk(QStringLiteral("retouch"), empty, folderThenPhoto());
  ASSERT_TRUE(awaitCondition(settled, "import settled", e2e::kFirstStartMs));
  const QString second = work_.filePath(QStringLiteral("second/portrait2.jpg"));
  QDir().mkpath(QFileInfo(second).absolutePath());
  ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(41), second, 90));
  const ImTarget list{[&]() -> QWidget* { return page->photoList()->addButton(); }, tiles};
  walk(QStringLiteral("retouch_list"), list,
       {{QStringLiteral("选择文件夹"), false, {}}, {QStringLiteral("选择文件"), true, second}});
  ASSERT_TRUE(awaitCondition(settled, "second import settled", e2e::kFirstStartMs));
  EXPECT_EQ(tiles(), 2);
}

TEST_F(ImportMenuInputDay, FaceClusterProjectImportsThroughItsMenu) {
  logIn();
  openRail(QStringLiteral("人脸分片"));
  createProject<fc::FaceClusterPane>(QStringLiteral("fcEmptyCreateTile"), QStringLiteral("fcProjectName"),
                                 QStringLiteral("fcCreateProjectButton"));
  auto* page = awaitChild<fc::FcProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  fc::FcProjectDetailController* c = page->controller();
  // The empty view's tile; the grid keeps one of its own, hidden until photos come.
  const auto shownTile = [&]() -> QWidget* {
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("fcPickImageTile"))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  };
  ASSERT_TRUE(awaitCondition([&] { return shownTile() != nullptr; }, "pick tile", kStepMs));
  QWidget* emptyTile = shownTile();
  // The page swaps its empty view for the grid after the photo counts.
  const ImTarget target{shownTile, [&] { return c->images().size(); },
                        [&] { return shownTile() != nullptr && shownTile() != emptyTile; }};
  walk(QStringLiteral("face_cluster"), target, folderThenPhoto());
  EXPECT_EQ(c->images().size(), 1);
}

TEST_F(ImportMenuInputDay, GroupPhotoProjectImportsThroughItsMenuUnderACentredProgressDialog) {
  logIn();
  openRail(QStringLiteral("最佳合照"));
  createProject<ogp::OgpProjectPane>(QStringLiteral("ogpEmptyCreateTile"), QStringLiteral("ogpProjectName"));
  auto* page = awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  ogp::OgpProjectDetailController* c = page->controller();
  QWidget* pick = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return (pick = page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton"))) && pick->isVisible(); },
      "pick button", kStepMs));
  const ImTarget target{[&] { return page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton")); },
                        [&] { return c->images().size(); }};
  // A group photo of two faces the stand-in detector finds: one without
  // faces is not taken.
  const QString group = work_.filePath(QStringLiteral("group/group.jpg"));
  QDir().mkpath(QFileInfo(group).absolutePath());
  e2e::writeOgpBurstFrame(group, e2e::OgpBurstFrame{}, 0);
  const QList<ImRound> rounds{{QStringLiteral("选择文件夹"), false, {}}, {QStringLiteral("选择照片"), true, group}};
  walk(QStringLiteral("group_photo"), target, rounds, [&] {
    auto* progress = awaitChild<ogp::OgpImportProgressDialog>(top_, {}, kStepMs);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(awaitCondition([&] { return progress->isVisible(); }, "progress shown", kStepMs));
    imShot(top_, QStringLiteral("group_photo_progress"));
    imExpectCentredOnWindow(progress, top_);
  });
  EXPECT_EQ(c->images().size(), 1);
}

TEST_F(ImportMenuInputDay, TheRemotePickDialogIsCentredAndTheShareMenuIsAPopup) {
  setNetworkAddressListerForTesting([] { return QList<QHostAddress>{QHostAddress(QStringLiteral("2001:db8::5"))}; });
  service_.setSystemConfigValue(QStringLiteral("ipv6_enable"), QStringLiteral("1"));
  service_.setIpv6Ping(true);
  logIn([this] { loopback_.swapIn(); });
  openRail(QStringLiteral("选片交付"));
  PpProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (pane = qobject_cast<PpProjectPane*>(shell_->currentPane())) != nullptr; },
                             "pick pane", kStepMs));
  PpRemotePickButton* remote = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (remote = pane->findChild<PpRemotePickButton*>()) && remote->isVisible(); },
                             "remote pick button", kStepMs));
  pressUncovered(remote);
  RemotePickServerDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* route : DialogRoute::openRoutes(top_))
          if (auto* d = route->findChild<RemotePickServerDialog*>()) dialog = d;
        return dialog && dialog->surface()->isVisible();
      },
      "remote pick dialog", kStepMs));
  testing_support::processPendingEvents();
  imShot(top_, QStringLiteral("remote_pick_dialog"));
  imExpectCentredOnWindow(dialog->surface(), top_);
  windowKey(DialogRoute::of(dialog), Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(top_).isEmpty(); }, "dialog closed", kStepMs));

  // The pick page of a new project, and its share menu.
  const QString shoot = work_.filePath(QStringLiteral("shoot"));
  QDir().mkpath(shoot);
  PpProjectRepository projects;
  const qint64 id = testing_support::awaitResult(projects.createProject(QStringLiteral("分享"), shoot, std::nullopt));
  testing_support::awaitResult(PpSettingsRepository().createProjectSettingsFromDefaultPickPreset(id));
  const std::optional<PpProject> project = testing_support::awaitResult(projects.getProject(id));
  ASSERT_TRUE(project);
  openPickPhotoPage(shell_->currentPane(), *project);
  auto* bar = awaitChild<PickPhotoTitleBar>(top_, {}, kStepMs);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return bar->shareButton()->isVisible(); }, "share button", kStepMs));
  pressUncovered(bar->shareButton());
  QWidget* menu = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (menu = bar->shareFlyout()->openFlyout()) && menu->isVisible(); },
                             "share menu", kStepMs));
  imExpectUnframed(menu);
  imShot(top_, QStringLiteral("share_menu"));
  // Its entry opens the sharing dialog once the menu has closed.
  auto* entry = menu->findChild<QPushButton*>(QStringLiteral("pickShareRemoteEntry"));
  ASSERT_NE(entry, nullptr);
  windowClick(entry, entry->rect().center());
  ASSERT_TRUE(awaitCondition([&] { return !DialogRoute::openRoutes(top_).isEmpty(); }, "share dialog", kStepMs));
  EXPECT_FALSE(bar->shareFlyout()->isOpen());
  imShot(top_, QStringLiteral("share_dialog"));
}

}  // namespace
}  // namespace zv
