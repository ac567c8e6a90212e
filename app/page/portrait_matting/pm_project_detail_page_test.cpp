// The matting page's own messages and controls, over the real page and
// database with an engine that answers at once: a chosen folder that is
// gone, one without photos, a photo whose size the engine cannot read,
// imports before the models are there, the upload menu, and closing while
// a batch runs.
#include "page/portrait_matting/pm_project_detail_page.h"
#include "page/component/controls/menu_entry.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QMouseEvent>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controller/portrait_matting/pm_project_detail_controller.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/dark_look.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/model_download/feature_model_area.h"
#include "page/component/photo_tool/photo_tool_pickers.h"
#include "database/pr_db_fixture.h"
#include "info_bar_texts.h"
#include "packed_rgba_bytes.h"
#include "picker_shown.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_matting/pm_background_grid.h"
#include "page/portrait_matting/pm_preview_panel.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "page/component/feedback/view_util_loading.h"
#include "utils/data_errors.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"
#include "storage/app_storage.h"
#include "url_catcher.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::awaitResult;
using testing_support::shownInfoBarTexts;

// The program's dark palette while a test looks at colours, as the program
// installs it at start.
struct DarkLookForTest {
  // The member initialiser runs before the constructor's body, so this holds the palette from
  // before the dark one goes in. The destructor puts it back on each way out of a test, an ASSERT
  // that returns early included.
  QPalette saved = QApplication::palette();
  DarkLookForTest() { QApplication::setPalette(darkAppPalette()); }
  ~DarkLookForTest() { QApplication::setPalette(saved); }
};

