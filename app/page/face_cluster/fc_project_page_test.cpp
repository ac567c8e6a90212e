// The project page's parts without the shell: the toolbar's state table,
// the export dialog's rules and the small dialogs' choices.
#include "future_wait.h"
#include "page/component/face_cluster/photo_hover_preview.h"
#include "page/component/face_cluster/import_target_person_dialog.h"
#include "page/component/face_cluster/person_selector_dialog.h"
#include "page/component/face_cluster/fc_scene_split_progress_dialog.h"
#include "page/component/face_cluster/scene_split_dialogs.h"
#include "page/component/face_cluster/start_clustering_confirm_dialog.h"
#include "page/face_cluster/fc_export_dialog.h"
#include "page/face_cluster/fc_project_toolbar.h"
#include "data/face_cluster/fc_records.h"
#include "widget_probe.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zv::fc {
namespace {

using testing_support::awaitCondition;
using Item = FcToolbarItem;

// Keeps just item and text of each entry, so the state table below reads as plain pairs. The
// primary and enabled flags are dropped here; the enabled flag is checked on the real buttons
// instead.
QList<std::pair<Item, QString>> shown(const FcToolbarState& s) {
  QList<std::pair<Item, QString>> out;
  for (const FcToolbarEntry& e : fcToolbarEntries(s)) out.append({e.item, e.text});
  return out;
}

// Stands in for the page's controller: the fields the toolbar reads and
// the change signal it follows.
class FakeDetailController : public QObject {
  Q_OBJECT
 public:
  const Project& project() const { return project_; }
  int targetPersonCount() const { return targets_; }
  bool isClustering() const { return clustering_; }
  // All five fields are written before changed() goes out. The toolbar reads them back inside the
  // signal, so an earlier emit would make it build its buttons from a mix of the old and the new
  // state.
  void set(const FcToolbarState& s) {
    project_.imageCount = s.imageCount;
    project_.isClustered = s.isClustered;
    project_.isSceneSplit = s.isSceneSplit;
    targets_ = s.targetPersonCount;
    clustering_ = s.isClustering;
    emit changed();
  }

 signals:
  void changed();

