// The preset column of the preview over a database of the test's own.
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "future_wait.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_retouch/view/preview/pr_preview_preset_panel.h"
#include "page/portrait_retouch/view/preview/pr_preview_presets.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "fake_retouch_preview_engine.h"

namespace zv {
namespace {

using testing_support::awaitResult;

// Runs the whole preview widget with a temporary database and a fake engine. Tests save their
// presets before opening the column, because the list is first read when the column is shown.
class PresetColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = std::make_unique<AppDatabase>(AppDatabase::Options{dir.filePath(QStringLiteral("p.db")), {}});
    // Records what a row click sends out, so tests can check id and state without a real receiver.
    applied = bus().on(QString::fromLatin1(events::kPrApplyPreset), [this](const std::any& payload) {
      if (const auto* e = prEventPayload<PrApplyPresetEvent>(payload)) appliedEvents.append(*e);
    });
    view = std::make_unique<PrPreviewWidget>(engine, nullptr, db.get());
    view->resize(700, 420);
    view->show();
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to leave the bus before the fixture is
    // destroyed.
    bus().off(QString::fromLatin1(events::kPrApplyPreset), applied);
    // The view goes first because it works on a plain pointer to the database. The events still
    // pending are then handled while the database exists.
    view.reset();
    testing_support::processPendingEvents();
    db.reset();
  }
  qint64 save(const QString& name, const PrAdjustEdit& edit) {
    // The repository is a temporary that lives to the end of this statement, which is long enough
    // because awaitResult waits inside it.
    return awaitResult(PrPresetRepository(*db).savePreset(name, PrAdjustState().copyWith(edit)));
  }
  PrPreviewPresetPanel* openColumn() {
    // The button is a toggle, so a second call would close the column again.
    view->presetButton()->click();
    return view->presetPanel();
  }
  QStringList shownNames() {
    QStringList names;
    for (PrPresetRow* r : view->presetPanel()->rows()) names << r->preset().name;
    return names;
  }
  bool waitNames(const QStringList& names) {
    // The list arrives from a coroutine, so the names are polled for up to five seconds.
    return QTest::qWaitFor([&] { return shownNames() == names; }, 5000);
  }
  // Sends the update event that puts these values on screen. Without a preset id the event names
  // no applied preset.
  void showParams(const PrAdjustEdit& edit, std::optional<qint64> presetId) {
    PrPreviewUpdateEvent e;
    e.imagePath = dir.filePath(QStringLiteral("p.png"));
    e.imageId = 1;
    e.params = prStateToRetouchParams(PrAdjustState().copyWith(edit));
    e.cacheDir = dir.filePath(QStringLiteral("cache"));
    e.appliedPresetId = presetId;
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
    // The stand-in engine renders what it was asked; the view redraws.
    for (int i = 0; i < 4; ++i) {
      testing_support::processPendingEvents();
      // An answer can lead to new requests, hence the repeated rounds. The isFinished test keeps a
      // call from being answered twice.
      for (int k = 0; k < engine.calls.size(); ++k) {
        if (!engine.calls[k].promise->future().isFinished()) engine.answer(k, testing_support::makeBlock(40, 30, 90));
      }
    }
    testing_support::processPendingEvents();
  }
  PrPresetRow* row(const QString& name) {
    for (PrPresetRow* r : view->presetPanel()->rows()) {
      if (r->preset().name == name) return r;
    }
    return nullptr;
  }

  // Declared first and so destroyed last: the directory is removed after the database and the view
  // that use files in it.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  testing_support::FakePreviewEngine engine;
  std::unique_ptr<PrPreviewWidget> view;
  EventBus::Handle applied = 0;
  QList<PrApplyPresetEvent> appliedEvents;
};

// Covers the column without presets: its texts, its place at the stage's right edge and both
// directions of the button.
TEST_F(PresetColumn, EmptyListShowsOnlyHeadingAndNote) {
  EXPECT_FALSE(view->presetPanel()->isVisible());
  PrPreviewPresetPanel* panel = openColumn();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 2000));
  testing_support::processPendingEvents();
  EXPECT_EQ(panel->heading()->text(), QStringLiteral("我的预设"));
  EXPECT_TRUE(panel->emptyNote()->isVisible());
  EXPECT_EQ(panel->emptyNote()->text(), QStringLiteral("暂无预设"));
  EXPECT_TRUE(panel->rows().isEmpty());
  EXPECT_EQ(panel->width(), 200);
  // QRect::right() is the last column inside the rectangle: on a 700 wide stage the panel starts
  // at 500 and ends at 699.
  EXPECT_EQ(panel->geometry().right(), view->stage().width() - 1);
  view->presetButton()->click();
  EXPECT_FALSE(panel->isVisible());
}