// Runs the real page and database against scripted services. A test sets the switches below, opens
// the page, and answers the held promises itself to choose the order in which the engine replies.
// Most switches are read when a service is called, so they can change while the page is open;
// systemPickers_ is read once, when services() builds the struct, and has to be set before the
// page opens.
class PmDetailPageTexts : public testing_support::PrDbFixture {
 protected:
  // The project row comes first because open() and openInRoute() read it back by projectId_. The
  // host has to be shown, since isVisible() is false for each child of a hidden window and many
  // checks here ask for visible widgets.
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId_ = awaitResult(PmProjectRepository(db()).createProject(QStringLiteral("毕业照")));
    host_ = std::make_unique<QWidget>();
    host_->resize(1400, 860);
    host_->show();
  }
  // Ends what a test left unanswered while the page and the database still exist, so nothing waits
  // on a promise of a finished test. Then the widgets go, the overlays are released, pending
  // events run, and the database is closed last, as those events may still reach it.
  void TearDown() override {
    for (const auto& ask : sizeAsks_) {
      if (ask.second->future().isFinished()) continue;
      // A size read ends with an exception, so whoever waits gets a failure and no made-up size.
      // setException() alone does not end the future; finish() has to follow.
      ask.second->setException(std::make_exception_ptr(StateError(QStringLiteral("测试结束"))));
      ask.second->finish();
    }
    for (const auto& reply : previewAsks_) {
      if (!reply->future().isFinished()) reply->finish();
    }
    for (const auto& reply : exportReplies_) {
      if (!reply->future().isFinished()) reply->finish();
    }
    for (const auto& reply : sheetReplies_) {
      if (!reply->future().isFinished()) reply->finish();
    }
    // open() gives the page host_ as its parent, so resetting host_ deletes it. The plain pointer
    // is cleared first so that it does not dangle.
    page_ = nullptr;
    host_.reset();
    ViewUtilLoading::releaseAll();
    testing_support::processPendingEvents();
    PrDbFixture::TearDown();
  }
  // Builds the services the page gets. The lambdas capture the fixture, so the page and its
  // controller must not call them once the test object is gone.
  PmScreenServices services() {
    PmScreenServices s;
    s.database = &db();
    s.pickFolder = [this](QWidget*, const QString&) { return folderAnswer_; };
    s.pickImageFiles = [this](QWidget*) {
      ++pickCalls_;
      return pickedFiles_;
    };
    // Has to come after the two pickers above are set: whatever it puts into s replaces the
    // scripted answers, and in the other order they would replace it.
    if (systemPickers_) useSystemPhotoToolPickers(s);
    s.detailServices = [this] {
      PmDetailServices e;
      // Read at the call, so the answer follows modelsPresent_ as it stands when the controller
      // checks.
      e.checkModels = [this] { return QtFuture::makeReadyFuture(modelsPresent_); };
      e.ensureModelLoaded = [] { return QtFuture::makeReadyFuture(); };
      e.warmupEngine = [] { return QtFuture::makeReadyFuture(); };
      e.warmedUp = [] { return true; };
      const auto broken = [] { return std::make_exception_ptr(StateError(QStringLiteral("无法解码图片"))); };
      // Three outcomes: held for the test, the bytes of previewReply_, or a failure where no bytes
      // are set. The hold is looked at first, so it wins even when previewReply_ has a value.
      e.preview = [this, broken](const QString&, double) {
        if (holdPreviews_) {
          // A QPromise cannot be copied, so it sits in a shared pointer: the list keeps it alive
          // for the test while the caller holds just its future.
          auto reply = std::make_shared<QPromise<QByteArray>>();
          reply->start();
          previewAsks_ << reply;
          return reply->future();
        }
        return previewReply_ ? QtFuture::makeReadyFuture(*previewReply_)
                             : QtFuture::makeExceptionalFuture<QByteArray>(broken());
      };
      // The path is kept with the promise, so a test can count the reads of one photo and answer
      // them apart from the others. Unheld reads give photoSize_ whatever the file holds:
      // writePhoto() makes 64 x 48 pixels, yet a test may have the engine report 4000 x 6000.
      e.imageSize = [this, broken](const QString& path) {
        if (holdSizes_) {
          auto reply = std::make_shared<QPromise<QSize>>();
          reply->start();
          sizeAsks_.append({path, reply});
          return reply->future();
        }
        return sizesReadable_ ? QtFuture::makeReadyFuture(photoSize_) : QtFuture::makeExceptionalFuture<QSize>(broken());
      };
      e.loadSpecs = [this] { return QtFuture::makeReadyFuture(specs_); };
      // Returns a real JPEG of the size asked for, filled with one blue, so the layout dialog has
      // something it can decode. Subject, crop and background are ignored.
      e.renderTile = [](const QByteArray&, quint32, quint32, const MattingSubjectArgs&, const MattingCropArgs&,
                        const MattingBackgroundArgs&, quint32 w, quint32 h) {
        QImage tile(int(w), int(h), QImage::Format_RGB32);
        tile.fill(QColor(30, 90, 200));
        QByteArray jpeg;
        QBuffer out(&jpeg);
        tile.save(&out, "JPEG");
        return QtFuture::makeReadyFuture(jpeg);
      };
      // Writes no file. The output path is noted before the hold is looked at, so sheetPaths_ also
      // counts sheets whose answer is still open.
      e.layoutExport = [this](const QString&, const QString& output, double, const MattingSubjectArgs&,
                              const MattingCropArgs&, const MattingBackgroundArgs&, const MattingSheetArgs&) {
        sheetPaths_ << output;
        if (!holdSheets_) return QtFuture::makeReadyFuture(QStringLiteral("Id photo layout export completed"));
        auto reply = std::make_shared<QPromise<QString>>();
        reply->start();
        sheetReplies_ << reply;
        return reply->future();
      };
      e.releaseEngine = [this] {
        ++engineReleases_;
        return QtFuture::makeReadyFuture(QString());
      };
      // Each photo's file is written when the test says so.
      e.exportImage = [this](const QString& input, const QString& output, double, const MattingSubjectArgs&,
                             const MattingCropArgs&, const MattingBackgroundArgs&) {
        // The input, the promise and the output are appended within one call, so index i in
        // exportCalls_, exportReplies_ and replyPaths_ belongs to the same photo. There is no
        // unheld path here: a batch goes on only when the test answers.
        exportCalls_ << input;
        auto reply = std::make_shared<QPromise<QString>>();
        reply->start();
        exportReplies_ << reply;
        replyPaths_ << output;
        return reply->future();
      };
      return e;
    };
    return s;
  }
  // Reads the row afresh at each call, so a page opened later in a test gets the project as the
  // database has it then. The result is dereferenced unchecked, so projectId_ must name an
  // existing row.
  PmProject project() { return *awaitResult(PmProjectRepository(db()).getProject(projectId_)); }
  // Opening runs two things side by side, the load of the photos and the check of the models; a
  // test may look at the page once neither is under way.
  bool settled(PmProjectDetailPage* page) {
    return !page->controller()->loading() && !page->controller()->checkingModels();
  }
  // Puts the page straight into the host without a route, so DialogRoute::openRoutes() lists just
  // the dialogs a test opens. Tests that close the page use openInRoute(). No layout holds the
  // page here, hence the resize by hand.
  PmProjectDetailPage* open() {
    page_ = new PmProjectDetailPage(project(), services(), nullptr, {}, host_.get());
    page_->resize(host_->size());
    page_->show();
    // Also compares modelsReady() with modelsPresent_, so that where the models are present a test
    // goes on only once the controller counts them as ready. A timeout marks the test failed but
    // still returns the page.
    EXPECT_TRUE(awaitCondition([&] { return settled(page_) && page_->controller()->modelsReady() == modelsPresent_; },
                               "page ready"));
    return page_;
  }
  // As the pane opens it: in a route over the window.
  PmProjectDetailPage* openInRoute() {
    openPmProjectDetailPage(host_.get(), project(), services());
    // findChild() gives one match, so an earlier page has to be gone before a second is opened, or
    // the old one could come back here. page_ stays null on this way in.
    auto* page = host_->findChild<PmProjectDetailPage*>();
    EXPECT_NE(page, nullptr);
    if (page) {
      EXPECT_TRUE(awaitCondition([&] { return settled(page); }, "page ready"));
    }
    return page;
  }
  // Makes the folders on the way, so a name may hold subfolders such as "读/a.jpg". The suffix
  // picks the format: a .jpg may shift the flat colour a little, so pixel checks against it need
  // some tolerance, while a .png keeps it exactly.
  QString writePhoto(const QString& name) {
    const QString path = tempPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 90));
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // Writes the row straight into the database, past the controller and its import checks. The
  // tests call it before the page opens, so the photo is there from the first load.
  void addPhotoRow(const QString& path) {
    awaitResult(PmImageRepository(db()).addImage(projectId_, path, QFileInfo(path).size()));
  }
  // More than one widget can carry a name, for instance one from an earlier screen that is now
  // hidden, so this goes on to the first that is visible. A null result means none is on screen,
  // which some tests wait for.
  QWidget* visibleChild(const QString& name) {
    for (QWidget* w : host_->findChildren<QWidget*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  QStringList bars(InfoBarSeverity severity) { return shownInfoBarTexts(host_.get(), severity); }
  // One ID-photo size on offer, the first a photo takes when its crop goes on.
  static IdPhotoSpecsConfig twoInchOnly() {
    // The pixel size is the paper size at 300 dots per inch: 35 / 25.4 * 300 is about 413 and 49 /
    // 25.4 * 300 about 579.
    return IdPhotoSpecsConfig::parseConfigPayload(QJsonDocument::fromJson(
        R"([{"id":"two_inch","name":"二寸","widthPx":413,"heightPx":579,"widthMm":35,"heightMm":49}])").array());
  }

  qint64 projectId_ = 0;
  std::unique_ptr<QWidget> host_;
  // Owned by host_ and set by open() alone.
  PmProjectDetailPage* page_ = nullptr;
  QString folderAnswer_;
  bool modelsPresent_ = true;
  // Off by default, so a test that does not set it gets a failed read for each size it does not
  // hold.
  bool sizesReadable_ = false;
  QSize photoSize_{64, 48};  // as the engine reads it
  std::optional<IdPhotoSpecsConfig> specs_;
  QStringList sheetPaths_;
  bool holdSheets_ = false;  // each sheet waits for the test's answer
  QList<std::shared_ptr<QPromise<QString>>> sheetReplies_;
  int engineReleases_ = 0;
  // The packed RGBA bytes given for each cut-out that is not held. While empty, such a cut-out
  // fails with a StateError.
  std::optional<QByteArray> previewReply_;
  bool holdPreviews_ = false;  // each cut-out waits for the test's answer
  QList<std::shared_ptr<QPromise<QByteArray>>> previewAsks_;
  bool systemPickers_ = false;  // the program's own pickers, not the test's answers
  bool holdSizes_ = false;  // each size read waits for the test's answer
  // One entry for each read, in the order asked. A photo read twice has two entries, which is how
  // a repeated read is told from a kept answer.
  QList<std::pair<QString, std::shared_ptr<QPromise<QSize>>>> sizeAsks_;  // packed pixels of every cut-out; none: the engine fails
  QStringList pickedFiles_;
  int pickCalls_ = 0;
  QStringList exportCalls_;
  QStringList replyPaths_;
  QList<std::shared_ptr<QPromise<QString>>> exportReplies_;
};

TEST_F(PmDetailPageTexts, FoldersThatAreGoneOrHoldNoPhotosAreNamedAndImportNothing) {
  PmProjectDetailPage* page = open();
  // A path inside the test's own folder that is not created, so it cannot exist by chance on the
  // machine that runs the test.
  folderAnswer_ = tempPath(QStringLiteral("不在了"));
  page->importFolder();
  // Looked for without waiting: the refusal has to show before importFolder() returns.
  EXPECT_TRUE(bars(InfoBarSeverity::error).contains(QStringLiteral("目录不存在：") + folderAnswer_))
      << bars(InfoBarSeverity::error).join('|').toStdString();

  folderAnswer_ = tempPath(QStringLiteral("文档"));
  // The text file lies one level down, so the folder is not empty and the scan has a file it must
  // turn down.
  QDir().mkpath(folderAnswer_ + QStringLiteral("/子目录"));
  QFile note(folderAnswer_ + QStringLiteral("/子目录/说明.txt"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("x");
  note.close();
  page->importFolder();
  // The overlay has to be gone even though nothing was imported. The warning is awaited
  // separately, because a count of 0 does not tell that the message is on screen.
  ASSERT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0; }, "overlay released"));
  EXPECT_TRUE(awaitCondition(
      [&] { return bars(InfoBarSeverity::warning).contains(QStringLiteral("未找到任何相应的图片文件")); }, "warning"));
  EXPECT_TRUE(page->controller()->images().isEmpty());
}

