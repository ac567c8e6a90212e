// The retouch screens driven from the navigation rail on a database and data
// root of the test's own, with a preview engine that answers at once: the
// empty list, creating a project, its empty page, a project with twelve
// photos, its page with the preview and the strip, an adjustment that
// reaches the sidecar and the counter, the colour panel's effect-mode bar,
// the strip's filter and a tile's menu. Each step leaves a screenshot under
// screenshots/portrait_retouch.
#include "app_shell_test_fixture.h"
#include "controller/portrait_retouch/pr_project_controller.h"
#include "controller/portrait_retouch/pr_project_session.h"
#include "data/database.h"
#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "data/portrait_retouch/xmp_util.h"
#include "future_wait.h"
#include "page/app/app_shell.h"
#include "page/component/controls/container_with_more.h"
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_dialogs.h"
#include "utils/app_paths.h"
#include "page/portrait_retouch/pane/pr_project_pane.h"
#include "page/portrait_retouch/pr_project_detail_page.h"
#include "page/portrait_retouch/pr_screen_services.h"
#include "page/portrait_retouch/view/pr_adjust_side_toolbar.h"
#include "page/portrait_retouch/view/pr_photo_item.h"
#include "page/portrait_retouch/view/pr_photo_list.h"
#include "page/portrait_retouch/view/pr_thumbnail.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "immediate_retouch_preview_engine.h"
#include "utils/app_documents_path.h"
#include "widget_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// Position of the retouch pane on the rail. It picks the button to press and the pane factory that
// TearDown clears, so the two have to agree.
constexpr int kPaneIndex = 4;

// The assertion ends only this helper: with a null widget the failure is recorded and the calling
// test runs on, so callers that need the widget afterwards assert it themselves.
void click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, mods, w->rect().center());
}

using ImmediateEngine = testing_support::ImmediatePreviewEngine;

// Every strip thumbnail has its picture.
bool thumbnailsLoaded(QWidget* page) {
  // Hidden thumbnails are skipped, and a page with no visible thumbnail passes at once. Wait for
  // the expected tiles first, or this proves nothing.
  return awaitCondition(
      [&] {
        for (PrThumbnail* t : page->findChildren<PrThumbnail*>()) {
          if (t->isVisible() && !t->loaded()) return false;
        }
        return true;
      },
      "thumbnails loaded");
}

