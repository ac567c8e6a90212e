/*
 * Drives the pick controller against a SQLite database and checks both what it holds in memory and
 * what it stored. Rows and files are prepared before a project is opened, since opening is what
 * reads them; changes made afterwards by plain SQL stand for another writer and show only after a
 * refresh, reload or sync. Tasks are awaited before their rows are read. Writes that a call starts
 * without handing back a task, such as a package toggle, are polled for with waitFor.
 */
#include "controller/pick_photo/pick_photo_controller.h"

#include <gtest/gtest.h>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "pick/pick_controller_fixture.h"
#include "tool_output.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::writePickJpeg;

// Adds a way to open a project straight from rows, and lookups by photo name and stored phase.
class PickRules : public testing_support::PickControllerFixture {
 protected:
  // A project with stored photos (no scan) and settings.
  PickPhotoController& openWith(const QList<QVariantMap>& photos, QVariantMap settingsRow = {},
                                QVariantMap projectRow = {}) {
    // The project goes in first because the photo and settings rows carry its id, and it is opened
    // last so that the controller finds them all. A settings row is written even when the test
    // passes no values.
    const PpProject project = makeProject(std::move(projectRow));
    for (const QVariantMap& row : photos) addImage(project.id, row.value("name").toString(), row);
    settingsRow.insert("project_id", project.id);
    insert("pp_project_settings", settingsRow);
    return open(project);
  }
  // Searches the current list, so it follows reorders and reloads. The first match wins, which is
  // why the tests using it give each photo its own name.
  LocalPhotoPtr photo(const QString& name) const {
    for (const LocalPhotoPtr& p : controller->photoList()) {
      if (p->name == name) return p;
    }
    return nullptr;
  }
  // Has no WHERE clause, so it relies on the database holding a single project.
  int storedPhase() { return value("SELECT pick_phase FROM pp_projects").toInt(); }
};

QList<QVariantMap> named(std::initializer_list<const char*> names) {
  QList<QVariantMap> out;
  for (const char* n : names) out << QVariantMap{{"name", n}};
  return out;
}

// Natural order ignores case and compares numbers by value, so IMG2 comes before img10.
TEST_F(PickRules, OrderIsNaturalByNameWithRecommendedPhotosPinnedFirst) {
  QList<QVariantMap> photos = named({"img10.jpg", "IMG2.jpg", "img1.jpg", "b.jpg"});
  photos[3].insert("recommended", 1);
  openWith(photos, {{"recommend_pin_first", 1}});
  EXPECT_EQ(names(), (QStringList{"b.jpg", "img1.jpg", "IMG2.jpg", "img10.jpg"}));
  const int epoch = controller->masonryLayoutEpoch();
  // b.jpg would lead by name anyway; this step is the one that proves the pin. img10.jpg moves
  // from last to second, ahead of img1.jpg, while the two pinned photos keep name order between
  // themselves.
  ASSERT_TRUE(awaitFuture(controller->toggleRecommended(photo("img10.jpg")).future()));
  EXPECT_EQ(names(), (QStringList{"b.jpg", "img10.jpg", "img1.jpg", "IMG2.jpg"}));
  // The layout epoch must rise with the new order.
  EXPECT_GT(controller->masonryLayoutEpoch(), epoch);
  EXPECT_EQ(value("SELECT recommended FROM pp_images WHERE name = 'img10.jpg'").toInt(), 1);
  EXPECT_EQ(storedPhase(), 0) << "a recommendation is no pick";
}

TEST_F(PickRules, RandomOrderKeepsRecommendedPhotosFirstInEveryShuffle) {
  QList<QVariantMap> photos;
  // p0 to p4 are recommended and the other 25 are not.
  for (int i = 0; i < 30; ++i) photos << QVariantMap{{"name", QStringLiteral("p%1.jpg").arg(i)}, {"recommended", i < 5 ? 1 : 0}};
  openWith(photos, {{"recommend_pin_first", 1}, {"random_order", 1}});
  QSet<QStringList> orders;
  for (int round = 0; round < 4; ++round) {
    controller->applyPhotoListOrdering();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(controller->photoList()[i]->recommended, 1);
    orders.insert(names());
  }
  // The 25 unpinned photos alone have 25! orders, so four equal shuffles are practically
  // impossible and the test needs no fixed seed.
  EXPECT_GT(orders.size(), 1) << "every call reshuffles";
}