// A photo of the project that went bad on disk since it was imported.
TEST_F(PmDetailPageTexts, APhotoWhoseSizeCannotBeReadSaysSoInThePreview) {
  const QString photo = tempPath(QStringLiteral("坏.jpg"));
  // Plain text under a .jpg name. The failure the page sees comes from the engine's answer, since
  // sizesReadable_ stays false, and not from these bytes.
  QFile f(photo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a jpeg");
  f.close();
  addPhotoRow(photo);
  PmProjectDetailPage* page = open();
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images().size() == 1; }, "the project's photo"));
  // Imported again it is refused and named.
  finish(page->controller()->importPaths({tempPath(QStringLiteral("坏2.jpg"))}));
  // One message carries the count, the file's name and the reason. This path was never written to
  // disk, hence "文件不存在".
  EXPECT_TRUE(bars(InfoBarSeverity::warning).contains(QStringLiteral("已跳过 1 张：坏2.jpg（文件不存在）")))
      << bars(InfoBarSeverity::warning).join('|').toStdString();
  EXPECT_TRUE(awaitCondition([&] {
    for (QLabel* l : page->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text() == QStringLiteral("无法读取图片尺寸")) return true;
    }
    return false;
  }, "size message"));
  // No engine error text reaches the screen.
  for (InfoBarSeverity s : {InfoBarSeverity::error, InfoBarSeverity::warning}) {
    // StateError is the type the scripted engine fails with, so finding its name in a message
    // would mean that the raw error was passed on to the user.
    for (const QString& t : bars(s)) EXPECT_FALSE(t.contains(QStringLiteral("StateError"))) << t.toStdString();
  }
}

// Until a photo's size is read its preview shows a turning ring; an answer
// that comes after the photographer moved on is not kept, so the photo's
// size is asked again when it comes back.
TEST_F(PmDetailPageTexts, APhotoWhoseSizeIsStillBeingReadShowsARingAndALateAnswerIsNotKept) {
  const QString a = writePhoto(QStringLiteral("读/a.jpg")), b = writePhoto(QStringLiteral("读/b.jpg"));
  addPhotoRow(a);
  addPhotoRow(b);
  // Set before the page opens, because the first photo's size is asked during opening, without a
  // selection by the test.
  holdSizes_ = true;
  PmProjectDetailPage* page = open();
  const auto ringShown = [&] { return visibleChild(QStringLiteral("pmPreviewSizeRing")) != nullptr; };
  const auto asksFor = [&](const QString& path) {
    int n = 0;
    for (const auto& ask : sizeAsks_) n += ask.first == path;
    return n;
  };
  const auto answer = [&](const QString& path) {
    // Answers just the open reads of this path. After a photo was asked twice, its first entry is
    // already finished and is passed over. The events run afterwards so that the page has taken
    // the answer in before the next check.
    for (const auto& ask : sizeAsks_) {
      if (ask.first == path && !ask.second->future().isFinished()) {
        ask.second->addResult(QSize(64, 48));
        ask.second->finish();
      }
    }
    testing_support::processPendingEvents();
  };
  ASSERT_TRUE(awaitCondition([&] { return asksFor(a) == 1; }, "a asked"));
  EXPECT_TRUE(ringShown());
  testing_support::saveScreenshot(host_.get(), QStringLiteral("portrait_matting/page_size_ring"));

  finish(page->controller()->selectImage(1));
  ASSERT_TRUE(awaitCondition([&] { return asksFor(b) == 1; }, "b asked"));
  answer(a);  // late: b is shown
  // The answer for a must not end b's wait: b's own size is still open, so its ring has to stay.
  EXPECT_TRUE(ringShown());
  answer(b);
  EXPECT_TRUE(awaitCondition([&] { return !ringShown(); }, "ring gone"));

  finish(page->controller()->selectImage(0));
  // Goes from 1 to 2 because the late answer was dropped. Had it been kept, the count would stay
  // at 1 and no ring would show.
  EXPECT_TRUE(awaitCondition([&] { return asksFor(a) == 2; }, "a asked again"));
  EXPECT_TRUE(ringShown());
  EXPECT_EQ(asksFor(b), 1);
}

// Before the models are there, every way in refuses with its text and
// imports nothing: the drop and the strip's add button say to download
// first, and an add tile left from an earlier screen says the models are
// not ready instead of opening the menu.
TEST_F(PmDetailPageTexts, ImportsBeforeTheModelsAreReadyAreRefusedWithTheirTexts) {
  modelsPresent_ = false;
  const QString photo = writePhoto(QStringLiteral("来/a.jpg"));
  PmProjectDetailPage* page = open();
  // The prompt is laid out when the models' check ends, and shows a turn later.
  EXPECT_TRUE(awaitCondition([&] { return visibleChild(QStringLiteral("pmDownloadPrompt")) != nullptr; },
                             "download prompt"));
  // The prompt and the add area exclude each other; with both on screen, photos could be added
  // before there is a model to work on them.
  EXPECT_EQ(visibleChild(QStringLiteral("pmEmptyAddArea")), nullptr);
  testing_support::saveScreenshot(host_.get(), QStringLiteral("portrait_matting/page_download_prompt"));

  auto* drop = page->findChild<DesktopImageDropTarget*>();
  ASSERT_NE(drop, nullptr);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(photo)});
  // The events are sent by hand straight to the drop target, the enter before the drop as in a
  // real drag. They hold only a pointer to mime, so it has to outlive both.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(drop, &enter);
  QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(drop, &dropped);
  EXPECT_TRUE(awaitCondition(
      [&] { return bars(InfoBarSeverity::warning).contains(QStringLiteral("请先下载模型后再导入照片")); }, "drop refused"));

  auto* area = page->findChild<FeatureModelArea*>();
  ASSERT_NE(area, nullptr);
  // Brings up the add tile while the controller still counts the models as not ready. That is the
  // state of a screen that has not caught up, so the click below has to be turned down by the page
  // itself.
  area->showState(QStringLiteral("portrait_matting"), false, true);
  QWidget* tile = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (tile = visibleChild(QStringLiteral("pmEmptyAddArea"))) != nullptr; },
                             "stale tile"));
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_TRUE(bars(InfoBarSeverity::warning).contains(QStringLiteral("模型未准备好，暂时无法导入照片")))
      << bars(InfoBarSeverity::warning).join('|').toStdString();
  EXPECT_FALSE(page->uploadFlyout()->isOpen());
  // Gives an import that was wrongly started a turn of the loop to show itself before the list and
  // the database are checked. Both are looked at, since a row could be written without appearing
  // on the page.
  testing_support::processPendingEvents();
  EXPECT_TRUE(page->controller()->images().isEmpty());
  EXPECT_TRUE(awaitResult(PmImageRepository(db()).getProjectImages(projectId_)).isEmpty());
}