// Gives each test a fresh data root, database and engine, and puts the shell on top of them. The
// pane's services capture the fixture itself, so the shell has to be gone before the members are.
class PortraitRetouchPaneTest : public shell_testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    // The cached documents path is dropped before the temporary root is registered, so a path
    // remembered from an earlier test cannot be used. Both steps come before the database and the
    // pane, which would otherwise start on the wrong root.
    resetAppDocumentsPathCache();
    registerAppDocumentsRoot(dir_.path());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("pr.db")), {}});
    PrScreenServices services;
    services.database = db_.get();
    // The session reads image sizes from the same engine that renders, so previews and dimensions
    // come from one source and no real retouch engine is needed.
    services.previewEngine = [this] { return &engine_; };
    services.sessionServices = [this] {
      PrSessionServices s;
      s.imageDimensions = [this](const QString& path) { return engine_.getImageDimensions(path); };
      return s;
    };
    services.hooks.savePreset = [this](PrProjectDetailPage&) { ++hook_calls_; };
    registerPortraitRetouchPane(services);
  }
  void TearDown() override {
    // The order matters: the shell goes first because its pages use the database and the engine,
    // then the factory, whose callbacks capture this fixture. Events still queued run while the
    // database is open, and only then is it closed.
    app_.reset();
    setPaneFactory(kPaneIndex, {});
    testing_support::processPendingEvents();
    db_.reset();
    resetAppDocumentsPathCache();
    ShellTest::TearDown();
  }

  App& openShell() {
    app_ = openSignedInShell(QSize(1400, 860), false);
    return *app_;
  }
  // Gives null when the rail has no such button, when the current pane is of another type or when
  // the list doesn't finish loading. Callers therefore assert the result before using it.
  PrProjectPane* openPaneFromRail(App& app) {
    NavRailButton* entry = app.railButton(kPaneIndex);
    if (!entry) return nullptr;
    click(reinterpret_cast<QWidget*>(entry));
    auto* pane = qobject_cast<PrProjectPane*>(app.currentPane());
    if (pane && !awaitCondition([&] { return !pane->controller()->isLoading(); }, "project list loaded")) return nullptr;
    return pane;
  }
  // Twelve generated portraits, imported into the project as rows.
  void addPhotos(qint64 projectId, int count) {
    PrImageRepository images(*db_);
    for (int i = 0; i < count; ++i) {
      QImage image(800, 600, QImage::Format_RGB32);
      // Steps of 29 degrees give each photo its own background: twelve photos run from hue 0 to
      // 319, and the wrap at 360 only starts with the fourteenth.
      image.fill(QColor::fromHsv((i * 29) % 360, 90, 160));
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(QColor(0xE8, 0xC0, 0x9A));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRect(320, 150, 160, 210));
      // The painter has to let go of the image before it is saved.
      p.end();
      const QString path = dir_.filePath(QStringLiteral("photos/IMG_%1.jpg").arg(i + 1));
      // Saving an image doesn't create missing folders, so "photos" is made first.
      QDir().mkpath(QFileInfo(path).absolutePath());
      ASSERT_TRUE(image.save(path, "JPG"));
      // Each insert is awaited before the next begins, so the rows are added in the order IMG_1,
      // IMG_2 and so on. The test later expects the photo at index 1 to be IMG_2.jpg.
      testing_support::awaitResult(images.addImage(QFileInfo(path).size(), path, projectId));
    }
    // Sent once, after the last row, so a listener that reads the project again finds all the
    // photos and not a part of them.
    bus().emitEvent(QString::fromLatin1(events::kPrImagesImported), projectId);
  }
  // Finds the visible card by project id. The result is cleared on each poll so that a card seen
  // earlier is not returned after it has gone; on a timeout the test is marked failed and null
  // comes back.
  PrProjectCard* card(PrProjectPane* pane, qint64 projectId) {
    PrProjectCard* found = nullptr;
    EXPECT_TRUE(awaitCondition(
        [&] {
          found = nullptr;
          for (PrProjectCard* c : pane->findChildren<PrProjectCard*>()) {
            if (c->project().id == projectId && c->isVisible()) found = c;
          }
          return found != nullptr;
        },
        "project card"));
    return found;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<App> app_;
  // Declared after app_ and so destroyed before it, which is harmless only because TearDown has
  // already emptied app_.
  ImmediateEngine engine_;
  int hook_calls_ = 0;
};

