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
#include "desktop_drop.h"
#include "info_bar_texts.h"
#include "page/component/feedback/info_bar_entry.h"
#include "smart_pick_project_steps.h"
#include "window_input.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "controller/inpaint/ip_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/pick_photo/pick_photo_controller.h"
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
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/group_photo_roster/gpr_row_count_dialog.h"
#include "page/component/model_download/model_download_prompt.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/pane/face_cluster_pane.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/group_photo_roster/gpr_project_detail_page.h"
#include "page/group_photo_roster/pane/gpr_project_pane.h"
#include "page/inpaint/ip_canvas.h"
#include "page/inpaint/ip_project_detail_page.h"
#include "page/inpaint/pane/ip_project_pane.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/viewer/pick_gallery_page.h"
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"
#include "page/pick_photo/pane/pp_remote_pick_button.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/pick_photo_title_bar.h"
#include "page/portrait_matting/pane/pm_project_pane.h"
#include "page/portrait_matting/pm_photo_thumb.h"
#include "page/portrait_matting/pm_project_detail_page.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/smart_pick/sp_photo_cell.h"
#include "page/smart_pick/sp_photo_grid.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "page/super_resolution/super_resolution_page.h"
#include "real_size_photo_files.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/server.h"
#include "service/tools/tool_work_pool.h"
#include "user_rights_held.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QListWidget>
#include <QPainter>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <iostream>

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

  // The shoot a photographer picks from, below the work folder: two whole
  // photos at camera size, one cut short, a text named .jpg, an empty file,
  // one the user may not read and one a sync takes away right after the
  // pick; and a whole photo below a hidden folder.
  void writeBadShoot() {
    shoot_ = work_.filePath(QStringLiteral("bad_shoot"));
    hidden_ = work_.filePath(QStringLiteral(".sync/shoot/deep.jpg"));
    ASSERT_TRUE(QDir().mkpath(shoot_));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hidden_).absolutePath()));
    const struct {
      const char* name;
      int hue;
    } whole[] = {{"a.jpg", 30}, {"b.jpg", 120}, {"gone.jpg", 200}, {"locked.jpg", 260}};
    for (const auto& w : whole)
      ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(w.hue), badAt(w.name), 90));
    ASSERT_TRUE(testing_support::writeRealSizeJpeg(testing_support::realSizeScenePhoto(320), hidden_, 90));
    QFile b(badAt("b.jpg"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray bytes = b.readAll();
    const struct {
      const char* name;
      QByteArray bytes;
    } made[] = {{"cut.jpg", bytes.left(bytes.size() / 2)}, {"fake.jpg", QByteArray("拍摄备注：第二组换背景\n")},
                {"zero.jpg", QByteArray()}};
    for (const auto& m : made) {
      QFile out(badAt(m.name));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      ASSERT_EQ(out.write(m.bytes), m.bytes.size());
    }
    ASSERT_TRUE(QFile::setPermissions(badAt("locked.jpg"), QFileDevice::Permissions()));
  }
  QString badAt(const char* name) const { return QDir(shoot_).filePath(QString::fromLatin1(name)); }
  // The shoot's files in the order a user picks them.
  static QStringList badNames() {
    return {"a.jpg", "fake.jpg", "zero.jpg", "gone.jpg", "locked.jpg", "cut.jpg", "b.jpg"};
  }
  // Why each bad file is left out by an intake that reads the header; one
  // that reads the whole photo leaves out the cut one too.
  static QStringList badTold(bool cutToo) {
    QStringList told{"fake.jpg（不是可识别的图片）", "zero.jpg（文件为空）", "gone.jpg（文件不存在）", "locked.jpg（没有权限）"};
    if (cutToo) told << QStringLiteral("cut.jpg（图片已损坏或格式不受支持）");
    told.sort();
    return told;
  }

  // [folder] typed into the picker's name box and entered.
  static void enterPickerFolder(QFileDialog* picker, const QString& folder) {
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    windowClick(name, name->rect().center());
    name->selectAll();
    windowKey(name, Qt::Key_Backspace);
    for (QChar c : folder) QTest::keyClick(picker->windowHandle(), c.toLatin1());
    ASSERT_EQ(name->text(), folder);
    QCompleter* completer = name->completer();
    if (completer && completer->popup()->isVisible()) {
      QTest::keyClick(completer->popup()->window()->windowHandle(), Qt::Key_Escape);
      ASSERT_TRUE(testing_support::turnUntil([&] { return !completer->popup()->isVisible(); }, kStepMs));
    }
    windowKey(picker, Qt::Key_Return);
    ASSERT_TRUE(testing_support::turnUntil(
        [&] { return picker->directory().absolutePath() == QDir(folder).absolutePath(); }, kStepMs));
  }

  // [item] of [anchor]'s menu (without one, [anchor]'s click opens the
  // picker), and in the picker [folder] (when given) typed
  // and entered, then [names] typed as the picker quotes several; [gone] is
  // taken away the moment the picker hands them over, as a sync does.
  void pickTyped(QWidget* anchor, const QString& item, const QString& folder, const QStringList& names,
                 const QString& gone, const QString& shot) {
    QMenu* menu = nullptr;
    if (!item.isEmpty()) {
      menu = openMenu(anchor);
      ASSERT_NE(menu, nullptr);
    }
    auto answered = std::make_shared<bool>(false);
    QWidget* top = top_;
    const QString typed = names.size() == 1 ? names.first()
                                            : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    e2e::answerNextPicker([answered, top, folder, typed, gone, shot](QFileDialog* picker) {
      if (!QTest::qWaitForWindowExposed(picker->windowHandle(), kStepMs)) return false;
      if (!gone.isEmpty()) QObject::connect(picker, &QFileDialog::filesSelected, picker, [gone] { QFile::remove(gone); });
      if (!folder.isEmpty()) enterPickerFolder(picker, folder);
      typeIntoPicker(picker, typed, [&] { imShot(top, shot + QStringLiteral("_picker")); });
      *answered = true;
      return true;
    });
    if (menu) {
      choose(menu, item, false);
    } else {
      windowClick(anchor, anchor->rect().center());
    }
    ASSERT_TRUE(awaitCondition([&] { return *answered && imShownPickers().isEmpty(); }, "picker answered", kStepMs));
  }

  // Every bar over the window, its title and text.
  QStringList imBars() const {
    QStringList out;
    for (InfoBarSeverity s : {InfoBarSeverity::information, InfoBarSeverity::success, InfoBarSeverity::warning,
                              InfoBarSeverity::error})
      out += testing_support::shownInfoBarTexts(top_, s);
    return out;
  }
  // The bar whose title and text start with [head], waited for; empty, with
  // the test failed, when none comes. It names files, never their folders,
  // and in Chinese.
  QString awaitBar(const QString& head, int ms = e2e::kFirstStartMs) {
    QString told;
    const bool shown = awaitCondition(
        [&] {
          for (const QString& t : imBars())
            if (t.startsWith(head)) told = t;
          return !told.isEmpty();
        },
        "the notice", ms);
    EXPECT_TRUE(shown) << head.toStdString() << " among " << imBars().join('|').toStdString();
    EXPECT_FALSE(told.contains(work_.path())) << "a path: " << told.toStdString();
    EXPECT_FALSE(told.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,} [a-z]{3,}")))) << told.toStdString();
    return told;
  }
  // The bar reading [told] opened at its 查看详情 and pictured as [shot]:
  // the lines it lists, in order of their text; empty when it offers none.
  QStringList openDetails(const QString& told, const QString& shot) {
    QAbstractButton* details = nullptr;
    for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (!card || bar->isClosing() || card->title() + card->content() != told) continue;
      for (QAbstractButton* b : card->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("查看详情")) details = b;
    }
    if (!details || !e2e::awaitUncovered(details, details->rect().center())) return {};
    windowClick(details, details->rect().center());
    auto* lines = awaitChild<QListWidget>(top_, QStringLiteral("DetailsListLines"), kStepMs);
    if (!lines) return {};
    (void)awaitCondition([&] { return lines->isVisible(); }, "the list", kStepMs);
    imShot(top_, shot);
    QStringList out;
    for (int i = 0; i < lines->count(); ++i) out << lines->item(i)->text();
    out.sort();
    return out;
  }

  // The file names [paths] in order of their text.
  static QStringList namesOf(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) out << QFileInfo(p).fileName();
    out.sort();
    return out;
  }

  // The file names of a page's photos, each with its `path`.
  template <typename Images>
  static QStringList namesOfImages(const Images& images) {
    QStringList paths;
    for (const auto& image : images) paths << image.path;
    return namesOf(paths);
  }

  // A model page's new project and its models, through the rail and the
  // pane's create tile.
  template <typename Pane, typename Page>
  Page* newModelProject(const QString& rail, const QString& prefix) {
    logIn();
    openRail(rail);
    createProject<Pane>(prefix + QStringLiteral("EmptyCreateTile"), prefix + QStringLiteral("ProjectName"));
    auto* page = awaitChild<Page>(top_, {}, kStepMs);
    if (!page) return nullptr;
    auto* c = page->controller();
    if (!awaitCondition([&] { return !c->checkingModels(); }, "model check", kStepMs)) return nullptr;
    downloadModels(page, [&] { return c->modelsReady(); });
    return page;
  }

  // The shown child of [root] named [name], waited for.
  static QWidget* shownChild(QWidget* root, const QString& name) {
    QWidget* found = nullptr;
    (void)awaitCondition(
        [&] {
          found = nullptr;
          for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisible()) found = w;
          return found != nullptr;
        },
        "the import anchor", kStepMs);
    return found;
  }

  // How a walk hands files over: [names] (in [folder] when given), with
  // [gone] taken away the moment they are handed over, as a sync does;
  // [shot] names the pictures.
  using ImHandOver =
      std::function<void(const QString& folder, const QStringList& names, const QString& gone, const QString& shot)>;
  // Through [anchor]'s menu item [item] (none: its click) and the picker, typed.
  ImHandOver byMenu(std::function<QWidget*()> anchor, const QString& item) {
    return [this, anchor, item](const QString& folder, const QStringList& names, const QString& gone,
                                const QString& shot) {
      QWidget* a = nullptr;
      ASSERT_TRUE(awaitCondition([&] { return (a = anchor()) && a->isVisible() && uncovered(a); }, "the import anchor",
                                 kStepMs));
      pickTyped(a, item, folder, names, gone, shot);
    };
  }
  // Dragged from a file manager and dropped on [target].
  ImHandOver byDrop(std::function<QWidget*()> target) {
    return [this, target](const QString& folder, const QStringList& names, const QString& gone, const QString& shot) {
      QStringList paths;
      for (const QString& n : names) paths << (folder.isEmpty() ? n : QDir(folder).filePath(n));
      QWidget* t = nullptr;
      ASSERT_TRUE(awaitCondition([&] { return (t = target()) && t->isVisible(); }, "the drop target", kStepMs));
      ASSERT_TRUE(testing_support::dropLocalFiles(t, paths, [&] {
        if (!gone.isEmpty()) QFile::remove(gone);
        imShot(top_, shot + QStringLiteral("_dragging"));
      }));
    };
  }

  // The photo below a hidden folder handed over alone [hiddenWay], and the
  // bad shoot [badWay] ([badFirst]: before it): the whole photos join,
  // every other file is named in the one bar that starts with [head], with
  // why ([cutToo]: the cut one too) in its text or behind its details, and
  // nothing else is counted. [entry] names the pictures.
  void walkBadShoot(const QString& entry, const ImHandOver& hiddenWay, const ImHandOver& badWay, bool badFirst,
                    const std::function<QStringList()>& names, const QString& head, bool cutToo) {
    const QString shot = QStringLiteral("bad_%1_").arg(entry);
    QStringList whole{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    if (!cutToo) whole << QStringLiteral("cut.jpg");
    const auto settledOn = [&](QStringList expected, const char* what) {
      expected.sort();
      EXPECT_TRUE(awaitCondition([&] { return names() == expected; }, what, e2e::kFirstStartMs))
          << names().join('|').toStdString();
      // Settled: nothing more joins.
      QTest::qWait(500);
      EXPECT_EQ(names(), expected);
    };
    QString told;
    const auto bad = [&] {
      badWay(shoot_, badNames(), badAt("gone.jpg"), shot + QStringLiteral("bad"));
      if (HasFatalFailure()) return;
      told = awaitBar(head);
      settledOn(badFirst ? whole : whole + QStringList{QStringLiteral("deep.jpg")}, "the whole photos");
      imShot(top_, shot + QStringLiteral("bad_told"));
      std::cout << "[bad shoot] " << entry.toStdString() << ": " << imBars().join(QStringLiteral(" | ")).toStdString()
                << std::endl;
    };
    const auto hidden = [&] {
      hiddenWay({}, {hidden_}, {}, shot + QStringLiteral("hidden"));
      if (HasFatalFailure()) return;
      settledOn(badFirst ? whole + QStringList{QStringLiteral("deep.jpg")} : QStringList{QStringLiteral("deep.jpg")},
                "the hidden folder's photo");
      imShot(top_, shot + QStringLiteral("hidden_taken"));
    };
    if (badFirst) {
      bad();
      if (HasFatalFailure()) return;
      hidden();
    } else {
      hidden();
      if (HasFatalFailure()) return;
      for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
      bad();
    }
    if (HasFatalFailure()) return;
    const QStringList expected = badTold(cutToo);
    bool inText = true;
    for (const QString& n : expected) inText &= told.contains(n);
    const QStringList listed = openDetails(told, shot + QStringLiteral("details"));
    if (!inText || !listed.isEmpty()) {
      EXPECT_EQ(listed, expected) << told.toStdString();
    }
  }

  App* shell_ = nullptr;
  QString single_;
  QString shoot_, hidden_;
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
// named .jpg, an empty one and one the user may not read, as a user who
// may not read what the superuser could: each is named with why it was
// left out, nothing joins the project and nothing is counted; then a photo
// below a hidden folder joins.
TEST_F(ImportMenuInputDay, InpaintProjectNamesFilesNoDecoderTakesThroughItsMenu) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const struct {
    QString path;
    QString told;
    qsizetype images;
  } files[] = {
      {badAt("fake.jpg"), QStringLiteral("已跳过 1 张：fake.jpg（不是可识别的图片）"), 0},
      {badAt("zero.jpg"), QStringLiteral("已跳过 1 张：zero.jpg（文件为空）"), 0},
      {badAt("locked.jpg"), QStringLiteral("已跳过 1 张：locked.jpg（没有权限）"), 0},
      {hidden_, QStringLiteral("成功导入1张照片"), 1},
  };
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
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
    SCOPED_TRACE(f.path.toStdString());
    QWidget* anchor = nullptr;
    ASSERT_TRUE(awaitCondition([&] { return (anchor = page->findChild<QWidget*>(QStringLiteral("ipEmptyAddArea"))) &&
                                            anchor->isVisible(); },
                               "import anchor", kStepMs));
    pickTyped(anchor, QStringLiteral("选择照片"), {}, {f.path}, {}, QStringLiteral("inpaint_bad_%1").arg(round + 1));
    if (HasFatalFailure()) return;
    QStringList shown;
    ASSERT_TRUE(awaitCondition(
        [&] {
          shown = imBars();
          return shown.contains(f.told);
        },
        "the file named", e2e::kFirstStartMs))
        << shown.join('|').toStdString();
    EXPECT_TRUE(awaitCondition([&] { return c->images().size() == f.images; }, "the photos taken", e2e::kFirstStartMs));
    if (f.images == 0) {
      // Settled: nothing joins after the notice.
      QTest::qWait(300);
      EXPECT_EQ(c->images().size(), 0);
      EXPECT_FALSE(imBars().join('|').contains(QStringLiteral("成功导入"))) << imBars().join('|').toStdString();
    } else {
      EXPECT_EQ(c->images().first().path, f.path);
      ASSERT_TRUE(awaitCondition([&] { return c->current() && c->current()->dimensionsLoaded && page->canvas()->photoShown(); },
                                 "the photo shown", e2e::kFirstStartMs));
    }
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

// The bad shoot through each rail entry's own import, as a user who may
// not read what the superuser could: picked through the menus and typed
// into the picker, or dropped as a file manager does.
TEST_F(ImportMenuInputDay, RetouchNamesEveryBadFileOfAPick) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  logIn();
  openRail(QStringLiteral("人像初修"));
  createProject<PrProjectPane>(QStringLiteral("prEmptyCreateTile"), QStringLiteral("prProjectNameField"));
  auto* page = awaitChild<PrProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  const auto names = [&] {
    QStringList paths;
    if (page->session() && ViewUtilLoading::refCount() == 0)
      for (const PrImage& image : page->session()->images()) paths << image.path;
    return namesOf(paths);
  };
  walkBadShoot(QStringLiteral("retouch"),
               byMenu([&] { return page->findChild<QWidget*>(QStringLiteral("prUploadPlaceholder")); },
                      QStringLiteral("选择照片")),
               byMenu([&]() -> QWidget* { return page->photoList() ? page->photoList()->addButton() : nullptr; },
                      QStringLiteral("选择文件")),
               false, names, QStringLiteral("成功导入2张照片，5张无法读取"), true);
}