 private:
  Project project_;
  int targets_ = 0;
  bool clustering_ = false;
};

// Whether [label] shows a drawn picture (some pixel not transparent).
bool drawsSomething(const QLabel* label) {
  // A label without a pixmap gives a null image of height 0. The loops then never run and the
  // answer is false.
  const QImage image = label->pixmap().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

// Each case is checked twice: once on the pure function fcToolbarEntries, once on a live toolbar
// that learns the state through the controller's signal. One toolbar runs through all the cases,
// so each step also proves that the buttons of the state before are replaced.
TEST(FcProjectToolbar, ButtonsFollowTheStateTableOfTheController) {
  struct Case {
    const char* name;
    FcToolbarState state;
    QList<std::pair<Item, QString>> expected;
  };
  const QList<std::pair<Item, QString>> clustered = {{Item::recluster, "重新分片"},
                                                     {Item::scenes, "拆分场景"},
                                                     {Item::naming, "为人物命名"},
                                                     {Item::exportAvatars, "导出所有头像"},
                                                     {Item::exportResult, "导出分片结果"}};
  // Takes the list by value, so prepending the count leaves the shared `clustered` list as it is
  // for the other cases.
  auto withCount = [](QList<std::pair<Item, QString>> l) {
    l.prepend({Item::targetPersonCount, "2个目标人物"});
    return l;
  };
  // A split project differs from a clustered one in the text at index 1, the scenes button; item
  // and position stay the same.
  QList<std::pair<Item, QString>> split = clustered;
  split[1].second = "编辑场景";
  // The state's values stand in the order of its fields: photos, target persons, clustering,
  // clustered, scene split. {48, 2, true, false, false} is thus a project of 48 photos and 2
  // target persons whose clustering is running. The first two rows show that zero photos beat
  // every other field.
  const Case cases[] = {
      {"no photos, target persons", {0, 3, false, false, false}, {}},
      {"no photos, clustered", {0, 0, false, true, true}, {}},
      {"ready", {48, 0, false, false, false}, {{Item::targetPersonImport, "目标人物"}, {Item::start, "开始分片"}}},
      {"ready with targets", {48, 2, false, false, false}, {{Item::targetPersonCount, "2个目标人物"}, {Item::start, "按目标人物分片"}}},
      {"running", {48, 0, true, false, false}, {{Item::running, "处理中..."}}},
      {"running with targets", {48, 2, true, false, false}, {{Item::targetPersonCount, "2个目标人物"}, {Item::running, "处理中..."}}},
      {"clustered", {48, 0, false, true, false}, clustered},
      {"clustered and split", {48, 0, false, true, true}, split},
      {"clustered with targets", {48, 2, false, true, false}, withCount(clustered)},
  };
  // Items drawn with an icon beside their text; the others are text only.
  const QSet<Item> withIcon = {Item::targetPersonCount, Item::targetPersonImport, Item::start,
                               Item::recluster,         Item::scenes,             Item::naming};
  // Declared before the toolbar and so destroyed after it: the toolbar's connection holds a plain
  // pointer to this controller.
  FakeDetailController controller;
  FcProjectToolbar toolbar;
  toolbar.follow(&controller);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.state), c.expected);
    // The signal is delivered directly within this call, so the toolbar is already rebuilt on
    // return and no waiting is needed.
    controller.set(c.state);
    EXPECT_EQ(toolbar.state(), c.state);
    // The widget shows exactly these, in order, the running one without action.
    const QList<QPushButton*> buttons = toolbar.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    QList<std::pair<Item, QString>> seen;
    // The expected entries drive the loop and each button is looked up by its item. The assertion
    // on null ends the test before the pointer is used.
    for (const FcToolbarEntry& e : fcToolbarEntries(c.state)) {
      QPushButton* b = toolbar.button(e.item);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->isEnabled(), e.item != Item::running);
      EXPECT_EQ(b->height(), 30);
      // The text is read from the "fcText" property because a button with an icon or ring leaves
      // its own text() empty and draws the words in a child label. The property is set on both
      // kinds.
      seen.append({e.item, b->property("fcText").toString()});
      auto* icon = b->findChild<QLabel*>(QStringLiteral("fcToolbarIcon"));
      // The running button has a progress ring in place of an icon, so it must not have a child of
      // this name. That is why it is missing from `withIcon`.
      EXPECT_EQ(icon != nullptr, withIcon.contains(e.item));
      if (icon) {
        EXPECT_TRUE(drawsSomething(icon));
        EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("fcToolbarText"))->text(), e.text);
      }
    }
    EXPECT_EQ(seen, c.expected);
  }
  // A pressed button names its item.
  controller.set({5, 0, false, true, false});
  QList<Item> pressed;
  QObject::connect(&toolbar, &FcProjectToolbar::triggered, [&](Item i, QWidget*) { pressed << i; });
  // click() emits at once, so the list holds the items in the order of the presses.
  toolbar.button(Item::exportResult)->click();
  toolbar.button(Item::naming)->click();
  EXPECT_EQ(pressed, (QList<Item>{Item::exportResult, Item::naming}));
}

TEST(FcHoverPreview, ShorterSideIs300) {
  const struct {
    std::optional<int> w, h;
    QSize expected;
  } cases[] = {{1000, 2000, {300, 600}}, {2000, 1000, {600, 300}}, {800, 800, {300, 300}},
               {std::nullopt, 600, {300, 300}}, {600, 0, {300, 300}}};
  for (const auto& c : cases) {
    EXPECT_EQ(fcHoverPreviewSize(c.w, c.h), c.expected) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
  }
}

TEST(FcExportDialog, ExportPathAndMinimumFacesRules) {
  // Slash, colon, blank and a leading dot each become one underscore, and outer blanks are
  // replaced rather than trimmed. " x:y " becomes "_x_y_", and the suffix adds its own underscore,
  // hence the two in a row.
  const struct {
    const char* name;
    const char* expected;
  } paths[] = {{"A/B test", "A_B_test_人脸分片"}, {" x:y ", "_x_y__人脸分片"}, {".hidden", "_hidden_人脸分片"},
               {"婚礼 2024", "婚礼_2024_人脸分片"}};
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(fcExportPath(QStringLiteral("/out"), QString::fromUtf8(p.name)),
              QStringLiteral("/out/") + QString::fromUtf8(p.expected));
  }
  // Text that is no number counts as 2, and a number is held between 2 and the largest face count:
  // "9" with 6 gives 6. When that largest count is itself below 2, the lower bound wins, so "3"
  // with 1 still gives 2.
  const struct {
    const char* text;
    int max;
    int expected;
  } faces[] = {{"9", 6, 6}, {"abc", 6, 2}, {"", 6, 2}, {"1", 6, 2}, {"4", 6, 4}, {"3", 1, 2}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(fcMinFacesFromText(QString::fromLatin1(f.text), f.max), f.expected);
  }
}