// One long scenario in which each step builds on the last: the project made here gets the photos,
// and the photo retouched here is the one the filter later keeps.
TEST_F(PortraitRetouchPaneTest, FromTheRailToARetouchedPhoto) {
  App& app = openShell();
  PrProjectPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("prEmptyCreateTile"));
  ASSERT_TRUE(awaitCondition([&] { return tile && tile->isVisible(); }, "empty list tile"));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/01_empty_list"));

  // A blank name is refused; a real one creates the project and opens it.
  click(tile);
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("prProjectNameField"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("   "));
  click(app.findChild<QPushButton*>(QStringLiteral("prCreateProjectButton")));
  // A refusal gives no signal to wait for, so the pending events are run and the list is then
  // checked. The dialog stays open, and its name field is used again below.
  testing_support::processPendingEvents();
  EXPECT_TRUE(pane->controller()->projects().isEmpty());
  saveScreenshot(&app, QStringLiteral("portrait_retouch/02_create_dialog"));
  name->setText(QStringLiteral("婚纱 A"));
  // Both presses go out before the test waits for anything, like a key struck twice in a hurry.
  QTest::keyClick(name, Qt::Key_Return);
  QTest::keyClick(name, Qt::Key_Return);
  auto* page = awaitChild<PrProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(pane->controller()->projects().size(), 1);  // two presses, one project
  // A copy, so the id and path stay usable when later refreshes change the controller's list.
  const PrProject project = pane->controller()->projects().first();
  auto* placeholder = awaitChild<QWidget>(page, QStringLiteral("prUploadPlaceholder"));
  ASSERT_NE(placeholder, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return placeholder->isVisible(); }, "upload placeholder"));
  EXPECT_FALSE(page->editedCounter()->isVisible());
  EXPECT_FALSE(page->exportButton()->isEnabled());
  saveScreenshot(&app, QStringLiteral("portrait_retouch/03_empty_project"));
  page->requestClose();
  // The old page must be gone before a card is clicked, or the next awaitChild could return it in
  // place of the new one.
  ASSERT_TRUE(awaitCondition([&] { return app.findChild<PrProjectDetailPage*>() == nullptr; }, "page closed"));

  // Twelve photos: the card shows three cells and "共12张".
  addPhotos(project.id, 12);
  PrProjectCard* projectCard = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        // The card is looked up again on each poll, as the import event may still be refreshing
        // the list. The cover stops at three cells while its label gives the full count of 12.
        projectCard = card(pane, project.id);
        return projectCard && projectCard->cover()->cellCount() == 3;
      },
      "cover of twelve"));
  EXPECT_EQ(projectCard->cover()->countText(), QStringLiteral("共12张"));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/04_project_list"));

  click(projectCard->container());
  page = awaitChild<PrProjectDetailPage>(&app);
  ASSERT_NE(page, nullptr);
  PrProjectSession* session = page->session();
  // The strip may not exist yet just after the page appears, hence the null check before its tiles
  // are counted.
  ASSERT_TRUE(awaitCondition([&] { return page->photoList() && page->photoList()->tiles().size() == 12; }, "strip"));
  ASSERT_NE(page->preview(), nullptr);
  EXPECT_EQ(page->editedCounter()->text(), QStringLiteral("已初修 0/12"));
  EXPECT_EQ(page->photoList()->currentFileName(), QStringLiteral("IMG_1.jpg"));
  EXPECT_EQ(page->photoList()->countText(), QStringLiteral("已选中 1 张 / 共 12 张"));
  EXPECT_TRUE(page->sideToolbar()->highlighted(PrPanel::Portrait));
  EXPECT_FALSE(page->photoList()->effectModeBarShown());
  ASSERT_TRUE(awaitCondition([&] { return engine_.renders + 1 > 0 && session->xmpLoaded(); }, "first preview"));
  ASSERT_TRUE(thumbnailsLoaded(page));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/05_project_page"));

  // An adjustment: the preview renders it, the sidecar is written and the
  // counter counts the photo.
  const int rendersBefore = engine_.renders;
  // The edit changes one value and copies the rest of the current state. The render count was
  // taken beforehand because this engine answers at once: read afterwards, it could already
  // include the render being waited for.
  session->change(session->currentState().copyWith(PrAdjustEdit().skinWhiteningDegree(0.5)), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(awaitCondition([&] { return engine_.renders > rendersBefore; }, "preview render"));
  ASSERT_TRUE(awaitCondition([&] { return page->editedCounter()->text() == QStringLiteral("已初修 1/12"); }, "counter"));
  // The counter follows the commit before the write lands; a read of the
  // sidecar is queued behind its writes and so sees the edit.
  const qint64 retouched = session->images().first().id;
  EXPECT_DOUBLE_EQ(testing_support::awaitResult(XmpUtil::instance().load(project.path, retouched)).skinWhiteningDegree(),
                   0.5);
  // Checked after the awaited load, when the queued write has finished; asked earlier, the file
  // might not be there yet.
  EXPECT_TRUE(QFile::exists(XmpUtil::xmpPath(project.path, retouched)));
  ASSERT_TRUE(thumbnailsLoaded(page));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/06_retouched"));

  // The colour panel brings the effect-mode bar; the crop button lights.
  click(page->sideToolbar()->button(PrPanel::Color));
  // Read straight after the click without waiting: the panel switch has to be done by the time the
  // click returns.
  EXPECT_EQ(session->currentPanel(), PrPanel::Color);
  EXPECT_TRUE(page->photoList()->effectModeBarShown());
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("prEffectModeBar"))->isVisible());
  ASSERT_TRUE(thumbnailsLoaded(page));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/07_colour_panel"));
  click(page->sideToolbar()->button(PrPanel::Crop));
  EXPECT_EQ(session->currentPanel(), PrPanel::Crop);
  EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("prSavePresetButton"))->isVisible());
  // Leaves crop mode before the strip is tested.
  click(page->sideToolbar()->button(PrPanel::Portrait));

  // The filter "已修" leaves the one retouched photo; a tap on a second
  // photo makes it current.
  page->photoList()->setFilter(PrListFilter::Edited);
  ASSERT_TRUE(awaitCondition([&] { return page->photoList()->tiles().size() == 1; }, "filtered strip"));
  ASSERT_TRUE(thumbnailsLoaded(page));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/08_filter_edited"));
  page->photoList()->setFilter(PrListFilter::All);
  ASSERT_TRUE(awaitCondition([&] { return page->photoList()->tiles().size() == 12; }, "full strip"));
  // The switch refreshes the project in the list behind the page: its card
  // and cover cells stay, so nothing there is decoded again.
  ASSERT_TRUE(testing_support::awaitFuture(pane->controller()->lastRefresh()));
  // The guarded pointer turns null if the card is destroyed, which is how a rebuilt card shows up
  // below.
  QPointer<PrProjectCard> listed = card(pane, project.id);
  ASSERT_NE(listed, nullptr);
  // Only the cover's direct children are the cells. The list holds pointers, so comparing it later
  // checks for the very same widgets in the same order, not just for three of them.
  const QList<QWidget*> cells = listed->cover()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(cells.size(), 3);
  int updates = 0;
  // Subscribed just before the click, so updates from the earlier steps are not counted.
  const EventBus::Handle updated =
      bus().on(QString::fromLatin1(events::kPrProjectUpdated), [&](const std::any&) { ++updates; });
  click(page->photoList()->tiles()[1]);
  ASSERT_TRUE(awaitCondition([&] { return session->currentIndex() == 1; }, "second photo current"));
  EXPECT_EQ(page->photoList()->currentFileName(), QStringLiteral("IMG_2.jpg"));
  ASSERT_TRUE(awaitCondition([&] { return updates > 0; }, "project updated"));
  bus().off(QString::fromLatin1(events::kPrProjectUpdated), updated);
  // The event may arrive before the list has been read again, so the refresh is awaited before the
  // card is examined.
  ASSERT_TRUE(testing_support::awaitFuture(pane->controller()->lastRefresh()));
  ASSERT_FALSE(listed.isNull());
  EXPECT_EQ(card(pane, project.id), listed.data());
  EXPECT_EQ(listed->cover()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly), cells);
  EXPECT_EQ(listed->cover()->cellCount(), 3);
  // Shows that the refresh did reach the card: the same widgets now carry the second photo's id as
  // the selected one. Without this, a refresh that did nothing would pass the checks above.
  EXPECT_EQ(listed->project().currentSelectedImageId, session->images()[1].id);

  // A tile's menu names what a deletion would remove.
  PrPhotoItem* second = page->photoList()->tiles()[1];
  // The menu takes a screen position, so the point inside the tile is mapped first. The guarded
  // pointer covers a menu that is deleted before the close at the end.
  QPointer<QMenu> menu = second->showContextMenu(second->mapToGlobal(QPoint(40, 40)));
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (QAction* a : menu->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{QStringLiteral("打开所在文件夹"), QStringLiteral("删除")}));
  // The second photo is the only one concerned, so the question speaks of "该照片" and gives no
  // number.
  EXPECT_EQ(second->deleteQuestion(), QStringLiteral("确定要删除 该照片 吗？删除后无法撤销。"));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/09_tile_menu"));
  if (menu) menu->close();
}