TEST_F(ImportMenuInputDay, FaceClusterNamesEveryBadFileOfAPick) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  logIn();
  openRail(QStringLiteral("人脸分片"));
  createProject<fc::FaceClusterPane>(QStringLiteral("fcEmptyCreateTile"), QStringLiteral("fcProjectName"),
                                     QStringLiteral("fcCreateProjectButton"));
  auto* page = awaitChild<fc::FcProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  fc::FcProjectDetailController* c = page->controller();
  // The empty view's tile, then the grid's once the photo shows.
  QPointer<QWidget> emptyTile = shownChild(page, QStringLiteral("fcPickImageTile"));
  ASSERT_TRUE(emptyTile);
  const auto gridTile = [&]() -> QWidget* {
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("fcPickImageTile")))
      if (w->isVisible() && w != emptyTile) return w;
    return nullptr;
  };
  walkBadShoot(
      QStringLiteral("face_cluster"), byMenu([&]() -> QWidget* { return emptyTile; }, QStringLiteral("选择照片")),
      byMenu(gridTile, QStringLiteral("选择照片")), false,
      [&] { return namesOfImages(c->images()); },
      QStringLiteral("成功导入2张照片，5张无法读取"), true);
}

TEST_F(ImportMenuInputDay, SmartPickNamesEveryBadFileOfAPick) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  logIn();
  SmartPickProjectDetailPage* page = e2e::newSmartPickProject(shell_, top_, QStringLiteral("坏文件"));
  ASSERT_NE(page, nullptr);
  SpProjectDetailController* c = page->controller();
  // Once photos are in, more come by a drop on the grid.
  walkBadShoot(
      QStringLiteral("smart_pick"), byDrop([&]() -> QWidget* { return page->grid()->dropTarget(); }),
      byMenu([&]() -> QWidget* { return page->grid()->importButton(); }, QStringLiteral("选择照片")), true,
      [&] { return namesOfImages(c->images()); },
      QStringLiteral("已跳过 4 张："), false);
  if (HasFatalFailure()) return;
  // The cut photo, taken by its header, says on its cell that it cannot be read, and why.
  qint64 cutId = -1;
  for (const SpImage& image : c->images())
    if (QFileInfo(image.path).fileName() == QStringLiteral("cut.jpg")) cutId = image.id;
  ASSERT_GE(cutId, 0);
  QWidget* stand = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        SpPhotoCell* cell = page->grid()->cellFor(cutId);
        return cell && (stand = cell->findChild<QWidget*>(QStringLiteral("spUnreadablePhoto"))) && stand->isVisible();
      },
      "the cut photo's cell", kStepMs));
  EXPECT_EQ(stand->accessibleName(), QStringLiteral("无法读取：图片已损坏或格式不受支持"));
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  QTest::qWait(400);
  imShot(top_, QStringLiteral("bad_smart_pick_cut_cell"));
}