// Builds the parameters of a project with five persons. The callbacks stay unset, so a test that
// needs the folder chooser or the face count query adds its own. The slash in the name lets the
// export path show the replacement rule.
FcExportDialogParams exportParams(int maxFaces, bool named, bool split) {
  FcExportDialogParams p;
  p.clusterCount = 5;
  p.projectName = QStringLiteral("A/B test");
  p.projectId = 1;
  p.maxFaceCount = maxFaces;
  p.isFileNameAutoNamed = named;
  p.isSceneSplit = split;
  return p;
}

TEST(FcExportDialog, StartsFromItsDefaultsAndHandsOverTheChoice) {
  std::optional<FcExportOptions> confirmed;
  int closes = 0;
  // Captured by reference, so the test changes the chooser's next answer by assigning here. Empty,
  // as now, means the user cancelled.
  QString folder;
  FcExportDialogParams params = exportParams(1, false, false);
  params.pickFolder = [&] { return folder; };
  FcExportDialog dialog(params, [&](const FcExportOptions& o) { confirmed = o; }, [&] { ++closes; });
  dialog.resize(480, 560);
  dialog.show();
  // isVisible() is false for each child of a window that is not shown, so the row checks below
  // would mean nothing before this point.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("共 5 个人物"));
  EXPECT_EQ(dialog.folderLabel()->text(), QStringLiteral("未选择保存位置"));
  EXPECT_TRUE(dialog.radio(QStringLiteral("fcAvatarsYes"))->isChecked());
  EXPECT_TRUE(dialog.radio(QStringLiteral("fcSize0"))->isChecked());
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  EXPECT_FALSE(dialog.groupModeRow()->isVisible());  // one face at most
  EXPECT_FALSE(dialog.sceneRow()->isVisible());
  EXPECT_FALSE(dialog.namedCoverBox()->isVisible());

  // A cancelled chooser changes nothing; a folder enables "确定".
  dialog.chooseFolderButton()->click();
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  folder = QStringLiteral("/out");
  dialog.chooseFolderButton()->click();
  // Must hold before going on: click() does nothing on a disabled button, and the confirm step
  // would then fail without showing why.
  ASSERT_TRUE(dialog.confirmButton()->isEnabled());
  dialog.radio(QStringLiteral("fcSize2000"))->click();
  dialog.radio(QStringLiteral("fcAvatarsNo"))->click();
  dialog.confirmButton()->click();
  ASSERT_TRUE(confirmed.has_value());
  EXPECT_EQ(closes, 0);  // the page closes it
  // The result is not the picked folder itself but a subfolder named after the project: "/out" and
  // "A/B test" give this path.
  EXPECT_EQ(confirmed->outputDir, QStringLiteral("/out/A_B_test_人脸分片"));
  EXPECT_EQ(confirmed->maxSize, 2000);
  EXPECT_FALSE(confirmed->exportAvatars);
  // The group photo rows were hidden all along, yet the options still carry their defaults, mode 1
  // and a minimum of 2.
  EXPECT_EQ(confirmed->groupPhotoMode, 1);
  EXPECT_EQ(confirmed->minGroupPhotoFaces, 2);
  // Without a choice in the person selector this stays empty, which differs from a list that names
  // persons.
  EXPECT_FALSE(confirmed->selectedClusterIds.has_value());
  EXPECT_FALSE(confirmed->sceneSubfolders);
}