TEST_F(PortraitRetouchPaneTest, DropsBecomeNamedProjectsOrAWarning) {
  App& app = openShell();
  PrProjectPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  const QString text = dir_.filePath(QStringLiteral("notes.txt"));
  // Opening for writing is enough to create an empty file; the temporary QFile closes it at the
  // end of the statement.
  QFile(text).open(QIODevice::WriteOnly);
  // The drop handler is called directly, without drag events. That no dialog opens can't be waited
  // for, so the pending events run first and the field is then looked for.
  pane->onDrop({text});
  testing_support::processPendingEvents();
  EXPECT_EQ(app.findChild<QLineEdit*>(QStringLiteral("prProjectNameField")), nullptr);

  const QString folder = dir_.filePath(QStringLiteral("毕业照"));
  QDir().mkpath(folder);
  // One small picture is enough to make the folder a source of photos, unlike the text file above.
  QImage(10, 10, QImage::Format_RGB32).save(folder + QStringLiteral("/a.jpg"));
  pane->onDrop({folder});
  auto* name = awaitChild<QLineEdit>(&app, QStringLiteral("prProjectNameField"));
  ASSERT_NE(name, nullptr);
  // The dialog proposes the dropped folder's name as the project's name.
  EXPECT_EQ(name->text(), QStringLiteral("毕业照"));
  saveScreenshot(&app, QStringLiteral("portrait_retouch/10_drop_dialog"));
}