// With a photo in the project the strip and its add button are there even without the models, and
// the button is enabled, so the refusal has to come at the click.
TEST_F(PmDetailPageTexts, TheStripsAddButtonWithoutTheModelsAsksForTheDownloadAndPicksNothing) {
  modelsPresent_ = false;
  addPhotoRow(writePhoto(QStringLiteral("有/a.jpg")));
  // A real photo is ready as the picker's answer, so a picker opened by mistake would have
  // something to import. pickCalls_ shows that it was not even asked.
  pickedFiles_ = {writePhoto(QStringLiteral("有/b.jpg"))};
  PmProjectDetailPage* page = open();
  ASSERT_EQ(page->controller()->images().size(), 1);
  auto* add = page->findChild<QPushButton*>(QStringLiteral("pmAddButton"));
  ASSERT_TRUE(add && add->isVisible() && add->isEnabled());
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(bars(InfoBarSeverity::warning).contains(QStringLiteral("请先下载模型后再导入照片")));
  EXPECT_EQ(pickCalls_, 0);
  EXPECT_EQ(page->controller()->images().size(), 1);
}

// The add tile's menu opens where it was clicked, over a faint backdrop;
// "选择照片" cancelled imports nothing, "选择文件夹" imports the folder's
// photos, and the backdrop goes with the menu.
TEST_F(PmDetailPageTexts, TheUploadMenuOpensAtTheClickAndItsEntriesImport) {
  PmProjectDetailPage* page = open();
  const auto clickTile = [&]() -> QMenu* {
    // The model area lays the tile out when the models' check ends, and a
    // widget laid into a shown one shows on a later turn of the loop.
    QWidget* tile = nullptr;
    EXPECT_TRUE(awaitCondition([&] { return (tile = visibleChild(QStringLiteral("pmEmptyAddArea"))) != nullptr; },
                               "add tile shown"));
    if (!tile) return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, 70));
    // The cast is checked, because the flyout controller may hold another kind of widget; null
    // also stands for no flyout at all.
    auto* menu = qobject_cast<QMenu*>(page->uploadFlyout()->openFlyout());
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    EXPECT_TRUE(awaitCondition([&] { return menu->isVisible(); }, "menu shown"));
    // Exact equality: the menu's corner lies on the clicked point in screen coordinates, neither
    // centred nor shifted.
    EXPECT_EQ(menu->pos(), tile->mapToGlobal(QPoint(60, 70)));
    return menu;
  };
  const auto choose = [&](QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) {
        // Clicks the middle of the entry instead of triggering the action, so the menu closes as
        // it does for a user. The picker and the removal of the backdrop both follow from that
        // closing.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
  };
  // Searched from the host and not from the page, because the backdrop covers the whole window.
  const auto barrier = [&] { return host_->findChild<QWidget*>(QStringLiteral("pmUploadMenuBarrier")); };

  QMenu* menu = clickTile();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{QStringLiteral("选择文件夹"), QStringLiteral("选择照片")}));
  // The shared flyout's look, as the other pages' "+" menus have it.
  QMenu shared;
  styleMenuFlyout(&shared);
  // Compared with a menu styled on the spot and not with fixed text, so a change to the shared
  // look does not break this test as long as this menu follows it.
  EXPECT_EQ(menu->styleSheet(), shared.styleSheet());
  EXPECT_EQ(menu->contentsMargins(), kMenuFlyoutPadding);
  EXPECT_EQ(menu->font(), shared.font());
  ASSERT_NE(barrier(), nullptr);
  EXPECT_EQ(barrier()->geometry(), host_->rect());
  testing_support::saveScreenshot(host_.get(), QStringLiteral("portrait_matting/page_upload_menu"));
  choose(menu, QStringLiteral("选择照片"));
  // The picker opens on the turn after the menu has closed.
  EXPECT_TRUE(awaitCondition([&] { return pickCalls_ == 1; }, "photo picker"));
  // pickedFiles_ was left empty, as after a cancelled picker, so the menu and the backdrop go and
  // no photo is added.
  EXPECT_TRUE(awaitCondition([&] { return barrier() == nullptr && !page->uploadFlyout()->isOpen(); }, "menu gone"));
  EXPECT_TRUE(page->controller()->images().isEmpty());

  folderAnswer_ = tempPath(QStringLiteral("相册"));
  // One photo lies in the folder itself and one in a subfolder, in two formats: the import has to
  // go down into subfolders and take both. The paths are sorted before they are compared, so the
  // order of the import does not matter.
  QStringList photos{writePhoto(QStringLiteral("相册/1.jpg")), writePhoto(QStringLiteral("相册/内/2.png"))};
  menu = clickTile();
  ASSERT_NE(menu, nullptr);
  choose(menu, QStringLiteral("选择文件夹"));
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->images().size() == 2; }, "folder imported"));
  QStringList paths;
  for (const PmImage& m : page->controller()->images()) paths << m.path;
  paths.sort();
  photos.sort();
  EXPECT_EQ(paths, photos);
  EXPECT_TRUE(awaitCondition([&] { return ViewUtilLoading::refCount() == 0 && barrier() == nullptr; }, "overlay gone"));
  EXPECT_TRUE(bars(InfoBarSeverity::success).contains(QStringLiteral("成功导入2张照片")))
      << bars(InfoBarSeverity::success).join('|').toStdString();
}

// "同步到全部照片" needs a second photo and no running batch; asked anyway
// with one photo it says so, and a sync over two names the one it changed.
TEST_F(PmDetailPageTexts, SyncingNeedsASecondPhotoAndNoBatchAndNamesHowManyItChanged) {
  addPhotoRow(writePhoto(QStringLiteral("同/a.jpg")));
  folderAnswer_ = tempPath(QStringLiteral("导出"));
  sizesReadable_ = true;
  PmProjectDetailPage* page = open();
  ASSERT_EQ(page->controller()->images().size(), 1);
  EXPECT_FALSE(page->syncButton()->isEnabled());
  // Called directly, past the disabled button: the method has to check the number of photos itself
  // and open no dialog.
  page->showSyncToAllDialog();
  EXPECT_TRUE(bars(InfoBarSeverity::warning).contains(QStringLiteral("至少需要两张照片才能同步")))
      << bars(InfoBarSeverity::warning).join('|').toStdString();
  EXPECT_TRUE(DialogRoute::openRoutes(host_.get()).isEmpty());

  finish(page->controller()->importPaths({writePhoto(QStringLiteral("同/b.jpg"))}));
  ASSERT_EQ(page->controller()->images().size(), 2);
  ASSERT_TRUE(awaitCondition([&] { return page->syncButton()->isEnabled(); }, "sync enabled"));
  QTest::mouseClick(page->syncButton(), Qt::LeftButton);
  QWidget* card = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (card = host_->findChild<QWidget*>(QStringLiteral("pmSyncDialog"))) != nullptr; },
                             "sync dialog"));
  // The count leaves out the photo whose settings are copied: of two photos, one is changed. The
  // label holds rich text, so the number is looked for together with its closing tag.
  EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("pmSyncCount"))->text().contains(QStringLiteral(">1</span>")));
  QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("pmSyncConfirm")), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition(
      [&] { return bars(InfoBarSeverity::success).contains(QStringLiteral("已将设置同步到 1 张照片")); }, "synced"))
      << bars(InfoBarSeverity::success).join('|').toStdString();
  EXPECT_TRUE(DialogRoute::openRoutes(host_.get()).isEmpty());

  // A running batch turns it off; once the batch is done it is on again.
  QTest::mouseClick(page->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return exportCalls_.size() == 1; }, "batch started"));
  EXPECT_FALSE(page->syncButton()->isEnabled());
  for (int i = 0; i < 2; ++i) {
    // The batch asks for the next photo once the one before is answered, so the second promise
    // does not exist until the first is finished. Waiting for size() > i keeps the index below in
    // range.
    ASSERT_TRUE(awaitCondition([&] { return exportReplies_.size() > i; }, "next photo"));
    exportReplies_[i]->addResult(QStringLiteral("ok"));
    exportReplies_[i]->finish();
  }
  ASSERT_TRUE(awaitCondition(
      [&] { return page->controller()->taskStatus() == PmProjectDetailController::kFinished; }, "batch done"));
  EXPECT_TRUE(page->syncButton()->isEnabled());
}