TEST(FcExportDialog, GroupPhotoRowsFollowTheLargestFaceCount) {
  QList<std::optional<QList<qint64>>> asked;
  // Read by reference at each query, so the test can change the count between two selections. The
  // future is already finished when it is handed over.
  int answer = 3;
  FcExportDialogParams params = exportParams(6, true, true);
  params.maxFaceCountFor = [&](std::optional<QList<qint64>> ids) {
    asked << ids;
    return QtFuture::makeReadyFuture(answer);
  };
  FcExportDialog dialog(params, {}, {});
  dialog.resize(480, 640);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.sceneRow()->isVisible());
  EXPECT_TRUE(dialog.namedCoverBox()->isVisible());
  EXPECT_TRUE(dialog.namedCoverBox()->isChecked());
  // The cover box depends on two things, automatic names from files and the export of avatars.
  // Turning the avatars off hides it although the names are still there.
  dialog.radio(QStringLiteral("fcAvatarsNo"))->click();
  EXPECT_FALSE(dialog.namedCoverBox()->isVisible());
  ASSERT_TRUE(dialog.groupModeRow()->isVisible());
  EXPECT_FALSE(dialog.minFacesRow()->isVisible());
  // The minimum belongs to the separate mode, so its row appears with this choice and not with the
  // group rows in general.
  dialog.radio(QStringLiteral("fcGroupSeparate"))->click();
  ASSERT_TRUE(dialog.minFacesRow()->isVisible());
  EXPECT_EQ(dialog.minFacesEdit()->text(), QStringLiteral("2"));
  testing_support::saveScreenshot(&dialog, QStringLiteral("face_cluster/export_dialog_group_rows"));

  // Typing 9 stores 6 at once; the box shows it once it loses the focus.
  dialog.minFacesEdit()->setFocus();
  dialog.minFacesEdit()->selectAll();
  // The stored value is limited on each keystroke while the text stays as typed, so the box does
  // not change under the user's hands.
  QTest::keyClicks(dialog.minFacesEdit(), QStringLiteral("9"));
  EXPECT_EQ(dialog.options().minGroupPhotoFaces, 6);
  EXPECT_EQ(dialog.minFacesEdit()->text(), QStringLiteral("9"));
  // Sent by hand in place of a real loss of focus, so the step does not depend on how the window
  // system moves it.
  emit dialog.minFacesEdit()->editingFinished();
  EXPECT_EQ(dialog.minFacesEdit()->text(), QStringLiteral("6"));

  // Persons whose photos hold at most 3 faces pull the minimum down to 3;
  // a cancelled selector changes nothing.
  dialog.applySelectedPersons(std::nullopt);
  EXPECT_TRUE(asked.isEmpty());
  // The ids go to the query in the order given, 7 before 4, and the answer arrives as a future,
  // hence the wait. The stored minimum of 6 is above the new largest count of 3 and drops to it,
  // in the options and in the box.
  dialog.applySelectedPersons(QList<qint64>{7, 4});
  ASSERT_TRUE(awaitCondition([&] { return dialog.currentMaxFaceCount() == 3; }, "largest face count"));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], std::optional<QList<qint64>>(QList<qint64>{7, 4}));
  EXPECT_EQ(dialog.options().minGroupPhotoFaces, 3);
  EXPECT_EQ(dialog.minFacesEdit()->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 2 / 5 个人物"));
  // One face at most hides the rows and keeps the values.
  answer = 1;
  dialog.applySelectedPersons(QList<qint64>{7});
  ASSERT_TRUE(awaitCondition([&] { return dialog.currentMaxFaceCount() == 1; }, "largest face count 1"));
  EXPECT_FALSE(dialog.groupModeRow()->isVisible());
  // Mode 2 is the separate choice made above. Keeping it and the minimum of 3 means that hiding
  // the rows does not reset what the user set.
  EXPECT_EQ(dialog.options().groupPhotoMode, 2);
  EXPECT_EQ(dialog.options().minGroupPhotoFaces, 3);
}