TEST_F(ImportMenuInputDay, MattingNamesEveryBadFileOfAPick) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  auto* page = newModelProject<PmProjectPane, PmProjectDetailPage>(QStringLiteral("人像抠图"), QStringLiteral("pm"));
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  walkBadShoot(
      QStringLiteral("matting"),
      byMenu([&] { return page->findChild<QWidget*>(QStringLiteral("pmEmptyAddArea")); }, QStringLiteral("选择照片")),
      byMenu([&] { return page->findChild<QWidget*>(QStringLiteral("pmAddButton")); }, {}), false,
      [&] { return namesOfImages(c->images()); },
      QStringLiteral("已跳过 4 张："), false);
  if (HasFatalFailure()) return;
  // The cut photo's tile in the strip says it cannot be loaded, and why.
  PmPhotoThumb* cut = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (PmPhotoThumb* t : page->findChildren<PmPhotoThumb*>())
          if (t->isVisible() && t->toolTip() == QStringLiteral("cut.jpg")) cut = t;
        return cut && !cut->unreadableReason().isEmpty();
      },
      "the cut photo's tile", kStepMs));
  EXPECT_EQ(cut->unreadableReason(), QStringLiteral("图片已损坏或格式不受支持"));
  for (PmPhotoThumb* t : page->findChildren<PmPhotoThumb*>()) {
    if (t->isVisible() && t != cut) {
      EXPECT_TRUE(t->unreadableReason().isEmpty()) << t->toolTip().toStdString();
    }
  }
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  QTest::qWait(400);
  imShot(top_, QStringLiteral("bad_matting_cut_tile"));
}