// Holding the compare button shows the photo as it is, at the same zoom and
// place; sliding off the button while holding it brings the cut-out back.
TEST_F(PmDetailPageTexts, HoldingCompareShowsTheOriginalInPlaceAndSlidingOffReturns) {
  addPhotoRow(writePhoto(QStringLiteral("比/a.jpg")));  // orange (200, 120, 90)
  sizesReadable_ = true;
  // A green cut-out against an orange photo, so the colour of one pixel tells which of the two is
  // on screen.
  previewReply_ = testing_support::packedRgbaBytes(64, 48, qRgba(10, 200, 10, 255));
  PmProjectDetailPage* page = open();
  auto* panel = page->findChild<PmPreviewPanel*>();
  ASSERT_NE(panel, nullptr);
  auto* compare = page->findChild<QToolButton*>(QStringLiteral("pmCompareButton"));
  ASSERT_NE(compare, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->currentPreview() && compare->isVisible(); }, "cut-out"));
  ZoomableViewport* view = panel->viewport();
  // Moves the view away from its fitted state first. Were it fitted again on press or release, the
  // transform would differ from the one kept in before; in an untouched view that would go
  // unnoticed.
  view->setScaleCentered(view->transform().scale * 1.5);
  view->applyPanDelta(QPointF(15, -10));
  testing_support::processPendingEvents();
  const ZoomableViewportTransform before = view->transform();
  const QPoint middle = view->rect().center();
  const auto shownAt = [&] {
    testing_support::processPendingEvents();
    // A grabbed image is measured in device pixels, so the point is scaled by the ratio: at a
    // ratio of 2 the point (300, 200) is read at (600, 400).
    return view->grab().toImage().pixelColor(middle * view->devicePixelRatioF());
  };
  const auto near = [](QColor c, int r, int g, int b) {
    // Allows 12 steps a channel for JPEG loss and scaling. Green and orange lie 80 or more apart
    // in each channel, so neither can pass for the other.
    return std::abs(c.red() - r) <= 12 && std::abs(c.green() - g) <= 12 && std::abs(c.blue() - b) <= 12;
  };
  EXPECT_TRUE(near(shownAt(), 10, 200, 10)) << shownAt().name().toStdString();

  QTest::mousePress(compare, Qt::LeftButton, {}, compare->rect().center());
  EXPECT_TRUE(panel->showsOriginal());
  ASSERT_TRUE(awaitCondition([&] { return near(shownAt(), 200, 120, 90); }, "the photo as it is"))
      << shownAt().name().toStdString();
  EXPECT_EQ(view->transform().scale, before.scale);
  EXPECT_EQ(view->transform().offset, before.offset);

  // A move with the left button still held, 30 pixels to the left of the compare button. The event
  // names no changed button, since on a move none changes; the held one goes into the buttons
  // argument.
  QMouseEvent off(QEvent::MouseMove, QPointF(-30, compare->height() / 2.0), compare->mapToGlobal(QPointF(-30, 5)),
                  Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(compare, &off);
  EXPECT_FALSE(panel->showsOriginal());
  EXPECT_TRUE(near(shownAt(), 10, 200, 10)) << shownAt().name().toStdString();
  // Letting go outside the button must not switch the picture once more.
  QTest::mouseRelease(compare, Qt::LeftButton, {}, QPoint(-30, 5));
  EXPECT_FALSE(panel->showsOriginal());
  EXPECT_EQ(view->transform().scale, before.scale);
}