TEST(StartClusteringConfirmDialog, ReportsTheChosenFiltersAfterClosing) {
  struct Case {
    const char* name;
    int quality;  // -1: untouched
    std::optional<bool> passersby;
    bool confirm;
    std::optional<std::pair<bool, double>> expected;
  };
  // Each row names the expected pair of filter flag and quality threshold. The untouched dialog
  // gives 0.1, quality button 1 gives 0.4 and button 2 gives 0.7. A cancelled dialog reports
  // nothing, even with options chosen.
  const Case cases[] = {
      {"untouched", -1, std::nullopt, true, std::pair{false, 0.1}},
      {"strict and filtering", 2, true, true, std::pair{true, 0.7}},
      {"medium", 1, false, true, std::pair{false, 0.4}},
      {"cancelled", 2, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::pair<bool, double>> reported;
    int closes = 0;
    bool closedFirst = false;
    StartClusteringConfirmDialog dialog(
        [&](bool filter, double quality) {
          // Records whether the close callback had run exactly once by the time the filters
          // arrive; the order of the two calls is part of the dialog's contract.
          closedFirst = closes == 1;
          reported = std::pair{filter, quality};
        },
        [&] { ++closes; });
    if (c.quality >= 0) dialog.qualityButton(c.quality)->click();
    if (c.passersby) dialog.passersbyButton(*c.passersby)->click();
    // Pressing the selected option again changes nothing.
    if (c.quality >= 0) dialog.qualityButton(c.quality)->click();
    (c.confirm ? dialog.confirmButton() : dialog.cancelButton())->click();
    // Confirming and cancelling both close, and each does it once.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(reported, c.expected);
    if (c.expected) {
      EXPECT_TRUE(closedFirst);
    }
  }
}

TEST(ImportTargetPersonDialog, ChoiceIsReplacedNotAddedAndKeptOnCancel) {
  QStringList answer{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")};
  std::optional<std::pair<QStringList, bool>> confirmed;
  int closes = 0;
  ImportTargetPersonDialog dialog([&] { return answer; },
                                  [&](QStringList paths, bool single) { confirmed = std::pair{paths, single}; },
                                  [&] { ++closes; });
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  EXPECT_TRUE(dialog.singleButton()->isChecked());
  dialog.chooseButton()->click();
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选择 2 张照片"));
  EXPECT_EQ(dialog.chooseButton()->text().contains(QStringLiteral("重新选择照片")), true);
  // An empty answer is how the chooser reports a cancel. The two photos picked before must survive
  // it.
  answer.clear();
  dialog.chooseButton()->click();
  EXPECT_EQ(dialog.selectedPaths().size(), 2);
  // The new pick replaces the old one: the dialog now holds one path, not three.
  answer = {QStringLiteral("/c.jpg")};
  dialog.chooseButton()->click();
  EXPECT_EQ(dialog.selectedPaths(), QStringList{QStringLiteral("/c.jpg")});
  dialog.groupButton()->click();
  dialog.confirmButton()->click();
  EXPECT_EQ(closes, 1);
  ASSERT_TRUE(confirmed.has_value());
  EXPECT_EQ(confirmed->first, QStringList{QStringLiteral("/c.jpg")});
  // False stands for the group option pressed above; the dialog starts with the single one
  // checked.
  EXPECT_FALSE(confirmed->second);
}

TEST(SceneSplitDialogs, SensitivityTextAndProgressEndings) {
  // Numbers are held between 0 and 1, so "1.7" gives 1.0 and "-0.3" gives 0.0, and outer blanks
  // are ignored. Text that is no number gives nothing rather than a default.
  const struct {
    const char* text;
    std::optional<double> expected;
  } texts[] = {{"1.7", 1.0}, {"-0.3", 0.0}, {" 0.25 ", 0.25}, {"abc", std::nullopt}, {"", std::nullopt}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(fcParseSensitivity(QString::fromLatin1(t.text)), t.expected);
  }
  std::optional<FcSceneSplitOptions> chosen;
  FcSceneSplitConfirmDialog options([&](std::optional<FcSceneSplitOptions> o) { chosen = o; });
  EXPECT_TRUE(options.modeButton(FcSceneSplitMode::background)->isChecked());
  EXPECT_EQ(options.options().sensitivity, 0.5);

  // A stream error shows its text with "关闭", which gives false; a finished
  // stream runs the completion and gives true.
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "stream error" : "finished");
    QPromise<bridge::ClusterProgress> stream;
    stream.start();
    int completions = 0;
    // Three states are needed: empty while the dialog is open, then false or true as it asks to
    // close.
    std::optional<bool> closed;
    FcSceneSplitProgressDialog dialog(stream.future(), [&] {
      ++completions;
      return QtFuture::makeReadyFuture();
    });
    QObject::connect(&dialog, &FcSceneSplitProgressDialog::closeRequested, [&](bool saved) { closed = saved; });
    // The fraction 1.4 lies above the range on purpose; the dialog must show it as 1.0.
    stream.addResult(bridge::ClusterProgress{"scene", 1, 4, 1.4, "提取特征"});
    ASSERT_TRUE(awaitCondition([&] { return dialog.message() == QStringLiteral("提取特征"); }, "progress"));
    EXPECT_EQ(dialog.progress(), 1.0);
    // The exception is stored before finish(), because a finished promise takes no further result
    // or exception.
    if (fails) stream.setException(std::make_exception_ptr(std::runtime_error("场景模型加载失败")));
    stream.finish();
    if (fails) {
      ASSERT_TRUE(awaitCondition([&] { return dialog.errorText().has_value(); }, "error shown"));
      EXPECT_EQ(*dialog.errorText(), QStringLiteral("场景拆分失败：场景模型加载失败"));
      auto* close = dialog.findChild<QPushButton*>();
      ASSERT_NE(close, nullptr);
      EXPECT_EQ(close->text(), QStringLiteral("关闭"));
      close->click();
      EXPECT_EQ(closed, std::optional<bool>(false));
      EXPECT_EQ(completions, 0);
    } else {
      // No button is pressed here: after a good end the dialog asks to close by itself, once the
      // completion's future is done.
      ASSERT_TRUE(awaitCondition([&] { return closed.has_value(); }, "closed"));
      EXPECT_EQ(closed, std::optional<bool>(true));
      EXPECT_EQ(completions, 1);
    }
  }
}