TEST_F(PickRules, StarAndFlagFiltersAndTheThumbnailSlider) {
  QList<QVariantMap> photos;
  for (int stars = 0; stars <= 5; ++stars) {
    // The flags run 0, 1, 2, 0, 1, 2 for s0 to s5, so star and flag filters pick different photos.
    photos << QVariantMap{{"name", QStringLiteral("s%1.jpg").arg(stars)}, {"stars", stars}, {"flag", stars % 3}};
  }
  PickPhotoController& c = openWith(photos);
  EXPECT_EQ(c.filteredByStarList(), c.photoList()) << "no filter: the list itself";
  const auto filtered = [&](int stars, int compare, int flag) {
    // All three filters are set on each call, so none lingers from the line before.
    c.changeStarFilter(stars);
    c.changeStarCompare(compare);
    c.changeFlagFilter(flag);
    QStringList out;
    for (const LocalPhotoPtr& p : c.filteredByStarList()) out << p->name;
    return out;
  };
  // Compare 1 means at most, 2 exactly and 0 at least the given stars; a flag filter of 0 lets
  // every flag pass.
  EXPECT_EQ(filtered(3, 1, 0), (QStringList{"s0.jpg", "s1.jpg", "s2.jpg", "s3.jpg"}));
  EXPECT_EQ(filtered(3, 2, 0), (QStringList{"s3.jpg"}));
  EXPECT_EQ(filtered(3, 0, 0), (QStringList{"s3.jpg", "s4.jpg", "s5.jpg"}));
  // Filter value 3 selects the photos whose flag is 0, since 0 itself already means no filter.
  EXPECT_EQ(filtered(0, 0, 3), (QStringList{"s0.jpg", "s3.jpg"}));
  // At least two stars leaves s2 to s5, and of these only s4 has flag 1.
  EXPECT_EQ(filtered(2, 0, 1), (QStringList{"s4.jpg"}));
  // The page filter from the line above is still set, yet all six come back: the export goes by
  // its own arguments.
  EXPECT_EQ(c.getExportPhotos(0, 0, 0).size(), 6);
  // A first argument of 2 gives two photos, as many as carry flag 2 (s2 and s5); a minimum of two
  // stars would give four.
  EXPECT_EQ(c.getExportPhotos(2, 0, 0).size(), 2);
  c.clearStarFilter();
  EXPECT_EQ(c.filteredByStarList().size(), 6);

  // The slider isn't linear: its middle gives 300, not 400. Positions outside 0 to 1 are held at
  // the ends.
  for (const auto& [t, size] : {std::pair{0.0, 200}, {1.0, 600}, {0.5, 300}, {-3.0, 200}, {7.0, 600}}) {
    SCOPED_TRACE(t);
    c.setGridThumbnailFromSliderT(t);
    EXPECT_EQ(c.gridThumbnailSize(), size);
  }
  c.setGridThumbnailFromSliderT(0.5);
  // The inverse has to lead from 300 back to 0.5, or the slider would jump after being set.
  EXPECT_DOUBLE_EQ(c.gridThumbnailSliderT(), 0.5);
  // Out-of-range layout and fit values are pulled to the nearest valid one rather than refused.
  c.setPickListLayout(5);
  EXPECT_EQ(c.pickListLayout(), 1);
  c.setPickThumbFit(-2);
  EXPECT_EQ(c.pickThumbFit(), 0);
}