// Follows the mark through its two conditions, the applied id and equal values, and then tries
// both mouse buttons on a row.
TEST_F(PresetColumn, AppliedRowIsMarkedWhileTheShownValuesAreItsOwn) {
  const qint64 soft = save(QStringLiteral("柔和"), PrAdjustEdit().skinBrightnessDegree(0.5));
  // Same values as the first preset under another id, which shows that equal values alone do not
  // earn the mark.
  const qint64 twin = save(QStringLiteral("柔和副本"), PrAdjustEdit().skinBrightnessDegree(0.5));
  // Too long for the 176 pixels or less that a row leaves for its name, so the shown text has to
  // end in an ellipsis.
  save(QStringLiteral("一个很长很长很长很长很长很长很长很长的预设名称"), PrAdjustEdit().exposure(0.2));
  openColumn();
  ASSERT_TRUE(waitNames({QStringLiteral("一个很长很长很长很长很长很长很长很长的预设名称"), QStringLiteral("柔和副本"),
                         QStringLiteral("柔和")}));  // newest first
  EXPECT_FALSE(view->presetPanel()->emptyNote()->isVisible());
  EXPECT_TRUE(view->presetPanel()->rows().first()->shownName().endsWith(QStringLiteral("…")));

  showParams(PrAdjustEdit().skinBrightnessDegree(0.5), soft);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("柔和"))->isActive(); }, 2000));
  EXPECT_FALSE(row(QStringLiteral("柔和副本"))->isActive());  // equal values, other id
  EXPECT_EQ(row(QStringLiteral("柔和"))->nameColor(), QColor(0x00, 0xE6, 0x4B));
  // The unmarked colour is white at 0.6 opacity, an alpha of 153.
  EXPECT_EQ(row(QStringLiteral("柔和副本"))->nameColor().alpha(), qRound(0.6 * 255));

  // Other values on screen: the id stays, the mark goes.
  showParams(PrAdjustEdit().skinBrightnessDegree(0.6), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !row(QStringLiteral("柔和"))->isActive(); }, 2000));
  EXPECT_EQ(view->protocol().appliedPresetId(), std::optional<qint64>(soft));
  // A hand-made change clears the applied preset.
  bus().emitEvent(QString::fromLatin1(events::kPrParamsChangedByUser));
  // Read without waiting, so the event must have cleared the id by the time emitEvent returns.
  EXPECT_FALSE(view->protocol().appliedPresetId().has_value());

  // A click applies the row's preset, a right click opens its menu.
  QTest::mouseClick(row(QStringLiteral("柔和副本")), Qt::LeftButton);
  ASSERT_EQ(appliedEvents.size(), 1);
  // The twin's id proves that the clicked row was used, since the values of both presets are
  // equal.
  EXPECT_EQ(appliedEvents[0].presetId, twin);
  EXPECT_DOUBLE_EQ(appliedEvents[0].state.skinBrightnessDegree(), 0.5);
  QTest::mouseClick(row(QStringLiteral("柔和")), Qt::RightButton);
  auto* menu = qobject_cast<QMenu*>(view->presets().flyout()->openFlyout());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("重命名"));
  EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("删除"));
  EXPECT_FALSE(menu->actions()[0]->icon().isNull());
  view->presets().flyout()->dismissIfOpen();
  // Still one event: neither the right click nor closing the menu applies a preset.
  EXPECT_EQ(appliedEvents.size(), 1);
}

// Renames one preset three times: to a name already taken, to its own name, and to one that
// differs by a trailing space.
TEST_F(PresetColumn, RenameRefusesAnotherPresetsNameAndAcceptsItsOwn) {
  save(QStringLiteral("日系"), PrAdjustEdit());
  const qint64 id = save(QStringLiteral("胶片"), PrAdjustEdit().exposure(0.1));
  openColumn();
  ASSERT_TRUE(waitNames({QStringLiteral("胶片"), QStringLiteral("日系")}));
  // A copy, since the reload after a rename replaces the rows. It keeps the old name, but the
  // renames find the preset by its id.
  const PrPreset film = row(QStringLiteral("胶片"))->preset();
  int saved = 0;
  const EventBus::Handle h = bus().on(QString::fromLatin1(events::kPrPresetSaved), [&](const std::any&) { ++saved; });

  EXPECT_FALSE(awaitResult(view->presets().rename(film, QStringLiteral("日系"))));
  // A refused rename returns before writing, so nobody is told of a change.
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(awaitResult(view->presets().rename(film, QStringLiteral("胶片"))));
  // Keeping the own name still counts as a successful rename and is announced.
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(awaitResult(view->presets().rename(film, QStringLiteral("日系 "))));  // not the same text
  ASSERT_TRUE(waitNames({QStringLiteral("日系 "), QStringLiteral("日系")}));
  EXPECT_EQ(awaitResult(PrPresetRepository(*db).getPresetById(id))->name, QStringLiteral("日系 "));
  // The handler refers to a local counter, so it must be removed before the test returns.
  bus().off(QString::fromLatin1(events::kPrPresetSaved), h);
}

// Deletes the preset that is currently applied and checks the protocol, the rows and the database
// afterwards.
TEST_F(PresetColumn, DeletingTheAppliedPresetDropsMarkAndRow) {
  const qint64 keep = save(QStringLiteral("保留"), PrAdjustEdit());
  const qint64 gone = save(QStringLiteral("删掉"), PrAdjustEdit().skinTint(0.3));
  openColumn();
  ASSERT_TRUE(waitNames({QStringLiteral("删掉"), QStringLiteral("保留")}));
  showParams(PrAdjustEdit().skinTint(0.3), gone);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("删掉"))->isActive(); }, 2000));

  // The row's preset is passed by reference, but the coroutine works on its own copy and outlives
  // the row.
  const QFuture<void> done = view->presets().deletePreset(row(QStringLiteral("删掉"))->preset());
  ASSERT_TRUE(testing_support::awaitFuture(done));
  // A QFuture that ends with an exception also reports itself as cancelled, so this rules out a
  // failed delete.
  EXPECT_FALSE(done.isCanceled());
  EXPECT_FALSE(view->protocol().appliedPresetId().has_value());
  // No polling is needed: the delete awaits its reload, and the changed signal has rebuilt the
  // rows before the future finishes.
  EXPECT_EQ(shownNames(), QStringList{QStringLiteral("保留")});
  EXPECT_FALSE(awaitResult(PrPresetRepository(*db).getPresetById(gone)).has_value());
  // The other preset is looked up as well, to show that the delete was limited to the given id.
  EXPECT_TRUE(awaitResult(PrPresetRepository(*db).getPresetById(keep)).has_value());
}

}  // namespace
}  // namespace zv