// A null `name` leaves the field at its default, which gives the tests a person without a name.
ClusterModel person(qint64 id, const char* name, int count) {
  ClusterModel c;
  c.id = id;
  if (name) c.name = QString::fromUtf8(name);
  c.imageCount = count;
  return c;
}

TEST(PersonSelectorDialog, SelectionRulesAndOrder) {
  // The ids are neither ascending nor descending, so keeping the loaded order can be told from
  // sorting.
  const QList<ClusterModel> persons{person(3, "张三", 9), person(1, nullptr, 4), person(8, "李四", 2)};
  // One result holding the list (not one result per person).
  auto load = [&] {
    QPromise<QList<ClusterModel>> p;
    p.start();
    p.addResult(persons);
    p.finish();
    return p.future();
  };
  // Nothing chosen yet: everyone once loaded; "全选" then clears.
  {
    // The outer optional tells whether the callback ran at all, the inner one is the value it was
    // given.
    std::optional<std::optional<QList<qint64>>> result;
    PersonSelectorDialog dialog(load, {}, [&](std::optional<QList<qint64>> ids) { result = ids; });
    ASSERT_TRUE(awaitCondition([&] { return !dialog.isLoading(); }, "persons loaded"));
    EXPECT_EQ(dialog.selectedIds(), (QList<qint64>{3, 1, 8}));
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 3 / 3"));
    // With everyone selected the toggle clears the choice, which leaves the empty selection that
    // confirming must refuse.
    dialog.toggleSelectAll();
    EXPECT_TRUE(dialog.selectedIds().isEmpty());
    dialog.confirmButton()->click();
    EXPECT_FALSE(result.has_value());  // warned, still open
  }
  // A choice shows as chosen, keeps unknown ids and returns the order of choosing.
  std::optional<std::optional<QList<qint64>>> result;
  // Id 42 is not among the loaded persons. It still counts, so the label below says 2 of 3.
  PersonSelectorDialog dialog(load, {8, 42}, [&](std::optional<QList<qint64>> ids) { result = ids; });
  ASSERT_TRUE(awaitCondition([&] { return !dialog.isLoading(); }, "persons loaded"));
  EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 2 / 3"));
  dialog.resize(980, 560);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_NE(dialog.cell(1), nullptr);
  // A real mouse press goes through the cell's own event handling, which is why the window had to
  // be exposed first. It adds person 1 and the choice becomes 8, 42, 1.
  QTest::mouseClick(dialog.cell(1), Qt::LeftButton);
  ASSERT_TRUE(awaitCondition([&] { return dialog.selectedIds().size() == 3; }, "cell pressed"));
  // Removing 8 leaves 42, 1, and choosing 3 appends it at the end. The result is 42, 1, 3, not the
  // order in which the persons are listed.
  dialog.toggleSelection(8);
  dialog.toggleSelection(3);
  testing_support::saveScreenshot(&dialog, QStringLiteral("face_cluster/person_selector"));
  dialog.confirmButton()->click();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::optional<QList<qint64>>(QList<qint64>{42, 1, 3}));
}

}  // namespace
}  // namespace zv::fc

#include "fc_project_page_test.moc"