// In pick mode 1 stars and flags are the marks. The phase goes 0 to 1 with the first mark, 2 on
// confirmation and back to 0 when no mark is left.
TEST_F(PickRules, ThePhaseFollowsTheMarksAndTheConfirmation) {
  PickPhotoController& c = openWith(named({"a.jpg", "b.jpg"}), {{"pick_mode", 1}});
  EXPECT_EQ(c.project().pickPhase, 0);
  ASSERT_TRUE(awaitFuture(c.updateStars(photo("a.jpg"), 4).future()));
  EXPECT_EQ(storedPhase(), 1);
  ASSERT_TRUE(awaitFuture(c.confirmPickFloating().future()));
  EXPECT_EQ(storedPhase(), 2);
  ASSERT_TRUE(awaitFuture(c.updateFlag(photo("b.jpg"), 2).future()));
  EXPECT_EQ(storedPhase(), 1) << "a confirmed pick reopens on a star or flag change";
  // Both marks have to go, the four stars of a.jpg and the flag of b.jpg, before the phase falls
  // to 0.
  ASSERT_TRUE(awaitFuture(c.updateStars(photo("a.jpg"), 0).future()));
  ASSERT_TRUE(awaitFuture(c.updateFlag(photo("b.jpg"), 0).future()));
  EXPECT_EQ(storedPhase(), 0) << "the last mark removed";
  ASSERT_TRUE(awaitFuture(c.confirmPickFloating().future()));
  EXPECT_EQ(storedPhase(), 0) << "nothing to confirm";
  ASSERT_TRUE(awaitFuture(c.persistPickPhase(3).future()));
  // Revoking leads back to 1 even though no photo carries a mark at this point.
  ASSERT_TRUE(awaitFuture(c.revokePickFloating().future()));
  EXPECT_EQ(storedPhase(), 1);
  EXPECT_EQ(c.project().pickPhase, 1);
}

// In pick mode 0 the photo's status is the mark. The project opens as confirmed, so the guard has
// to ask before it changes anything.
TEST_F(PickRules, CheckFlipsThePickBehindTheGuardOfAConfirmedPick) {
  PickPhotoController& c = openWith(named({"a.jpg"}), {{"pick_mode", 0}}, {{"pick_phase", 2}});
  int asked = 0;
  bool answer = false;
  // Answers at once with the current value of `answer`, and counts the questions.
  const auto confirm = [&](QString title, QString text) {
    ++asked;
    EXPECT_EQ(title, QStringLiteral("继续选片"));
    EXPECT_EQ(text, QStringLiteral("该项目当前已完成选片，是否确定要继续选片？"));
    return QtFuture::makeReadyFuture(answer);
  };
  ASSERT_TRUE(awaitFuture(c.checkWithPickPhaseGuard(confirm, photo("a.jpg")).future()));
  EXPECT_EQ(photo("a.jpg")->status, 0) << "declined";
  answer = true;
  ASSERT_TRUE(awaitFuture(c.checkWithPickPhaseGuard(confirm, photo("a.jpg")).future()));
  // One question per guarded call, the declined one included.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(value("SELECT status FROM pp_images").toInt(), 1);
  EXPECT_EQ(notices.last(), QStringLiteral("已选择"));
  EXPECT_EQ(storedPhase(), 1);
  // The plain check asks nothing and flips the status back; with no pick left the phase returns to
  // 0.
  EXPECT_TRUE(awaitResult(c.check(photo("a.jpg")).future()));
  EXPECT_EQ(notices.last(), QStringLiteral("已取消"));
  EXPECT_EQ(storedPhase(), 0);
  // A photo that isn't in the controller's list is refused with false.
  auto stranger = std::make_shared<LocalPhoto>();
  stranger->path = "/elsewhere.jpg";
  EXPECT_FALSE(awaitResult(c.check(stranger).future()));
  ASSERT_TRUE(awaitFuture(c.setAllStatus(1).future()));
  EXPECT_EQ(c.getSelectedCount(), 1);
  EXPECT_EQ(c.selectedNameList(), QStringList{"a.jpg"});
}

// No mark is made after opening, so the phase of 1 comes from the stars found while loading.
TEST_F(PickRules, OpeningAProjectThatAlreadyHasStarsMovesItToPicking) {
  QList<QVariantMap> photos = named({"a.jpg", "b.jpg"});
  photos[1].insert("stars", 2);
  openWith(photos, {{"pick_mode", 1}});
  EXPECT_EQ(storedPhase(), 1);
}