// A photo whose size is read after it is shown, its cut-out not yet made:
// it is fitted, and the program's own picker opened over it changes
// neither its scale, its place nor its picture, even where the cut-out
// lands while the picker is open.
TEST_F(PmDetailPageTexts, APickerOverAPhotoWhoseCutOutLandsLeavesItsFitAndPlace) {
  const QColor orange(200, 120, 90);
  const QString path = tempPath(QStringLiteral("晚/a.png"));
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Saved as PNG, so the orange stays exact and can be compared with ==. The cut-out given later
  // has the same 2400 x 1800 pixels and the same colour.
  QImage photo(2400, 1800, QImage::Format_RGB32);
  photo.fill(orange);
  ASSERT_TRUE(photo.save(path));
  addPhotoRow(path);
  holdSizes_ = true;
  holdPreviews_ = true;
  systemPickers_ = true;
  PmProjectDetailPage* page = open();
  auto* panel = page->findChild<PmPreviewPanel*>();
  ASSERT_NE(panel, nullptr);
  ZoomableViewport* view = panel->viewport();
  // The size is read once the photo is shown in the laid out canvas.
  ASSERT_TRUE(awaitCondition([&] { return sizeAsks_.size() == 1; }, "the photo's size asked"));
  testing_support::processPendingEvents();
  // Answered only now, after the canvas has its size: the photo has to be fitted at this moment,
  // with no cut-out there yet.
  sizeAsks_.first().second->addResult(photo.size());
  sizeAsks_.first().second->finish();
  // The canvas's own picture, without the loading badge's turning ring.
  const auto drawnNow = [&] {
    QImage shot(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(view->devicePixelRatioF());
    // Without the DrawChildren flag, child widgets are left out of the picture. The turning ring
    // would otherwise make two shots differ although the photo did not move.
    view->render(&shot, {}, {}, QWidget::DrawWindowBackground);
    return shot;
  };
  const auto shownBelowMiddle = [&] {
    const QImage shot = drawnNow();
    return shot.pixelColor(shot.width() / 2 + 4, shot.height() / 2 + 4);
  };
  ASSERT_TRUE(awaitCondition([&] { return !previewAsks_.isEmpty() && shownBelowMiddle() == orange; }, "the photo drawn"))
      << shownBelowMiddle().name().toStdString();
  testing_support::processPendingEvents();
  const auto place = [&] { return view->transform().contentRectInViewport(); };
  const ZoomableViewportTransform before = view->transform();
  // Scale equal to fitScale means fitted; the two checks below add that the photo is centred, to
  // within a pixel.
  EXPECT_DOUBLE_EQ(before.scale, before.fitScale);
  EXPECT_NEAR(place().center().x(), view->width() / 2.0, 1);
  EXPECT_NEAR(place().center().y(), view->height() / 2.0, 1);
  const QImage drawn = drawnNow();

  std::optional<ZoomableViewportTransform> during;
  std::optional<QRectF> placeOnceCut;
  QImage drawnDuring;
  QImage drawnOnceCut;
  // Has to be in place before the click that opens the picker. The callback runs while the picker
  // is open, and what it notes is compared after the picker has closed.
  testing_support::WhenPickerShows behindPicker([&](QFileDialog& picker) {
    during = view->transform();
    drawnDuring = drawnNow();
    // Answers the newest request, the one the page waits for now; an older one may have been
    // overtaken.
    previewAsks_.last()->addResult(testing_support::packedRgbaBytes(2400, 1800, qRgba(200, 120, 90, 255)));
    previewAsks_.last()->finish();
    if (awaitCondition([&] { return page->controller()->currentPreview() && !page->controller()->previewLoading(); },
                       "the cut-out behind the picker")) {
      testing_support::processPendingEvents();
      placeOnceCut = place();
      drawnOnceCut = drawnNow();
    }
    // Reached whether or not the cut-out landed, so a timeout above cannot leave the picker open
    // and the test hanging.
    picker.reject();
  });
  auto* add = page->findChild<QPushButton*>(QStringLiteral("pmAddButton"));
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  behindPicker.stop();
  // Empty when the callback did not run. Without this check the comparisons below would read
  // values that were never taken.
  ASSERT_TRUE(during.has_value()) << "no picker came";
  EXPECT_EQ(during->scale, before.scale);
  EXPECT_EQ(during->offset, before.offset);
  EXPECT_EQ(during->viewportSize, before.viewportSize);
  EXPECT_EQ(drawnDuring, drawn);
  ASSERT_TRUE(placeOnceCut.has_value());
  EXPECT_EQ(*placeOnceCut, before.contentRectInViewport());
  testing_support::processPendingEvents();
  // Checked again with the picker gone, because closing it gives the page another chance to lay
  // out and fit anew.
  EXPECT_EQ(place(), *placeOnceCut);
  EXPECT_EQ(drawnNow(), drawnOnceCut);
}

// A 4000 x 6000 photo whose cut-out preview is a tenth of its size: the
// zoom label reads the photo's pixels on screen, measured on the screen.
TEST_F(PmDetailPageTexts, TheZoomLabelReadsThePhotosOwnScaleNotThePreviews) {
  addPhotoRow(writePhoto(QStringLiteral("大/a.jpg")));
  sizesReadable_ = true;
  photoSize_ = QSize(4000, 6000);
  // The preview has 400 x 600 pixels for a photo of 4000 x 6000. Shown 600 pixels high, the photo
  // is at 10 percent; measured by the preview it would read 100.
  previewReply_ = testing_support::packedRgbaBytes(400, 600, qRgba(10, 200, 10, 255));
  PmProjectDetailPage* page = open();
  auto* panel = page->findChild<PmPreviewPanel*>();
  ASSERT_NE(panel, nullptr);
  auto* label = page->findChild<QLabel*>(QStringLiteral("pmZoomLabel"));
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return page->controller()->currentPreview() && !page->controller()->previewLoading(); },
                             "cut-out"));
  ZoomableViewport* view = panel->viewport();
  // Counts the green pixels down the middle column, turns them into logical pixels and divides by
  // the photo's height. With 720 green rows at a device ratio of 1 that is 100 * 720 / 6000, so 12
  // percent.
  const auto shownPercent = [&] {
    testing_support::processPendingEvents();
    const QImage shot = view->grab().toImage();
    int green = 0;
    for (int y = 0; y < shot.height(); ++y) {
      const QColor c = shot.pixelColor(shot.width() / 2, y);
      if (c.green() > 150 && c.red() < 60) ++green;
    }
    return 100.0 * green / view->devicePixelRatioF() / photoSize_.height();
  };
  const auto labelPercent = [&] { return label->text().chopped(1).toDouble(); };
  ASSERT_TRUE(label->text().endsWith(QLatin1Char('%'))) << label->text().toStdString();
  const double fitted = shownPercent();
  // Guards the measurement: with no green found, both sides could be close to 0 and agree by
  // accident.
  ASSERT_GT(fitted, 2);
  EXPECT_NEAR(labelPercent(), fitted, 1) << label->text().toStdString();
  // Half the scale keeps the whole photo in view, so the count still covers its full height. The
  // label has to follow a change of zoom as well as the first fit.
  view->setScaleCentered(view->transform().scale * 0.5);
  EXPECT_NEAR(labelPercent(), shownPercent(), 1) << label->text().toStdString();
}

