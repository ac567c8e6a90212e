// The layout dialog and the application storage: refused with the
// storage's own text before the storage is open, the stored settings read
// when it opens and written when it closes, a close after the storage went
// away logged rather than thrown, and a confirm without a tile warned.
#include "page/portrait_matting/id_photo/id_photo_layout_export_dialog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "future_wait.h"
#include "info_bar_texts.h"
#include "page/component/dialog/dialog_route.h"
#include "service/errors/error_format.h"
#include "storage/app_storage.h"
#include "storage/storage_values.h"
#include "utils/data_errors.h"
#include "widget_probe.h"

namespace zv {
namespace {

// One item is enough: every check on the index or the tile works with a list of length one. The
// spec goes through the real config parser, and first() needs that parse to have kept its single
// entry.
QList<IdPhotoLayoutPreviewItem> layoutDialogItems() {
  const IdPhotoSpecsConfig config = IdPhotoSpecsConfig::parseConfigPayload(QJsonDocument::fromJson(
      R"([{"id":"two_inch","name":"二寸","widthPx":413,"heightPx":579,"widthMm":35,"heightMm":49}])").array());
  return {{7, QStringLiteral("/nonexistent/a.jpg"), config.specs().first()}};
}

// The call that shows the dialog returns only a future, so the dialog is looked up among the open
// routes. If the wait runs out the result is null, which is why callers assert on it before going
// on.
IdPhotoLayoutExportDialog* openLayoutDialog() {
  IdPhotoLayoutExportDialog* found = nullptr;
  EXPECT_TRUE(testing_support::awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      if (auto* d = r->findChild<IdPhotoLayoutExportDialog*>()) found = d;
    }
    return found != nullptr;
  }, "layout dialog"));
  return found;
}

// Closes the way a user does, through the button found by its object name, then waits until no
// route is left, so a caller can read what the close has written.
bool closeLayoutDialog(IdPhotoLayoutExportDialog* d) {
  QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("idPhotoLayoutClose")), Qt::LeftButton);
  return testing_support::awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "dialog closed");
}

TEST(IdPhotoLayoutDialogStorage, RefusedBeforeTheStorageOpensThenReadAndWrittenThroughIt) {
  // An earlier test in the same process may have left the storage open, and then the refusal below
  // would not happen.
  if (isAppStorageOpen()) releaseAppStorageForReset();
  QWidget host;
  host.resize(1200, 800);
  host.show();
  IdPhotoLayoutDialogCallbacks callbacks;
  int tileAsks = 0;
  // The counter is captured by reference, so the dialogs must be closed before the test body ends.
  callbacks.loadTile = [&](const IdPhotoLayoutPreviewItem&) {
    ++tileAsks;
    return QtFuture::makeReadyFuture(QByteArray());  // no tile
  };
  callbacks.onExport = [](const IdPhotoLayoutSettings&) {
    ADD_FAILURE() << "exported without a tile";
    return QtFuture::makeReadyFuture();
  };

  try {
    // The error has to come out of the call itself; one stored in the returned future would not
    // reach this catch.
    showIdPhotoLayoutExportDialog(&host, 0, layoutDialogItems(), callbacks);
    ADD_FAILURE() << "opened without the storage";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("initAppStorage 未先执行"));
    EXPECT_EQ(formatUserError(e), QStringLiteral("initAppStorage 未先执行"));
  }
  // Pending events run first, so that a route whose opening was only queued would still be seen by
  // the check.
  testing_support::processPendingEvents();
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());
  EXPECT_EQ(tileAsks, 0);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The folder is set before the storage opens, so that the test works on the temporary directory.
  setAppStorageFolderOverride(folder.path());
  initAppStorage();
  IdPhotoLayoutSettings stored;
  stored.paperId = QStringLiteral("paper_a4");
  stored.sidesIntervalW = 90;
  storage_values::writePmIdPhotoLayoutSettings(stored.toPersistMap());

  showIdPhotoLayoutExportDialog(&host, 5, layoutDialogItems(), callbacks);
  IdPhotoLayoutExportDialog* d = openLayoutDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->settings(), stored);
  EXPECT_EQ(d->selectedIndex(), 0);  // the index beyond the list: the last photo
  // Both halves are needed: before the request starts loadingTile() can already be false, and once
  // it has started the count is 1 while the tile may still be loading.
  ASSERT_TRUE(testing_support::awaitCondition([&] { return tileAsks == 1 && !d->loadingTile(); }, "tile asked"));
  EXPECT_FALSE(d->tileReady());
  EXPECT_FALSE(d->confirmButton()->isEnabled());
  // Called directly because the disabled button would swallow a click. onExport fails the test if
  // it is reached, so the warning has to come instead of an export.
  d->confirmExport();
  EXPECT_TRUE(testing_support::shownInfoBarTexts(&host, InfoBarSeverity::warning)
                  .contains(QStringLiteral("证件照渲染失败，请稍后重试")))
      << testing_support::shownInfoBarTexts(&host, InfoBarSeverity::warning).join('|').toStdString();
  // Two fields change and the rest stay as stored, so the comparison after closing also shows that
  // sidesIntervalW = 90 survives the round trip.
  IdPhotoLayoutSettings edited = d->settings();
  edited.photoIntervalW = 40;
  edited.paperId = QStringLiteral("paper_5inch");
  d->setSettings(edited);
  ASSERT_TRUE(closeLayoutDialog(d));
  EXPECT_EQ(IdPhotoLayoutSettings::fromPersistMap(storage_values::pmIdPhotoLayoutSettings()), edited);

  // The storage goes while the dialog is open: closing it still closes it.
  showIdPhotoLayoutExportDialog(&host, 0, layoutDialogItems(), callbacks);
  d = openLayoutDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->settings(), edited);
  // From here the write at closing has no storage to go to; the check is that the route still goes
  // away.
  releaseAppStorageForReset();
  EXPECT_TRUE(closeLayoutDialog(d));
  setAppStorageFolderOverride(QString());
}

}  // namespace
}  // namespace zv