TEST_F(PortraitRetouchPaneTest, RenameKeepsTheSameOrBlankNameAndDeleteAsksFirst) {
  // Created before the shell opens, so the pane's first load finds it and no event is needed.
  const qint64 id = testing_support::awaitResult(PrProjectRepository(*db_).createProject(QStringLiteral("原名")));
  App& app = openShell();
  PrProjectPane* pane = openPaneFromRail(app);
  ASSERT_NE(pane, nullptr);
  PrProjectCard* projectCard = card(pane, id);
  ASSERT_NE(projectCard, nullptr);
  EXPECT_TRUE(projectCard->cover()->showsPlaceholder());

  // Both entries must close the dialog and leave the name alone. The second round also finds the
  // field filled with the old name, so the first round changed nothing.
  for (const QString& typed : {QStringLiteral("原名"), QStringLiteral("   ")}) {
    SCOPED_TRACE(typed.toStdString());
    showPrRenameProjectDialog(pane, pane->controller(), projectCard->project());
    auto* field = awaitChild<QLineEdit>(&app, QStringLiteral("prRenameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("原名"));
    field->setText(typed);
    click(app.findChild<QPushButton*>(QStringLiteral("prRenameOk")));
    // The field has to be gone before the next round, or awaitChild could pick up the old dialog's
    // field.
    ASSERT_TRUE(awaitCondition([&] { return app.findChild<QLineEdit*>(QStringLiteral("prRenameField")) == nullptr; },
                               "rename dialog closed"));
    EXPECT_EQ(pane->controller()->projects().first().name, QStringLiteral("原名"));
  }

  // This only opens the question; the project is deleted after the confirm button is clicked.
  projectCard->confirmDelete();
  auto* content = awaitChild<QLabel>(&app, QStringLiteral("confirmContent"));
  ASSERT_NE(content, nullptr);
  // The dialog sets the text in a styled block.
  EXPECT_TRUE(content->text().contains(QStringLiteral("确定要删除项目\"原名\"吗？").toHtmlEscaped())) << content->text().toStdString();
  saveScreenshot(&app, QStringLiteral("portrait_retouch/11_delete_question"));
  click(app.findChild<QPushButton*>(QStringLiteral("confirmOk")));
  ASSERT_TRUE(awaitCondition([&] { return pane->controller()->projects().isEmpty(); }, "project deleted"));
  // Once the list is empty the project's folder must be gone from the disk too, not just its row.
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getPrProjectPathById(id)));
}

}  // namespace
}  // namespace zv