// The layout dialog opened over a larger window that then becomes 1500 x
// 900: the dialog, its whole sheet and its settings fit inside; after the
// export its done message shows over it, and stays there once the
// export's state has settled.
TEST_F(PmDetailPageTexts, TheLayoutDialogFitsTheWindowAndItsExportEndsWithADoneMessage) {
  const DarkLookForTest dark;
  host_->resize(1920, 1080);
  addPhotoRow(writePhoto(QStringLiteral("证/a.jpg")));
  sizesReadable_ = true;
  photoSize_ = QSize(640, 960);
  previewReply_ = testing_support::packedRgbaBytes(64, 96, qRgba(10, 200, 10, 255));
  specs_ = twoInchOnly();
  // The folder override has to be set before the storage is opened, so that whatever the dialog
  // keeps goes into the test's own folder.
  if (!isAppStorageOpen()) {
    setAppStorageFolderOverride(tempPath(QStringLiteral("storage")));
    initAppStorage();
  }
  testing_support::UrlCatcher opened;
  // Catches the request to open the export folder. No file manager starts on the machine, and the
  // test can see that the request came.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  PmProjectDetailPage* page = openInRoute();
  ASSERT_NE(page, nullptr);
  PmProjectDetailController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->currentPreview() && !c->previewLoading(); }, "cut-out"));
  // The layout export works on photos with an ID-photo crop, so the button is enabled only some
  // time after this. specs_ offers a single size for the crop to take.
  c->setIdPhotoCropEnabled(true);
  ASSERT_TRUE(awaitCondition([&] { return page->layoutExportButton()->isEnabled(); }, "layout button"));
  QTest::mouseClick(page->layoutExportButton(), Qt::LeftButton);
  IdPhotoLayoutExportDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] {
        dialog = host_->findChild<IdPhotoLayoutExportDialog*>();
        return dialog && dialog->tileReady() && !dialog->loadingTile();
      },
      "dialog and its tile"));
  // Resized while the dialog is open, so a dialog that took its size once at opening would stick
  // out of the smaller window.
  host_->resize(1500, 900);
  testing_support::processPendingEvents();
  testing_support::saveScreenshot(host_.get(), QStringLiteral("matting/layout_dialog_1500x900"));

  const QRect window = host_->rect();
  const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(host_.get(), QPoint(0, 0)), w->size()); };
  EXPECT_TRUE(window.contains(inWindow(dialog))) << "dialog";
  const QRect box = inWindow(dialog);
  for (const char* name : {"idPhotoLayoutViewport", "idPhotoLayoutConfirm", "idPhotoLayoutSettings"}) {
    auto* part = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(box.contains(inWindow(part))) << name;
  }
  // The whole sheet inside the preview.
  const ZoomableViewportTransform t = dialog->viewport()->transform();
  // The sheet on screen is its pixel size times the scale, placed at the offset. A sheet of 1200 x
  // 1800 at scale 0.3 and offset (20, 10) covers 360 x 540 from that point.
  const QRectF sheet(t.offset, QSizeF(dialog->geometry().paperWidthPx, dialog->geometry().paperHeightPx) * t.scale);
  // Half a pixel of slack on each side takes up the rounding of the fitted scale.
  EXPECT_TRUE(QRectF(dialog->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sheet));
  // The settings reach their last control, by scrolling when they must.
  auto* settings = dialog->findChild<QScrollArea*>(QStringLiteral("idPhotoLayoutSettings"));
  auto* last = dialog->findChild<QWidget*>(QStringLiteral("idPhotoLayoutCropLines"));
  ASSERT_NE(last, nullptr);
  settings->ensureWidgetVisible(last);
  testing_support::processPendingEvents();
  EXPECT_TRUE(settings->viewport()->rect().contains(QRect(last->mapTo(settings->viewport(), QPoint(0, 0)), last->size())));

  folderAnswer_ = tempPath(QStringLiteral("冲印"));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The controller's export and the dialog's own state end separately, so both are awaited; the
  // message has to outlast the change that comes second.
  ASSERT_TRUE(awaitCondition([&] { return !c->layoutExporting() && !dialog->exporting(); }, "export done"));
  testing_support::processPendingEvents();
  // The sheet goes into a folder of its own inside the chosen one and is named after the photo:
  // a.jpg becomes a_拼版.jpg.
  EXPECT_EQ(sheetPaths_, QStringList({QDir(folderAnswer_).filePath(QStringLiteral("证件照拼版/a_拼版.jpg"))}));
  // Looked up afresh at each use, because the bar can be deleted while the loop runs. A bar on its
  // way out counts as gone.
  const auto doneBar = [&]() -> InfoBarEntry* {
    for (InfoBarEntry* bar : host_->findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (card && card->title() == QStringLiteral("拼版导出完成") && !bar->isClosing()) return bar;
    }
    return nullptr;
  };
  ASSERT_NE(doneBar(), nullptr) << bars(InfoBarSeverity::success).join('|').toStdString();
  // The helper joins a bar's title and text without a gap: "拼版导出完成" followed by "成功导出 1 张拼版".
  EXPECT_TRUE(bars(InfoBarSeverity::success).contains(QStringLiteral("拼版导出完成成功导出 1 张拼版")))
      << bars(InfoBarSeverity::success).join('|').toStdString();
  // Over the dialog, and nothing raised over it since.
  const QObjectList layers = host_->children();
  auto* route = qobject_cast<QWidget*>(dialog->parentWidget());
  ASSERT_NE(route, nullptr);
  EXPECT_GT(layers.indexOf(doneBar()), layers.indexOf(route));
  for (QObject* o : layers.mid(layers.indexOf(doneBar()) + 1)) {
    auto* w = qobject_cast<QWidget*>(o);
    EXPECT_FALSE(w && w->isVisible() && !qobject_cast<InfoBarEntry*>(w)) << w->metaObject()->className();
  }
  const auto opacity = [&] {
    auto* fade = doneBar() ? qobject_cast<QGraphicsOpacityEffect*>(doneBar()->graphicsEffect()) : nullptr;
    // A visible bar without an opacity effect counts as fully opaque, so the wait also ends where
    // the effect has been taken off after the fade.
    return fade ? fade->opacity() : (doneBar() && doneBar()->isVisible() ? 1.0 : 0.0);
  };
  ASSERT_TRUE(awaitCondition([&] { return opacity() > 0.99; }, "done message faded in"));
  testing_support::saveScreenshot(host_.get(), QStringLiteral("matting/layout_export_done"));
  EXPECT_TRUE(awaitCondition([&] { return !opened.opened.isEmpty(); }, "the folder opened"));
  // The outcome stays past a plain bar's time, until the user closes it.
  QTest::qWait(2600);
  ASSERT_NE(doneBar(), nullptr) << "the done message closed by itself";
  QToolButton* closeButton = nullptr;
  for (QToolButton* b : doneBar()->findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("✕")) closeButton = b;
  ASSERT_NE(closeButton, nullptr);
  QTest::mouseClick(closeButton, Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([&] { return doneBar() == nullptr; }, "the done message closed"));
  // The URL handler and the storage belong to the whole process, so they are given back here;
  // tests that follow would otherwise still meet this one's catcher and folder.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  releaseAppStorageForReset();
  setAppStorageFolderOverride(QString());
}