// A 6000 by 4000 class photo: one row of five red squares, the stand-in
// detector's faces, over dark bodies in a hall.
void imWriteClassPhoto(const QString& path) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(QColor(60, 70, 88));
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    const int x = 600 + i * 1000;
    p.setBrush(QColor(30, 40, 70));
    p.drawRoundedRect(QRect(x - 150, 1830, 600, 900), 120, 120);
    p.fillRect(x, 1500, 300, 300, Qt::red);
  }
  p.end();
  ASSERT_TRUE(image.save(path, "JPG", 92)) << path.toStdString();
}

// 合影名单 takes a drop of a class photo with the person photos beside it:
// the bad ones among them are named, the rest become people.
TEST_F(ImportMenuInputDay, RosterNamesEveryBadPersonPhotoOfADrop) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const QString group = QDir(shoot_).filePath(QStringLiteral("000_class.jpg"));
  imWriteClassPhoto(group);
  if (HasFatalFailure()) return;
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  logIn();
  openRail(QStringLiteral("合影名单"));
  GprProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (pane = qobject_cast<GprProjectPane*>(shell_->currentPane())) != nullptr; },
                             "roster pane", kStepMs));
  DesktopImageDropTarget* target = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (target = pane->findChild<DesktopImageDropTarget*>()) && target->isVisible(); },
                             "drop target", kStepMs));
  QStringList dropped{group};
  for (const QString& n : badNames()) dropped << QDir(shoot_).filePath(n);
  dropped << hidden_;
  ASSERT_TRUE(testing_support::dropLocalFiles(target, dropped, [&] {
    QFile::remove(badAt("gone.jpg"));
    imShot(top_, QStringLiteral("bad_roster_1_dragging"));
  }));
  auto* create = awaitChild<QPushButton>(top_, QStringLiteral("gprCreateProjectButton"), kStepMs);
  ASSERT_NE(create, nullptr);
  imShot(top_, QStringLiteral("bad_roster_2_create"));
  pressUncovered(create);
  auto* page = awaitChild<GprProjectDetailPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  GprProjectDetailController* c = page->controller();
  const QString told = awaitBar(QStringLiteral("已跳过 "), 180000);
  ASSERT_TRUE(awaitCondition([&] { return !c->isBusy() && !c->idImages().isEmpty(); }, "the people", 180000));
  QStringList people;
  for (const GprIdImage& p : c->idImages()) people << p.displayName;
  people.sort();
  EXPECT_EQ(people, (QStringList{"a", "b", "cut", "deep"})) << people.join('|').toStdString();
  EXPECT_FALSE(c->groupFaces().isEmpty());
  QTest::qWait(500);
  imShot(top_, QStringLiteral("bad_roster_3_told"));
  std::cout << "[bad shoot] roster: " << imBars().join(QStringLiteral(" | ")).toStdString() << std::endl;
  for (const QString& n : badTold(false)) EXPECT_TRUE(told.contains(n)) << n.toStdString() << " in " << told.toStdString();
  EXPECT_TRUE(told.startsWith(QStringLiteral("已跳过 4 张："))) << told.toStdString();
  // The cut one, taken by its header, is named when its face is looked for.
  EXPECT_TRUE(imBars().contains(QStringLiteral("提示无法读取人物照：cut（图片已损坏或格式不受支持）")))
      << imBars().join('|').toStdString();
  // The match's summary counts it as unreadable, not as a photo without a face.
  QString summary;
  for (const QString& t : imBars())
    if (t.startsWith(QStringLiteral("提示已绑定 "))) summary = t;
  EXPECT_TRUE(summary.contains(QStringLiteral("1 张图片已损坏或格式不受支持")) &&
              !summary.contains(QStringLiteral("未检测到人脸")))
      << imBars().join('|').toStdString();
}