// The stored selection names an optional package and an id, 999, that no package has. Single
// choice with a required package then leaves only r.
TEST_F(PickRules, PackageSelectionObeysTheFourRules) {
  const PpProject project = makeProject();
  const qint64 a = addPackage(project.id, "A");
  const qint64 r = addPackage(project.id, "R", {{"is_required", 1}});
  const qint64 b = addPackage(project.id, "B");
  const qint64 settingsId = insert("pp_project_settings", {{"project_id", project.id},
                                                           {"upsell_packages_allow_multi", 0},
                                                           {"selected_upsell_package_ids", QStringLiteral("[%1,999]").arg(a)}});
  PickPhotoController& c = open(project);
  EXPECT_EQ(c.selectedUpsellPackageIds(), QSet<qint64>{r}) << "single choice: only the required one";

  c.toggleSelectedUpsellPackage(b);
  EXPECT_EQ(notices.last(), QStringLiteral("不支持选择多个套餐"));
  c.toggleSelectedUpsellPackage(r);
  EXPECT_EQ(notices.last(), QStringLiteral("必选套餐不支持取消"));
  EXPECT_EQ(c.selectedUpsellPackageIds(), QSet<qint64>{r});
  // An id that no package has leaves the selection as it was.
  c.toggleSelectedUpsellPackage(12345);
  EXPECT_EQ(c.selectedUpsellPackageIds(), QSet<qint64>{r});

  // Several choices: the stored choice stays and the required one joins.
  exec("UPDATE pp_project_settings SET upsell_packages_allow_multi = 1, selected_upsell_package_ids = ? WHERE id = ?",
       {QStringLiteral("[%1,999]").arg(b), settingsId});
  // The update went past the controller, so it must be read again: b stays, 999 is dropped and r
  // is added.
  ASSERT_TRUE(awaitFuture(c.refreshUpsellPackagesAndSelection().future()));
  EXPECT_EQ(c.selectedUpsellPackageIds(), (QSet<qint64>{b, r}));
  c.toggleSelectedUpsellPackage(a);
  // The toggle returns before its write is done, hence the polling. The ids are stored in
  // ascending order, and a, r, b were created in that order.
  ASSERT_TRUE(waitFor([&] {
    return value("SELECT selected_upsell_package_ids FROM pp_project_settings").toString() ==
           QStringLiteral("[%1,%2,%3]").arg(a).arg(r).arg(b);
  }));
  // As the sqlite3 shell reads the file: ascending ids, sound references.
  const QString shell = testing_support::toolOutput(
      "sqlite3", {tempPath("pp.db"), "PRAGMA foreign_key_check; SELECT selected_upsell_package_ids FROM pp_project_settings;"});
  EXPECT_EQ(shell, QStringLiteral("[%1,%2,%3]").arg(a).arg(r).arg(b));
  // With several choices allowed, a toggle removes only its own package.
  c.toggleSelectedUpsellPackage(b);
  EXPECT_EQ(c.selectedUpsellPackageIds(), (QSet<qint64>{a, r}));
  EXPECT_TRUE(c.isUpsellPackageRequired(r));
  EXPECT_FALSE(c.isUpsellPackageRequired(a));
}

// With nothing required, choosing b replaces a, and choosing b again leaves no package at all.
TEST_F(PickRules, SingleChoiceWithoutRequiredPackagesSwapsAndClears) {
  const PpProject project = makeProject();
  const qint64 a = addPackage(project.id, "A");
  const qint64 b = addPackage(project.id, "B");
  insert("pp_project_settings", {{"project_id", project.id}, {"upsell_packages_allow_multi", 0},
                                 {"selected_upsell_package_ids", QStringLiteral("[%1]").arg(a)}});
  PickPhotoController& c = open(project);
  c.toggleSelectedUpsellPackage(b);
  EXPECT_EQ(c.selectedUpsellPackageIds(), QSet<qint64>{b});
  c.toggleSelectedUpsellPackage(b);
  EXPECT_TRUE(c.selectedUpsellPackageIds().isEmpty());
  // An empty selection is stored as NULL, not as an empty list.
  ASSERT_TRUE(waitFor([&] { return value("SELECT selected_upsell_package_ids FROM pp_project_settings").isNull(); }));
}