// The page closed while two sheets are written: both are still written,
// nothing is said over the window and no folder opens, and the engine is
// released once, after the last sheet.
TEST_F(PmDetailPageTexts, ClosingThePageWhileSheetsAreWrittenLetsThemFinishQuietly) {
  addPhotoRow(writePhoto(QStringLiteral("关/a.jpg")));
  addPhotoRow(writePhoto(QStringLiteral("关/b.jpg")));
  sizesReadable_ = true;
  previewReply_ = testing_support::packedRgbaBytes(64, 96, qRgba(10, 200, 10, 255));
  specs_ = twoInchOnly();
  holdSheets_ = true;
  testing_support::UrlCatcher opened;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
  PmProjectDetailPage* page = openInRoute();
  ASSERT_NE(page, nullptr);
  // A QPointer, because the controller outlives the page here and is deleted later. It turns null
  // by itself at that moment, and the test waits for this below.
  QPointer<PmProjectDetailController> c(page->controller());
  for (int i = 0; i < 2; ++i) {
    finish(c->selectImage(i));
    ASSERT_EQ(c->selectedIndex(), i);
    // The crop belongs to a single photo, so each is selected in turn before it is switched on.
    // With it on for one photo alone, the list checked below would hold one item instead of two.
    c->setIdPhotoCropEnabled(true);
  }
  ASSERT_EQ(c->layoutExportableItems().size(), 2);
  c->exportAllLayoutSheets({}, tempPath(QStringLiteral("冲印")));
  ASSERT_TRUE(awaitCondition([&] { return sheetReplies_.size() == 1; }, "the first sheet asked"));
  // Taken before closing, since the engine may have been released earlier for other reasons; what
  // counts is the difference.
  const int releasedBefore = engineReleases_;
  page->tryClose();
  ASSERT_TRUE(awaitCondition([&] { return host_->findChild<PmProjectDetailPage*>() == nullptr; }, "page gone"));
  ASSERT_FALSE(c.isNull());
  // The page is gone but a sheet is still being written, so the engine must not be released yet.
  EXPECT_EQ(engineReleases_, releasedBefore);
  for (int i = 0; i < 2; ++i) {
    // The second sheet is asked for only after the first is answered, and here that happens with
    // no page left: the controller has to carry the export on by itself.
    ASSERT_TRUE(awaitCondition([&] { return sheetReplies_.size() == i + 1; }, "the next sheet asked"));
    sheetReplies_[i]->addResult(QStringLiteral("Id photo layout export completed"));
    sheetReplies_[i]->finish();
  }
  ASSERT_TRUE(awaitCondition([&] { return c.isNull(); }, "the controller gone after the last sheet"));
  EXPECT_EQ(sheetPaths_.size(), 2);
  // Exactly one more: a release after each sheet would give two and pull the engine away before
  // the second was written.
  EXPECT_EQ(engineReleases_, releasedBefore + 1);
  // Lets a late message or folder request arrive, so that the empty lists below mean something.
  testing_support::processPendingEvents();
  EXPECT_TRUE(bars(InfoBarSeverity::success).isEmpty()) << bars(InfoBarSeverity::success).join('|').toStdString();
  EXPECT_TRUE(opened.opened.isEmpty());
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Every background swatch shows its name once scrolled into view, in a
// window of 1500 x 900: the name's strip holds the text's light pixels.
TEST_F(PmDetailPageTexts, EveryBackgroundSwatchShowsItsName) {
  const DarkLookForTest dark;
  host_->resize(1500, 900);
  addPhotoRow(writePhoto(QStringLiteral("底/a.jpg")));
  sizesReadable_ = true;
  PmProjectDetailPage* page = openInRoute();
  ASSERT_NE(page, nullptr);
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("pmBackgroundScroll"));
  auto* grid = page->findChild<PmBackgroundGrid*>();
  ASSERT_TRUE(scroll && grid);
  testing_support::processPendingEvents();
  testing_support::saveScreenshot(host_.get(), QStringLiteral("matting/backgrounds_top"));
  const int count = int(portraitMattingBackgroundPresets().size());
  // At rest, a row in view is in view with its names.
  const QRect view = scroll->viewport()->rect();
  // With a grid that fits entirely, no row could be cut off and the loop below would prove
  // nothing.
  ASSERT_LT(view.height(), grid->height()) << "the grid should scroll in this window";
  for (int i = 0; i < count; ++i) {
    const QRect cell(grid->mapTo(scroll->viewport(), grid->cellRect(i).topLeft()), grid->cellRect(i).size());
    // Swatches wholly below the visible part are passed over; one that shows at all has to show in
    // full, its name included.
    if (cell.intersects(view)) {
      EXPECT_TRUE(view.contains(cell)) << "swatch " << i << " is cut at the bottom";
    }
  }
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const QRect cell = grid->cellRect(i);
    // Leaves the cell's edges out so that a border is not counted as text. With a label height of
    // 20 and a cell whose bottom row is 119, the strip covers rows 101 to 116.
    const QRect strip(cell.left() + 4, cell.bottom() - PmBackgroundGrid::kLabelHeight + 2, cell.width() - 8,
                      PmBackgroundGrid::kLabelHeight - 4);
    // The point made visible is the strip's centre; the vertical margin of a full label height
    // brings the rest of the strip in with it.
    scroll->ensureVisible(strip.center().x(), strip.center().y(), 0, PmBackgroundGrid::kLabelHeight);
    testing_support::processPendingEvents();
    const QRect seen(grid->mapTo(scroll->viewport(), strip.topLeft()), strip.size());
    ASSERT_TRUE(scroll->viewport()->rect().contains(seen)) << "the name cannot be scrolled into view";
    // The strip's own colour is at its corner; the name's strokes differ from it.
    const QImage shot = scroll->viewport()->grab(seen).toImage();
    // Strokes are told by their distance in grey from this corner pixel: more than 40 steps
    // counts, which passes over faint smoothing. More than 10 such pixels are asked for, so a
    // blank strip or a stray dot does not pass.
    const int ground = qGray(shot.pixel(0, 0));
    int strokes = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) strokes += std::abs(qGray(shot.pixel(x, y)) - ground) > 40 ? 1 : 0;
    }
    EXPECT_GT(strokes, 10) << portraitMattingBackgroundPresets()[i].label.toStdString();
  }
  testing_support::saveScreenshot(host_.get(), QStringLiteral("matting/backgrounds_bottom"));
}

// Closing while the batch runs asks first: "取消" keeps the page and the
// batch, confirming stops the batch after the photo in hand and leaves
// the page. Without a batch the page closes at once.
TEST_F(PmDetailPageTexts, ClosingDuringTheBatchAsksAndConfirmingStopsIt) {
  addPhotoRow(writePhoto(QStringLiteral("批/a.jpg")));
  addPhotoRow(writePhoto(QStringLiteral("批/b.jpg")));
  folderAnswer_ = tempPath(QStringLiteral("导出"));
  sizesReadable_ = true;
  // The page deletes itself when its route closes, so the pointer has to notice that;
  // page.isNull() below is the proof that it went.
  QPointer<PmProjectDetailPage> page = openInRoute();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->controller()->images().size(), 2);
  QTest::mouseClick(page->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return exportCalls_.size() == 1; }, "batch started"));
  ASSERT_EQ(page->controller()->taskStatus(), PmProjectDetailController::kRunning);

  auto* close = page->findChild<QPushButton*>(QStringLiteral("pmCloseButton"));
  ASSERT_NE(close, nullptr);
  // The page sits in a route of its own, so the confirmation is the second and last one. Any other
  // number of routes gives null.
  const auto confirmation = [&]() -> DialogRoute* {
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(host_.get());
    return routes.size() == 2 ? routes.last() : nullptr;
  };
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_NE(confirmation(), nullptr) << "the confirmation asks first";
  auto* title = confirmation()->findChild<QLabel*>(QStringLiteral("confirmTitle"));
  auto* content = confirmation()->findChild<QLabel*>(QStringLiteral("confirmContent"));
  ASSERT_TRUE(title && content);
  EXPECT_EQ(title->text(), QStringLiteral("确定关闭吗？"));
  EXPECT_TRUE(content->text().contains(QStringLiteral("关闭后将停止抠图"))) << content->text().toStdString();
  QTest::mouseClick(confirmation()->findChild<QPushButton*>(QStringLiteral("confirmCancel")), Qt::LeftButton);
  // Down to one route: the confirmation is gone and the page's own is left, with the batch still
  // running.
  ASSERT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(host_.get()).size() == 1; }, "asked once"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->controller()->taskStatus(), PmProjectDetailController::kRunning);

  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_NE(confirmation(), nullptr);
  QTest::mouseClick(confirmation()->findChild<QPushButton*>(QStringLiteral("confirmOk")), Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(host_.get()).isEmpty() && page.isNull(); },
                             "page closed"));
  // The overlay's count belongs to the process and not to the page, so a page that closed during a
  // batch could leave it up over the window.
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  // The photo in hand finishes; the next one is never started.
  exportReplies_.first()->addResult(replyPaths_.first());
  exportReplies_.first()->finish();
  testing_support::processPendingEvents();
  EXPECT_EQ(exportCalls_.size(), 1);

  // Opened anew, the page has no batch running, so the same button closes it without a second
  // route.
  page = openInRoute();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pmCloseButton")), Qt::LeftButton);
  EXPECT_TRUE(awaitCondition([&] { return DialogRoute::openRoutes(host_.get()).isEmpty() && page.isNull(); },
                             "closed without asking"));
}

}  // namespace
}  // namespace zv