// 选片交付 over a folder with bad files among its photos, then a drop on
// its page of the photo below a hidden folder and one taken away while it
// was dragged.
TEST_F(ImportMenuInputDay, PickProjectNamesTheBadFilesOfItsFolderAndOfADrop) {
  writeBadShoot();
  if (HasFatalFailure()) return;
  const QString folder = work_.filePath(QStringLiteral("pick_shoot"));
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* n : {"a.jpg", "b.jpg", "cut.jpg", "fake.jpg", "zero.jpg", "locked.jpg"}) {
    ASSERT_TRUE(QFile::copy(badAt(n), QDir(folder).filePath(QString::fromLatin1(n)))) << n;
  }
  ASSERT_TRUE(QFile::setPermissions(QDir(folder).filePath(QStringLiteral("locked.jpg")), QFileDevice::Permissions()));
  const testing_support::UserRightsHeld rights({QThreadPool::globalInstance(), toolWorkPool()});
  ASSERT_TRUE(rights.binds());
  logIn();
  openRail(QStringLiteral("选片交付"));
  PpProjectPane* pane = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (pane = qobject_cast<PpProjectPane*>(shell_->currentPane())) != nullptr; },
                             "pick pane", kStepMs));
  QWidget* create = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (const char* name : {"ppEmptyCreateTile", "ppCreateProjectCard"})
          for (QWidget* w : pane->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) create = w;
        return create != nullptr;
      },
      "the create tile", kStepMs));
  pressUncovered(create);
  auto* body = awaitChild<QWidget>(top_, QStringLiteral("ppCreateProjectBody"), kStepMs);
  ASSERT_NE(body, nullptr);
  e2e::answerNextFolderPicker(folder);
  pressUncovered(body->findChild<QPushButton*>(QStringLiteral("ppCreateChooseFolder")));
  ASSERT_TRUE(awaitCondition(
      [&] { return body->findChild<QLabel*>(QStringLiteral("ppCreateFolder"))->text().contains(QDir(folder).dirName()); },
      "the folder chosen", kStepMs));
  pressUncovered(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")));
  auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  PickPhotoController* c = page->controller();
  const auto names = [&] {
    QStringList out;
    for (const LocalPhotoPtr& p : c->photoList()) out << p->name;
    out.sort();
    return out;
  };
  ASSERT_TRUE(awaitCondition([&] { return !c->isLoading() && !c->photoList().isEmpty(); }, "the folder read",
                             e2e::kFirstStartMs));
  EXPECT_EQ(awaitBar(QStringLiteral("已跳过 ")),
            QStringLiteral("已跳过 3 张：fake.jpg（不是可识别的图片）、locked.jpg（没有权限）、zero.jpg（文件为空）"));
  QTest::qWait(500);
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "cut.jpg"})) << names().join('|').toStdString();
  // The cut photo's cell says it cannot be loaded, and why; the whole ones show.
  PickPhotoGridCanvas* grid = page->grid()->canvas();
  const auto reasons = [&] {
    QStringList out;
    for (int i = 0; i < grid->photos().size(); ++i)
      out << grid->photos()[i]->name + QLatin1Char('=') + grid->failureReason(i);
    out.sort();
    return out;
  };
  const QStringList expectedReasons{"a.jpg=", "b.jpg=", "cut.jpg=图片已损坏或格式不受支持"};
  EXPECT_TRUE(awaitCondition([&] { return reasons() == expectedReasons; }, "the cut photo's cell", kStepMs))
      << reasons().join('|').toStdString();
  imShot(top_, QStringLiteral("bad_pick_1_folder"));
  std::cout << "[bad shoot] pick folder: " << imBars().join(QStringLiteral(" | ")).toStdString() << std::endl;
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();
  // A click on it opens the viewer, which says it cannot read it.
  int cutAt = -1;
  for (int i = 0; i < grid->photos().size(); ++i)
    if (grid->photos()[i]->name == QStringLiteral("cut.jpg")) cutAt = i;
  ASSERT_GE(cutAt, 0);
  windowClick(grid, grid->layout().cells[cutAt].center().toPoint());
  PickGalleryPage* viewer = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* r : DialogRoute::openRoutes())
          if (auto* v = r->findChild<PickGalleryPage*>()) viewer = v;
        return viewer && viewer->isVisible() && viewer->photoView()->pictureFailed();
      },
      "the viewer on the cut photo", kStepMs));
  QTest::qWait(400);
  imShot(top_, QStringLiteral("bad_pick_1b_cut_in_viewer"));
  windowKey(viewer, Qt::Key_Escape);
  ASSERT_TRUE(awaitCondition(
      [&] {
        for (DialogRoute* r : DialogRoute::openRoutes())
          if (r->findChild<PickGalleryPage*>()) return false;
        return true;
      },
      "the viewer closed", kStepMs));

  ASSERT_TRUE(testing_support::dropLocalFiles(page->dropTarget(), {hidden_, badAt("gone.jpg")}, [&] {
    QFile::remove(badAt("gone.jpg"));
    imShot(top_, QStringLiteral("bad_pick_2_dragging"));
  }));
  const QString told = awaitBar(QStringLiteral("已跳过 "));
  EXPECT_EQ(told, QStringLiteral("已跳过 1 张：gone.jpg（文件不存在）"));
  EXPECT_TRUE(awaitCondition([&] { return names().contains(QStringLiteral("deep.jpg")); }, "the dropped photo",
                             e2e::kFirstStartMs))
      << names().join('|').toStdString();
  QTest::qWait(500);
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "cut.jpg", "deep.jpg"})) << names().join('|').toStdString();
  imShot(top_, QStringLiteral("bad_pick_3_drop_told"));
  std::cout << "[bad shoot] pick drop: " << imBars().join(QStringLiteral(" | ")).toStdString() << std::endl;
  for (InfoBarEntry* bar : top_->findChildren<InfoBarEntry*>()) bar->dismiss();

  // Copied into the folder while the page is open: the watch screens them as
  // the first scan did.
  for (const auto& [from, to] : {std::pair{"fake.jpg", "note2.jpg"}, std::pair{"zero.jpg", "empty2.jpg"},
                                 std::pair{"a.jpg", "late.jpg"}})
    ASSERT_TRUE(QFile::copy(badAt(from), QDir(folder).filePath(QString::fromLatin1(to)))) << to;
  EXPECT_EQ(awaitBar(QStringLiteral("已跳过 ")),
            QStringLiteral("已跳过 2 张：empty2.jpg（文件为空）、note2.jpg（不是可识别的图片）"));
  EXPECT_TRUE(awaitCondition([&] { return names().contains(QStringLiteral("late.jpg")); }, "the copied photo",
                             e2e::kFirstStartMs))
      << names().join('|').toStdString();
  QTest::qWait(800);
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "cut.jpg", "deep.jpg", "late.jpg"})) << names().join('|').toStdString();
  imShot(top_, QStringLiteral("bad_pick_4_copied_in_told"));
  std::cout << "[bad shoot] pick watch: " << imBars().join(QStringLiteral(" | ")).toStdString() << std::endl;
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