// The row is changed behind the controller's back and then announced on the bus, the way a remote
// pick arrives.
TEST_F(PickRules, RemoteChangesPatchThePhotoAndReorderOnlyWhenPinned) {
  QList<QVariantMap> photos = named({"a.jpg", "b.jpg", "c.jpg"});
  PickPhotoController& c = openWith(photos, {{"recommend_pin_first", 1}});
  const qint64 id = photo("c.jpg")->id;
  exec("UPDATE pp_images SET recommended = 1, stars = 3, remark = '亮一点', retouched_path = '/gone.jpg', "
       "width = 900, height = 600 WHERE id = ?",
       {id});
  bus().emitEvent(events::kPpPickRemoteSync, PpPickRemoteSyncPayload{c.project().id, false, id, false});
  // The patch runs after emitEvent returns, so the test waits for c.jpg to reach the front; the
  // other values are set before the reorder.
  ASSERT_TRUE(waitFor([&] { return names().first() == "c.jpg"; }));
  EXPECT_EQ(photo("c.jpg")->stars, 3);
  EXPECT_EQ(photo("c.jpg")->remark, QStringLiteral("亮一点"));
  EXPECT_EQ(photo("c.jpg")->size, QSizeF(900, 600));
  EXPECT_FALSE(photo("c.jpg")->retouchedPath.has_value());
  // The file /gone.jpg doesn't exist, so its path has to vanish from the row as well as from the
  // photo.
  ASSERT_TRUE(waitFor([&] { return value("SELECT retouched_path FROM pp_images WHERE id = ?", {id}).isNull(); }));

  // Another project's payload changes nothing; a settings change is read once.
  exec("UPDATE pp_images SET stars = 5 WHERE id = ?", {id});
  bus().emitEvent(events::kPpPickRemoteSync, PpPickRemoteSyncPayload{c.project().id + 1, false, id, false});
  // Gives a wrongly accepted payload the chance to run. The row now says 5 stars, so a patch would
  // show.
  testing_support::processPendingEvents();
  EXPECT_EQ(photo("c.jpg")->stars, 3);
  exec("UPDATE pp_project_settings SET pick_mode = 0");
  exec("UPDATE pp_projects SET pick_phase = 2");
  // A settings refresh without an image id has to bring in the pick mode and the project's phase
  // together.
  ASSERT_TRUE(awaitFuture(c.applyRemotePickSync({c.project().id, true, std::nullopt, true}).future()));
  EXPECT_EQ(c.pickMode(), 0);
  EXPECT_EQ(c.project().pickPhase, 2);
}

// Both photos are called IMG_1.jpg, so copies named after the photo alone would collide.
TEST_F(PickRules, FirstRetouchGivesSameNamedPhotosTwoCopiesOnce) {
  writePickJpeg(photoPath("day1/IMG_1.jpg"), 64, 48, 1);
  writePickJpeg(photoPath("day2/IMG_1.jpg"), 64, 48, 2);
  PrPresetRepository presets(db());
  const qint64 presetId = awaitResult(presets.savePreset(QStringLiteral("美颜"), PrAdjustState()));
  const PpProject project = makeProject({{"preset_id", presetId}});
  PickPhotoController& c = open(project);
  ASSERT_TRUE(awaitFuture(c.retouchPass(), 30000));
  EXPECT_FALSE(c.isRetouching());
  EXPECT_EQ(c.retouchedCount(), 2);
  EXPECT_EQ(c.retouchTotal(), 2);
  ASSERT_EQ(c.photoList().size(), 2);
  const QString first = *c.photoList()[0]->retouchedPath;
  const QString second = *c.photoList()[1]->retouchedPath;
  EXPECT_NE(first, second);
  const QString cache = photoPath(QStringLiteral(".zorvik_cache/%1").arg(project.id));
  EXPECT_EQ(QFileInfo(first).path(), cache);
  EXPECT_EQ(value("SELECT COUNT(DISTINCT retouched_path) FROM pp_images").toInt(), 2);
  const QString out = testing_support::toolOutput("identify", {"-format", "%w %h %m\n", first, second});
  EXPECT_EQ(out, "64 48 JPEG\n64 48 JPEG");

  // Photos with a copy are never redone; the copies stay out of the list.
  retouched.clear();
  // The cache folder lies inside the photo folder, so this second opening would list the copies
  // too if the scan didn't leave them out. No retouch call may be recorded either, as both rows
  // already have a path.
  PickPhotoController& again = open(project);
  ASSERT_TRUE(awaitFuture(again.retouchPass()));
  EXPECT_TRUE(retouched.isEmpty());
  EXPECT_EQ(again.photoList().size(), 2);
}

// The missing preset has to end the pass before the folder is created.
TEST_F(PickRules, WithoutARetouchPresetNoCacheFolderIsMade) {
  writePickJpeg(photoPath("a.jpg"));
  PickPhotoController& c = open(makeProject());
  ASSERT_TRUE(awaitFuture(c.retouchPass()));
  EXPECT_FALSE(QFileInfo::exists(photoPath(".zorvik_cache")));
  EXPECT_TRUE(retouched.isEmpty());
}

TEST_F(PickRules, ReloadAndRemarksGoThroughTheRowsAndTheRegistryHoldsOnePage) {
  PickPhotoController& c = openWith(named({"a.jpg", "b.jpg"}));
  const LocalPhotoPtr a = photo("a.jpg");
  // The photo object is shared with the controller's list, so the edit is in memory at once; the
  // call below only writes it to the row.
  a->tags = QStringLiteral("精修,放大");
  a->remark = QStringLiteral("去掉路人");
  ASSERT_TRUE(awaitFuture(c.updateTagsAndRemark(a).future()));
  EXPECT_EQ(rows("SELECT tags, remark FROM pp_images WHERE id = ?", {a->id}).first(),
            (QVariantMap{{"tags", "精修,放大"}, {"remark", "去掉路人"}}));

  // Rows written elsewhere (an import) come in with a reload; filters stay.
  addImage(c.project().id, "c.jpg", {{"retouched_path", "/gone/c.jpg"}});
  exec("UPDATE pp_projects SET name = '新名'");
  c.changeFlagFilter(3);
  ASSERT_TRUE(awaitFuture(c.reloadFromDatabase().future()));
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(c.totalCount(), 3);
  EXPECT_EQ(c.project().name, QStringLiteral("新名"));
  EXPECT_EQ(c.flagFilter(), 3);
  // A reload drops a path whose file is missing, just as a remote patch does.
  EXPECT_TRUE(value("SELECT retouched_path FROM pp_images WHERE name = 'c.jpg'").isNull());

  // The registry holds one page's controller; a new page's replaces and closes it.
  auto* first = new PickPhotoController(std::nullopt, c.project(), services());
  // Turns null when the controller is deleted, which lets the end of the test see the release
  // without touching a dead pointer.
  QPointer<PickPhotoController> firstAlive = first;
  pickPhotoControllers().put(first);
  EXPECT_EQ(pickPhotoControllers().findFor(c.project().id), first);
  EXPECT_EQ(pickPhotoControllers().findFor(c.project().id + 1), nullptr);
  auto* second = new PickPhotoController(std::nullopt, c.project(), services());
  pickPhotoControllers().put(second);
  // The replaced controller is disposed at once, but its deletion may come later; that is why the
  // last check waits.
  EXPECT_TRUE(first->isDisposed());
  EXPECT_EQ(pickPhotoControllers().find(), second);
  ASSERT_TRUE(awaitFuture(second->initialLoad()));
  pickPhotoControllers().remove();
  EXPECT_TRUE(second->isDisposed());
  EXPECT_EQ(pickPhotoControllers().find(), nullptr);
  EXPECT_TRUE(waitFor([&] { return firstAlive.isNull(); })) << "released";
}

}  // namespace
}  // namespace zv
