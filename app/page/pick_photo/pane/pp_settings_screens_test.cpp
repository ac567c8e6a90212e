// The pick settings screens driven as the photographer does: the project
// settings dialog's three tabs, the preset manager and the template
// library, with what each stores and each refusal it shows. Each screen
// leaves a picture in screenshots/pick_settings.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controller/pick_photo/pp_settings_edits.h"
#include "controller/pick_photo/pp_watermark_picture_check.h"
#include "data/pick_photo/pp_project_repository.h"
#include "database/pp_db_fixture.h"
#include "info_bar_texts.h"
#include "page/component/controls/hue_ring_picker.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_text.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/slider/custom_slider.h"
#include "page/pick_photo/pane/pp_basic_settings_form.h"
#include "page/pick_photo/pane/pp_package_settings_section.h"
#include "page/pick_photo/pane/pp_pick_preset_manager_dialog.h"
#include "page/pick_photo/pane/pp_setting_dialog.h"
#include "page/pick_photo/pane/pp_settings_tab_bar.h"
#include "page/pick_photo/pane/pp_slide_up_host.h"
#include "page/pick_photo/pane/pp_upsell_package_tile.h"
#include "page/pick_photo/pane/pp_upsell_template_dialog.h"
#include "page/pick_photo/pane/pp_watermark_settings_section.h"
#include "page/pick_photo/share/pick_share_dialogs.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "utils/app_documents_path.h"
#include "recorded_log_lines.h"
#include "utils/app_paths.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitChild;
using testing_support::awaitCondition;
using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::shownInfoBarTexts;

// Gives the tests a host window in which dialogs, prompts and info bars all appear, with helpers
// that find widgets by object name. Most checks pair what a screen shows with the row in the
// database.
class PpSettingsScreens : public testing_support::PpDocumentsFixture {
 protected:
  // The default preset is stored first, because new project settings are made from it. The dark
  // window colour gives the screenshots a background like the dialogs' own.
  void SetUp() override {
    PpDocumentsFixture::SetUp();
    ASSERT_TRUE(awaitFuture(settings->ensureDefaultPickPresetIfEmpty()));
    host_ = std::make_unique<QWidget>();
    host_->resize(1280, 860);
    host_->setAutoFillBackground(true);
    QPalette pal = host_->palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    host_->setPalette(pal);
    host_->show();
  }
  void TearDown() override {
    // Open routes are closed before their host window is deleted, and the pending events then let
    // the closing finish before the database goes.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    host_.reset();
    testing_support::processPendingEvents();
    PpDocumentsFixture::TearDown();
    // Their refusals show info bars over dialogs: no painter may fail to begin.
    EXPECT_TRUE(painter_lines_.lines().isEmpty())
        << painter_lines_.lines().size() << " painter warnings, the first: "
        << painter_lines_.lines().value(0).toStdString();
  }
  // Reads the bars on show at this moment; barShown() is the form that waits.
  QStringList bars(InfoBarSeverity s) { return shownInfoBarTexts(host_.get(), s); }
  // The whole text has to match, since a string list's contains() compares complete entries.
  bool barShown(const QString& text, InfoBarSeverity s) {
    return awaitCondition([&] { return bars(s).contains(text); }, text.toStdString().c_str());
  }
  void shot(const QString& name) { testing_support::saveScreenshot(host_.get(), QStringLiteral("pick_settings/") + name); }
  template <typename T>
  T* find(const QString& name) {
    // Waits for the widget to turn up, because dialogs here are built after a load or a posted
    // event. To check that something is absent, use findChild() on the host instead.
    return awaitChild<T>(host_.get(), name);
  }
  // A null widget is reported as a failure, but a fatal assertion returns from this helper alone:
  // the calling test carries on.
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // A project without a row gives an empty map, in which a column reads as null or 0. The tests
  // therefore look at a row they have created first.
  QVariantMap settingsRow(qint64 project) {
    return rows(QStringLiteral("SELECT * FROM pp_project_settings WHERE project_id = ?"), {project}).value(0);
  }
  // Uses non-fatal checks because a function that returns a value cannot contain a fatal
  // assertion. Callers have to test the result for null. On return the load has ended, so the tabs
  // are there to be clicked.
  PpSettingDialogBody* openProjectDialog(qint64 project) {
    showPpSettingDialog(host_.get(), project, &db());
    auto* body = find<PpSettingDialogBody>(QStringLiteral("ppSettingDialog"));
    EXPECT_NE(body, nullptr);
    if (body) {
      EXPECT_TRUE(awaitFuture(body->loaded()));
    }
    return body;
  }
  // A project whose stored settings [set] (an UPDATE's SET list) changes,
  // its dialog open on the watermark tab and its picture looked for; a null
  // section when that failed.
  struct WatermarkTab {
    // Null or zero members mark the step at which opening failed, so a test asserts on the section
    // before it uses anything else.
    qint64 project = 0;
    PpSettingDialogBody* body = nullptr;
    PpWatermarkSettingsSection* section = nullptr;
    // The section shows its missing-picture note.
    bool warned() const { return section->missingPictureNote()->isVisibleTo(section); }
  };
  WatermarkTab openWatermarkTab(const QString& name, const QString& set) {
    WatermarkTab tab;
    tab.project = addProject(name);
    EXPECT_TRUE(awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(tab.project)));
    // Written straight into the row before the dialog opens, as the dialog reads the row once
    // while loading. This also allows values the screens themselves would not store, such as an
    // opacity of 150.
    exec(QStringLiteral("UPDATE pp_project_settings SET ") + set + QStringLiteral(" WHERE project_id = ?"), {tab.project});
    tab.body = openProjectDialog(tab.project);
    if (!tab.body) return tab;
    // The section is made when its tab is shown, so the click has to come before
    // watermarkSection() is read.
    click(tab.body->tabBar()->tab(1));
    tab.section = tab.body->watermarkSection();
    if (tab.section) {
      // The missing-picture note depends on this lookup, and asking earlier could see the state
      // before it.
      EXPECT_TRUE(awaitFuture(tab.section->folderChecked()));
    }
    return tab;
  }
  // Types into the prompt named [name] and presses its accept button.
  void answerPrompt(const QString& name, const QString& text) {
    // ppShowTextPrompt names its box and buttons by adding Field, Cancel and Accept to the
    // prompt's own name, so one name is enough to drive any prompt.
    auto* field = find<QLineEdit>(name + QStringLiteral("Field"));
    ASSERT_NE(field, nullptr);
    field->setText(text);
    click(find<QPushButton>(name + QStringLiteral("Accept")));
  }
  // Looks once without waiting, so it can be polled inside awaitCondition() to see a prompt close.
  bool promptOpen(const QString& name) { return host_->findChild<QWidget*>(name) != nullptr; }
  // Waits for the card to go, so that a second question asked right afterwards is not answered on
  // the first one's button.
  void confirm(bool yes) {
    click(find<QPushButton>(yes ? QStringLiteral("confirmOk") : QStringLiteral("confirmCancel")));
    ASSERT_TRUE(awaitCondition([&] { return !host_->findChild<QWidget*>(QStringLiteral("ConfirmCard")); }, "confirm gone"));
  }

  // Created with the fixture and thus before SetUp, so it covers the painting of the whole test.
  // TearDown reads it after the window is gone.
  testing_support::RecordedLogLines painter_lines_{QStringLiteral("QPainter")};
  std::unique_ptr<QWidget> host_;
};

// Walks through the first tab in one sitting, with the row checked after each step. Pass mode
// comes last because confirming it closes the dialog and changes the photos; the dialog is then
// opened again for star mode.
TEST_F(PpSettingsScreens, TheBasicTabStoresEachSwitchTagsAndPassModeOnlyAfterItsConfirmation) {
  const qint64 project = addProject(QStringLiteral("婚礼"));
  for (int i = 0; i < 3; ++i) addImage(project, QStringLiteral("%1.jpg").arg(i));
  // No settings row yet: the dialog makes it from the default preset.
  PpSettingDialogBody* body = openProjectDialog(project);
  ASSERT_TRUE(body && body->isLoaded());
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pp_project_settings WHERE project_id = ?"), {project}).toInt(), 1);

  auto* pickMode = find<QComboBox>(QStringLiteral("ppPickModeBox"));
  ASSERT_NE(pickMode, nullptr);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the test emits it to imitate that choice.
  pickMode->setCurrentIndex(0);
  emit pickMode->activated(0);
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_EQ(settingsRow(project).value("pick_mode").toInt(), 0);
  auto* pass = find<SettingsDialogSwitch>(QStringLiteral("ppPassMode"));
  ASSERT_NE(pass, nullptr);
  // Picking mode 0 is the one that offers pass mode; mode 1, used at the end of this test, hides
  // the row.
  EXPECT_TRUE(awaitCondition([&] { return pass->isVisible(); }, "pass-mode row shown"));

  click(find<SettingsDialogSwitch>(QStringLiteral("ppStatusRemark")));
  click(find<SettingsDialogSwitch>(QStringLiteral("ppStatusTags")));
  // Both clicks change the same settings object, so the second save, which is the one lastSave()
  // returns here, carries both values.
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_EQ(settingsRow(project).value("status_remark").toInt(), 1);
  EXPECT_EQ(settingsRow(project).value("status_tags").toInt(), 1);

  // Tags: blank keeps the input open, a long word gives its first four letters.
  click(find<QPushButton>(QStringLiteral("ppAddTag")));
  answerPrompt(QStringLiteral("ppLocalTagInput"), QStringLiteral("   "));
  // Gives a wrongly accepted blank the chance to close the prompt before the next line finds it
  // still open.
  testing_support::processPendingEvents();
  EXPECT_TRUE(promptOpen(QStringLiteral("ppLocalTagInput")));
  answerPrompt(QStringLiteral("ppLocalTagInput"), QStringLiteral("  abcdefgh "));
  ASSERT_TRUE(awaitCondition([&] { return !promptOpen(QStringLiteral("ppLocalTagInput")); }, "tag input closed"));
  // Goes past the prompt and calls the form directly, as the prompt's own rules were tested just
  // above.
  body->basicForm()->addTag(QStringLiteral("精修"));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // Tags are stored in one column, joined by commas in the order they were added.
  EXPECT_EQ(settingsRow(project).value("tags").toString(), QStringLiteral("abcd,精修"));
  // The chips are waited for, because the stored value may be ready before they have been laid out
  // again.
  ASSERT_TRUE(awaitCondition([&] { return body->findChildren<QWidget*>(QStringLiteral("ppTagChip")).size() == 2; },
                             "two chips"));
  shot(QStringLiteral("project_basic"));
  // Removes the chip at index 0, which is the first tag, so the second must be the one left in the
  // row.
  click(body->findChildren<QWidget*>(QStringLiteral("ppTagChip"))[0]->findChild<QPushButton*>(
      QStringLiteral("ppTagChipRemove")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_EQ(settingsRow(project).value("tags").toString(), QStringLiteral("精修"));

  // Pass mode: a cancel changes nothing, a confirmation picks every photo and closes.
  click(pass);
  confirm(false);
  // The switch has to show the stored state again after the cancel, not the state the click asked
  // for.
  EXPECT_FALSE(pass->isChecked());
  EXPECT_EQ(settingsRow(project).value("is_pass_mode").toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT SUM(status) FROM pp_images WHERE project_id = ?"), {project}).toInt(), 0);
  click(pass);
  // The body is deleted when its route closes, and a guarded pointer turning null is how the test
  // notices.
  QPointer<QWidget> closed(body);
  confirm(true);
  ASSERT_TRUE(barShown(QStringLiteral("已切换"), InfoBarSeverity::success));
  ASSERT_TRUE(awaitCondition([&] { return !closed; }, "closed"));
  EXPECT_EQ(settingsRow(project).value("is_pass_mode").toInt(), 1);
  // Three photos with a status sum of 3, against 0 after the cancel: the switch resets the picks
  // by marking each photo picked.
  EXPECT_EQ(value(QStringLiteral("SELECT SUM(status) FROM pp_images WHERE project_id = ?"), {project}).toInt(), 3);
  EXPECT_EQ(value(QStringLiteral("SELECT pick_phase FROM pp_projects WHERE id = ?"), {project}).toInt(), 1);

  // Star mode hides the pass-mode row and keeps its stored value.
  body = openProjectDialog(project);
  // The first body is known to be gone here, so the lookup by name cannot return it.
  ASSERT_TRUE(body);
  pickMode = find<QComboBox>(QStringLiteral("ppPickModeBox"));
  pickMode->setCurrentIndex(1);
  emit pickMode->activated(1);
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // isVisibleTo() asks whether the row itself is hidden within the dialog, whatever the state of
  // the windows around it.
  EXPECT_FALSE(find<SettingsDialogSwitch>(QStringLiteral("ppPassMode"))->isVisibleTo(body));
  EXPECT_EQ(settingsRow(project).value("is_pass_mode").toInt(), 1);
}

// Covers the end of load() in which neither settings nor a preset exist: the tabs are never built,
// and the dialog stays as its constructor left it.
TEST_F(PpSettingsScreens, AProjectWithoutSettingsAndWithoutPresetKeepsTheRing) {
  // SetUp has stored a default preset, which has to go for this case.
  exec(QStringLiteral("DELETE FROM pp_pick_presets"));
  const qint64 project = addProject();
  // Opened by hand, because openProjectDialog() expects the load to succeed.
  showPpSettingDialog(host_.get(), project, &db());
  auto* body = find<PpSettingDialogBody>(QStringLiteral("ppSettingDialog"));
  ASSERT_NE(body, nullptr);
  // Asks just whether the load has ended, since it is not expected to end well. The ring alone
  // would prove nothing, as it is also there while loading is still under way.
  ASSERT_TRUE(awaitCondition([&] { return body->loaded().isFinished(); }, "load ended"));
  EXPECT_FALSE(body->isLoaded());
  EXPECT_NE(body->findChild<QWidget*>(QStringLiteral("ppSettingLoading")), nullptr);
}

// A PNG of a green square.
QString ppTestPng(const QString& path, int side, QColor colour = QColor(0, 200, 0)) {
  // Returns the path so that a call can stand directly inside importPng(). The side is in pixels,
  // and the whole square has one colour, which makes it easy to recognise in a grabbed preview.
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(colour);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// Follows the second tab from stored values out of range, through a refused and two accepted
// pictures, to the text colour and its dialog. The steps build on each other: the colour part
// needs the text type that clearing the picture brings back.
TEST_F(PpSettingsScreens, TheWatermarkTabShowsClampedValuesImportsAPngAndThePreviewFollows) {
  const WatermarkTab tab = openWatermarkTab(
      QStringLiteral("水印"), QStringLiteral("wm_enabled = 1, wm_opacity = 150, wm_grid_index = 12, wm_text = 'ZV'"));
  ASSERT_NE(tab.section, nullptr);
  const qint64 project = tab.project;
  PpSettingDialogBody* body = tab.body;
  PpWatermarkSettingsSection* section = tab.section;
  // The stored opacity of 150 shows as 100, the end of the slider.
  EXPECT_EQ(section->findChild<CustomSlider*>(QStringLiteral("ppWmOpacity"))->config().value, 100);
  // The grid has nine cells, counted from 0, so the stored index 12 shows as the last one, 8.
  EXPECT_EQ(section->findChild<PpNineGrid*>(QStringLiteral("ppNineGrid"))->index(), 8);
  EXPECT_EQ(body->settings()->wmOpacity, 150);  // kept until the slider moves
  // The folder is looked up after the tab is built and is empty until then.
  ASSERT_TRUE(awaitCondition([&] { return !section->imageFolder().isEmpty(); }, "folder"));
  EXPECT_EQ(section->imageFolder(), AppPaths::getPpProjectWatermarkDir(project, QStringLiteral("水印")));
  shot(QStringLiteral("project_watermark_text"));

  // The cell already selected stores again; the radio already chosen does not.
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmTiledLayout")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // The row holds 1 for the tiled layout. The click on the grid layout further down turns it back,
  // so that the picture is drawn in one cell.
  EXPECT_EQ(settingsRow(project).value("wm_layout").toInt(), 1);

  // Too large: refused, nothing copied.
  QFile big(home_.filePath(QStringLiteral("big.png")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // 200 KB are 200 × 1024 = 204800 bytes, so this file is one byte too large. Its content is no
  // PNG either, and the size message shows that the size is what gets reported.
  big.write(QByteArray(204801, 'x'));
  big.close();
  ASSERT_TRUE(awaitFuture(section->importPng(big.fileName())));
  ASSERT_TRUE(barShown(QStringLiteral("PNG 大小不能超过 200KB"), InfoBarSeverity::warning));
  // A refused file must leave the settings without a picture name.
  EXPECT_TRUE(settingsRow(project).value("wm_image_file").isNull());

  // A PNG: copied as wm_custom.png, the type becomes image, the preview shows it.
  const int before = section->imageEpoch();
  // The import finishes before the save it starts is awaited, so lastSave() is the one that stores
  // the new name and type.
  ASSERT_TRUE(awaitFuture(section->importPng(ppTestPng(home_.filePath(QStringLiteral("logo.png")), 40))));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // One accepted import raises the epoch by exactly one; the refused file came before the count
  // was taken.
  EXPECT_EQ(section->imageEpoch(), before + 1);
  EXPECT_EQ(settingsRow(project).value("wm_image_file").toString(), QStringLiteral("wm_custom.png"));
  EXPECT_EQ(settingsRow(project).value("wm_type").toInt(), 1);
  EXPECT_TRUE(QFileInfo::exists(QDir(section->imageFolder()).filePath(QStringLiteral("wm_custom.png"))));
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmGridLayout")));
  PpWatermarkPreviewBox* preview = section->preview();
  // Counts pixels whose green exceeds both red and blue by more than 40. The test square (0, 200,
  // 0) passes clearly, and still does when blended with a dark ground, while greys have no surplus
  // and count as nothing.
  const auto greenIn = [&] {
    const QImage seen = preview->grab().toImage();
    int green = 0;
    for (int y = 0; y < seen.height(); ++y) {
      for (int x = 0; x < seen.width(); ++x) {
        const QColor c = seen.pixelColor(x, y);
        if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) ++green;
      }
    }
    return green;
  };
  // Polled, because the preview may load its picture after the import has finished. A threshold of
  // 20 pixels rules out a few stray ones along an edge.
  ASSERT_TRUE(awaitCondition([&] { return greenIn() > 20; }, "image in the preview"));
  shot(QStringLiteral("project_watermark_image"));

  // A second image replaces the first and shows at once (no stale cache).
  ASSERT_TRUE(awaitFuture(section->importPng(ppTestPng(home_.filePath(QStringLiteral("red.png")), 40, Qt::red))));
  // A red square has no surplus of green, so a count of zero means that nothing of the first
  // picture is still drawn.
  ASSERT_TRUE(awaitCondition([&] { return greenIn() == 0; }, "old image gone"));
  // Clearing empties the name and also returns the type to 0, text, so the settings do not go on
  // asking for a picture that is no longer named.
  click(section->findChild<QPushButton*>(QStringLiteral("ppWmClearImage")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_TRUE(settingsRow(project).value("wm_image_file").isNull());
  EXPECT_EQ(settingsRow(project).value("wm_type").toInt(), 0);
  // The text colour as ARGB.
  QColor half(255, 0, 0);
  // Half of full opacity becomes 128 in QColor's 8-bit alpha, the value expected in the row and in
  // the picker below.
  half.setAlphaF(0.5f);
  section->applyTextColour(half);
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // The colour is stored as 0x80FF0000, which is 2164195328 and too large for a signed 32-bit
  // number. Hence the 64-bit shifts here and toLongLong() for the row.
  EXPECT_EQ(settingsRow(project).value("wm_text_color").toLongLong(), (qint64(128) << 24) | (qint64(255) << 16));

  // The swatch opens "文字颜色": the hue ring in its narrow layout, within
  // 360 × 520. "取消" stores nothing; a green from the ring and "确定" store
  // it with the alpha the colour had, and the preview draws it.
  const auto openColours = [&]() -> HueRingPicker* {
    // Used twice, once for the cancel and once for the acceptance. The empty name accepts any
    // HueRingPicker within the dialog, and a missing dialog gives null for the caller to assert
    // on.
    click(section->findChild<QPushButton*>(QStringLiteral("ppWmColour")));
    auto* dialog = find<QWidget>(QStringLiteral("ppTextColourDialog"));
    return dialog ? awaitChild<HueRingPicker>(dialog, {}) : nullptr;
  };
  HueRingPicker* picker = openColours();
  ASSERT_NE(picker, nullptr);
  // The picker has to start from the stored colour with its alpha, as that alpha is what must
  // survive a new choice of hue.
  EXPECT_EQ(picker->color(), QColor(255, 0, 0, 128));
  CommonDialog* frame = nullptr;
  // Climbs from the picker through its parents to the dialog frame, which has no object name to
  // search for here.
  for (QWidget* w = picker; w && !frame; w = w->parentWidget()) frame = qobject_cast<CommonDialog*>(w);
  ASSERT_NE(frame, nullptr);
  EXPECT_LE(frame->surface()->width(), 360);
  EXPECT_LE(frame->surface()->height(), 520);
  // The card's top left corner in the host's coordinates together with its size, so that position
  // and containment can be compared with the window.
  const QRect card(frame->surface()->mapTo(host_.get(), QPoint()), frame->surface()->size());
  EXPECT_TRUE(host_->rect().contains(card)) << "the dialog lies within the window";
  EXPECT_NEAR(card.center().x(), host_->width() / 2, 2);
  // QScrollArea puts its content into a viewport, so the picker's parent is that viewport and the
  // grandparent is the scroll area.
  auto* scroll = qobject_cast<QScrollArea*>(picker->parentWidget()->parentWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the ring and its fields fit the width";
  EXPECT_GT(picker->hexField()->mapTo(picker, QPoint()).y(), picker->canvas()->geometry().bottom()) << "fields under the ring";
  // Hue 120 on the ring is pure green, a choice far enough from the red before it that storing it
  // by mistake would show.
  QTest::mouseClick(picker->canvas(), Qt::LeftButton, Qt::NoModifier,
                    picker->canvas()->geometryNow().ringPoint(120).toPoint());
  shot(QStringLiteral("project_watermark_text_colour"));
  click(find<QPushButton>(QStringLiteral("ppTextColourCancel")));
  ASSERT_TRUE(awaitCondition([&] { return !host_->findChild<QWidget*>(QStringLiteral("ppTextColourDialog")); }, "closed"));
  testing_support::processPendingEvents();
  // The row still has the half-transparent red: the choice on the ring stays inside the dialog
  // until it is accepted.
  EXPECT_EQ(settingsRow(project).value("wm_text_color").toLongLong(), (qint64(128) << 24) | (qint64(255) << 16));
  picker = openColours();
  ASSERT_NE(picker, nullptr);
  QTest::mouseClick(picker->canvas(), Qt::LeftButton, Qt::NoModifier,
                    picker->canvas()->geometryNow().ringPoint(120).toPoint());
  click(find<QPushButton>(QStringLiteral("ppTextColourOk")));
  ASSERT_TRUE(awaitCondition([&] { return !host_->findChild<QWidget*>(QStringLiteral("ppTextColourDialog")); }, "closed"));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // fromRgba() keeps the alpha byte, whereas the QColor constructor that takes a QRgb ignores it.
  const QColor stored = QColor::fromRgba(QRgb(quint32(settingsRow(project).value("wm_text_color").toLongLong())));
  EXPECT_EQ(stored.alpha(), 128);
  // One degree of tolerance, because the click falls on a whole pixel and the colour is rounded to
  // 8 bits.
  EXPECT_NEAR(stored.hsvHue(), 120, 1);
  EXPECT_EQ(stored.green(), 255);
  // Few pixels are enough here, as the letters of a short text cover much less than a filled
  // square.
  ASSERT_TRUE(awaitCondition([&] { return greenIn() > 5; }, "green text in the preview"));
}

// Goes from the plain number fields to the package form, the rule about required packages, a
// template and the deletions. The packages made in the early steps are the material for the later
// ones, so their order in the list matters.
TEST_F(PpSettingsScreens, ThePackageTabAddsEditsRefusesAndTakesTemplates) {
  const qint64 project = addProject(QStringLiteral("套餐"));
  ASSERT_TRUE(awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project)));
  // Single choice is set before the dialog opens, so that the rule of one required package applies
  // from the start.
  exec(QStringLiteral("UPDATE pp_project_settings SET upsell_packages_allow_multi = 0 WHERE project_id = ?"), {project});
  PpSettingDialogBody* body = openProjectDialog(project);
  ASSERT_TRUE(body);
  click(body->tabBar()->tab(2));
  PpPackageSettingsSection* section = body->packageSection();
  // The section reads the packages by itself after it is made, apart from the dialog's own load.
  ASSERT_TRUE(awaitFuture(section->loaded()));
  auto* count = section->findChild<QLineEdit*>(QStringLiteral("ppBaseCount"));
  QTest::keyClicks(count, QStringLiteral("12"));
  // Read after the typing, lastSave() is the save behind the last key, and the row must then hold
  // the whole number.
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_EQ(settingsRow(project).value("base_selectable_count").toInt(), 12);
  count->selectAll();
  QTest::keyClick(count, Qt::Key_Backspace);
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // An emptied field is stored as null, not as 0, which keeps no limit given apart from a limit of
  // none.
  EXPECT_TRUE(settingsRow(project).value("base_selectable_count").isNull());
  click(section->findChild<SettingsDialogSwitch*>(QStringLiteral("ppUpsellSwitch")));
  ASSERT_NE(find<QLabel>(QStringLiteral("ppNoPackages")), nullptr);
  // Typed in yuan and stored in cents: 9.9 becomes 990.
  QTest::keyClicks(section->findChild<QLineEdit*>(QStringLiteral("ppPerPhotoExtra")), QStringLiteral("9.9"));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_EQ(settingsRow(project).value("upsell_enabled").toInt(), 1);
  EXPECT_EQ(settingsRow(project).value("upsell_per_photo_extra").toInt(), 990);

  // The form: an empty name is refused; then two packages, the first required.
  section->openForm(std::nullopt);
  auto* form = find<PpUpsellPackageFormBody>(QStringLiteral("ppUpsellPackageForm"));
  ASSERT_NE(form, nullptr);
  click(form->findChild<QPushButton*>(QStringLiteral("ppPackageSave")));
  ASSERT_TRUE(barShown(QStringLiteral("请填写套餐名称"), InfoBarSeverity::warning));
  // The name is typed with a blank on either side and must be stored without them.
  form->findChild<QLineEdit*>(QStringLiteral("ppPackageName"))->setText(QStringLiteral(" 满5赠1 "));
  form->findChild<QLineEdit*>(QStringLiteral("ppPackageCount"))->setText(QStringLiteral("5"));
  // The price goes from yuan to cents as well, so 199 is expected as 19900 below.
  form->findChild<QLineEdit*>(QStringLiteral("ppPackagePrice"))->setText(QStringLiteral("199"));
  // The same service is entered twice and then removed by its name, after which just the third
  // entry may be left.
  form->chips()->add(QStringLiteral("相框"));
  form->chips()->add(QStringLiteral("相框"));
  form->chips()->add(QStringLiteral("精修"));
  form->chips()->removeAll(QStringLiteral("相框"));
  click(form->findChild<SettingsDialogSwitch*>(QStringLiteral("ppPackageRequired")));
  shot(QStringLiteral("package_form"));
  QPointer<QWidget> firstForm(form);
  click(form->findChild<QPushButton*>(QStringLiteral("ppPackageSave")));
  ASSERT_TRUE(barShown(QStringLiteral("已保存"), InfoBarSeverity::success));
  ASSERT_TRUE(awaitCondition([&] { return section->packages().size() == 1; }, "one package"));
  const PpUpsellPackageFields first = section->packages()[0];
  EXPECT_EQ(first.name, QStringLiteral("满5赠1"));
  EXPECT_EQ(first.services, QStringList{QStringLiteral("精修")});
  EXPECT_EQ(first.priceCents, 19900);
  // The strike price was never filled in, so it has to be absent and not zero.
  EXPECT_FALSE(first.strikePriceCents.has_value());
  EXPECT_EQ(first.isRequired, 1);
  // Both forms have the same object name. Without this wait the next lookup could return the first
  // one while it is still closing.
  ASSERT_TRUE(awaitCondition([&] { return !firstForm; }, "first form gone"));

  section->openForm(std::nullopt);
  form = find<PpUpsellPackageFormBody>(QStringLiteral("ppUpsellPackageForm"));
  ASSERT_NE(form, nullptr);
  form->findChild<QLineEdit*>(QStringLiteral("ppPackageName"))->setText(QStringLiteral("加赠"));
  click(form->findChild<SettingsDialogSwitch*>(QStringLiteral("ppPackageRequired")));
  click(form->findChild<QPushButton*>(QStringLiteral("ppPackageSave")));
  // The refused form stays open with its entries, so the next clicks merely take the required mark
  // off and save again.
  ASSERT_TRUE(barShown(QStringLiteral("不支持多选时仅可设一个必选套餐"), InfoBarSeverity::warning));
  click(form->findChild<SettingsDialogSwitch*>(QStringLiteral("ppPackageRequired")));
  click(form->findChild<QPushButton*>(QStringLiteral("ppPackageSave")));
  ASSERT_TRUE(awaitCondition([&] { return section->packages().size() == 2; }, "two packages"));
  // Count and price were left empty in this form and are stored as 0.
  EXPECT_EQ(section->packages()[1].photoCount, 0);
  EXPECT_EQ(section->packages()[1].priceCents, 0);

  // The tile's required mark: a second one is refused under single choice.
  ASSERT_TRUE(awaitFuture(QFuture<void>(section->toggleRequired(section->packages()[1].id))));
  EXPECT_TRUE(bars(InfoBarSeverity::warning).count(QStringLiteral("不支持多选时仅可设一个必选套餐")) >= 1);
  // The form's refusal used the same words, so the unchanged mark is what shows that the tile was
  // refused too.
  EXPECT_EQ(section->packages()[1].isRequired, 0);
  // Multiple choice lifts the rule, and the same toggle now succeeds. Going back is then refused,
  // because two required packages cannot stand under single choice.
  EXPECT_TRUE(section->setAllowMulti(true));
  ASSERT_TRUE(awaitFuture(QFuture<void>(section->toggleRequired(section->packages()[1].id))));
  EXPECT_EQ(section->packages()[1].isRequired, 1);
  EXPECT_FALSE(section->setAllowMulti(false));
  ASSERT_TRUE(barShown(QStringLiteral("存在多个必选套餐时，不可关闭套餐多选"), InfoBarSeverity::warning));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // The refused change must not have reached the row, which keeps the 1 from the accepted one.
  EXPECT_EQ(settingsRow(project).value("upsell_packages_allow_multi").toInt(), 1);
  auto tiles = section->findChildren<PpUpsellPackageTile*>();
  ASSERT_EQ(tiles.size(), 2);
  // The first package is required, so its menu offers to lift the mark; the other entries do not
  // depend on it.
  EXPECT_EQ(tiles[0]->menuTexts(), (QStringList{"取消必选", "设为推荐", "编辑", "删除"}));

  // From a template: copied last, neither required nor recommended.
  PpUpsellTemplate t;
  t.name = QStringLiteral("全家福");
  t.photoCount = 8;
  t.priceCents = 59900;
  t.strikePriceCents = 79900;
  t.services = {QStringLiteral("放大")};
  // A template goes in through the same package list, so the tile checks below also cover how its
  // prices are shown.
  ASSERT_TRUE(awaitFuture(QFuture<void>(section->addFromTemplate(t))));
  ASSERT_TRUE(barShown(QStringLiteral("已从模板添加套餐"), InfoBarSeverity::success));
  ASSERT_EQ(section->packages().size(), 3);
  EXPECT_EQ(section->packages()[2].name, QStringLiteral("全家福"));
  // The strike price comes along from the template, in cents; the tile shows 79900 as ¥799.
  EXPECT_EQ(section->packages()[2].strikePriceCents, 79900);
  EXPECT_EQ(section->packages()[2].isRequired, 0);
  ASSERT_TRUE(awaitCondition([&] { return section->findChildren<PpUpsellPackageTile*>().size() == 3; }, "tiles"));
  // Fetched again, because the earlier pointers may belong to tiles replaced when the list
  // changed.
  tiles = section->findChildren<PpUpsellPackageTile*>();
  ASSERT_NE(tiles[2]->findChild<QLabel*>(QStringLiteral("ppUpsellPackageStrike")), nullptr);
  EXPECT_EQ(tiles[2]->findChild<QLabel*>(QStringLiteral("ppUpsellPackageStrike"))->text(), QStringLiteral("¥799"));
  // A package without a strike price has no such label at all, rather than an empty one.
  EXPECT_EQ(tiles[0]->findChild<QLabel*>(QStringLiteral("ppUpsellPackageStrike")), nullptr);
  shot(QStringLiteral("project_packages"));
  // Deleting them all shows the empty line again.
  for (int i = 0; i < 3; ++i) {
    // Index 0 each time, as the list gets shorter with each pass. The future waits for the
    // confirmation, so the question is answered before it is awaited.
    QFuture<void> gone = section->removePackage(section->packages()[0].id);
    confirm(true);
    ASSERT_TRUE(awaitFuture(gone));
  }
  EXPECT_NE(find<QLabel>(QStringLiteral("ppNoPackages")), nullptr);
}

// Takes the manager from one preset to two and back to one, then to a refused creation. Along the
// way it checks which editor, tab and selection each action leaves behind.
TEST_F(PpSettingsScreens, ThePresetManagerCreatesSelectsMakesDefaultAndRefusesToDeleteTheDefault) {
  const qint64 project = addProject();
  ASSERT_TRUE(awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project)));
  // The whole row is kept, so the comparison further down would notice any column that a preset
  // edit had changed.
  const QVariantMap projectBefore = settingsRow(project);
  showPpPickPresetManager(host_.get(), &db());
  auto* manager = find<PpPickPresetManagerBody>(QStringLiteral("ppPresetManager"));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(awaitFuture(manager->loaded()));
  ASSERT_EQ(manager->presets().size(), 1);
  // A copy, not a reference, since the list is replaced several times while this preset is still
  // needed.
  const PpPickPreset first = manager->presets()[0];
  // The first editor shows in place, without sliding.
  ASSERT_TRUE(awaitCondition([&] { return manager->editor() != nullptr; }, "editor"));
  EXPECT_EQ(manager->editor()->geometry(), manager->editorHost()->contentsRect());
  // With no editor before it there is nothing to slide over, so the animation must not even have
  // started.
  EXPECT_EQ(manager->editorHost()->slide().state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(manager->menuTextsFor(first), QStringList{QStringLiteral("编辑")});  // the default and the only one
  shot(QStringLiteral("presets_one"));

  click(find<QPushButton>(QStringLiteral("ppNewPreset")));
  answerPrompt(QStringLiteral("ppNewPresetPrompt"), QStringLiteral("   "));
  ASSERT_TRUE(barShown(QStringLiteral("请输入名称"), InfoBarSeverity::warning));
  // Unlike a good name, a blank one brings a message and leaves the prompt open for another try.
  EXPECT_TRUE(promptOpen(QStringLiteral("ppNewPresetPrompt")));
  // Moves away from the first tab, so that finding tab 0 after the creation shows that a new
  // preset really resets it.
  manager->showTab(2);
  answerPrompt(QStringLiteral("ppNewPresetPrompt"), QStringLiteral("  外景  "));
  ASSERT_TRUE(awaitCondition([&] { return !promptOpen(QStringLiteral("ppNewPresetPrompt")); }, "prompt closed"));
  ASSERT_TRUE(awaitCondition([&] { return manager->presets().size() == 2; }, "two presets"));
  ASSERT_NE(manager->selected(), nullptr);
  EXPECT_EQ(manager->selected()->name, QStringLiteral("外景"));
  EXPECT_EQ(manager->currentTab(), 0);
  // The id identifies the new preset in the queries that follow, whatever its place in the list.
  const qint64 created = manager->selected()->id;

  // Editing stores the preset at once; projects keep their own values.
  click(manager->editor()->findChild<SettingsDialogSwitch*>(QStringLiteral("ppStatusRemark")));
  // Set on the object and saved by hand, so that the pass-mode switch clicked next belongs to the
  // picking mode that offers it.
  manager->selected()->pickMode = 0;
  manager->saveSelected();
  click(manager->editor()->findChild<SettingsDialogSwitch*>(QStringLiteral("ppPassMode")));  // no confirmation
  // This save gives the test no future to wait for, so the database is polled until the value
  // appears.
  ASSERT_TRUE(awaitCondition(
      [&] {
        return value(QStringLiteral("SELECT is_pass_mode FROM pp_pick_presets WHERE id = ?"), {created}).toInt() == 1;
      },
      "preset pass mode"));
  EXPECT_EQ(value(QStringLiteral("SELECT status_remark FROM pp_pick_presets WHERE id = ?"), {created}).toInt(), 1);
  // A project takes its values from a preset when its settings are created; later edits of a
  // preset must not reach it.
  EXPECT_EQ(settingsRow(project), projectBefore);
  manager->showTab(1);
  auto* wmText = manager->editor()->findChild<QLineEdit*>(QStringLiteral("ppWmText"));
  ASSERT_NE(wmText, nullptr);
  QTest::keyClicks(wmText, QStringLiteral("A"));
  // The slide of the new preset has to be over before the picture is taken, and before the next
  // selection starts one of its own.
  ASSERT_TRUE(awaitCondition(
      [&] { return manager->editorHost()->slide().state() == QAbstractAnimation::Stopped; }, "new preset slid up"));
  shot(QStringLiteral("presets_watermark"));
  // Another preset shows its own text; back again, the edit is there. Its
  // editor slides up from a tenth of its height below while the one before
  // is gone at once.
  QPointer<QWidget> editorBefore = manager->editor();
  manager->select(first.id);
  PpSlideUpHost* slideHost = manager->editorHost();
  // The resting place, against which the positions during the slide are measured.
  const QRect rest = slideHost->contentsRect();
  ASSERT_NE(manager->editor(), editorBefore.data());
  // Both outcomes are right: the old editor may be deleted already, or be hidden and still waiting
  // for its deletion.
  EXPECT_TRUE(editorBefore.isNull() || !editorBefore->isVisible());
  EXPECT_EQ(slideHost->slide().duration(), kPpSlideUpMs);
  // Setting the animation's time by hand makes the positions independent of how fast the test
  // runs.
  slideHost->slide().setCurrentTime(0);
  EXPECT_EQ(manager->editor()->geometry(), rest.translated(0, qRound(rest.height() * kPpSlideUpFrom)));
  slideHost->slide().setCurrentTime(kPpSlideUpMs / 2);
  EXPECT_GT(manager->editor()->y(), rest.y());
  // With a start 60 pixels below, an even movement would be at 30 halfway through. An ease-out has
  // covered more than half by then and must lie above that.
  EXPECT_LT(manager->editor()->y(), rest.y() + qRound(rest.height() * kPpSlideUpFrom / 2)) << "ease-out";
  slideHost->slide().setCurrentTime(kPpSlideUpMs);
  EXPECT_EQ(manager->editor()->geometry(), rest);
  manager->showTab(1);
  // The text typed for the other preset must not show up here, as each preset has values of its
  // own.
  EXPECT_EQ(manager->editor()->findChild<QLineEdit*>(QStringLiteral("ppWmText"))->text(), QString());
  manager->select(created);
  // Selecting another preset goes back to the first tab, so the test has to switch again to see
  // the text.
  EXPECT_EQ(manager->currentTab(), 0);
  manager->showTab(1);
  EXPECT_EQ(manager->editor()->findChild<QLineEdit*>(QStringLiteral("ppWmText"))->text(), QStringLiteral("A"));
  // The field could be showing a value held in memory; the query shows that the letter was stored
  // as well.
  EXPECT_EQ(value(QStringLiteral("SELECT wm_text FROM pp_pick_presets WHERE id = ?"), {created}).toString(),
            QStringLiteral("A"));

  // Another preset as default moves to the top; the former default may go.
  ASSERT_TRUE(awaitFuture(QFuture<void>(manager->setDefault(created))));
  EXPECT_EQ(manager->presets()[0].id, created);
  // Changing the default reorders the list but is no selection: the same preset and the same tab
  // stay open.
  EXPECT_EQ(manager->selected()->id, created);
  EXPECT_EQ(manager->currentTab(), 1);
  // The former default now has the full menu, while a default that is the only preset offered just
  // the edit entry.
  EXPECT_EQ(manager->menuTextsFor(manager->presets()[1]),
            (QStringList{QStringLiteral("设为默认"), QStringLiteral("编辑"), QStringLiteral("删除")}));
  // A preset that does not exist leaves the default.
  ASSERT_TRUE(awaitFuture(QFuture<void>(manager->setDefault(9999))));
  // The old mark must not be taken off before the new preset is known to exist, or no default
  // would be left.
  EXPECT_EQ(value(QStringLiteral("SELECT id FROM pp_pick_presets WHERE is_default = 1")).toLongLong(), created);
  // Deleting the default is refused even when asked directly.
  QFuture<void> refused = manager->deletePreset(created);
  // The question is asked before the refusal, so it has to be answered for the future to finish.
  confirm(true);
  ASSERT_TRUE(awaitFuture(refused));
  ASSERT_TRUE(barShown(QStringLiteral("无法删除（须保留至少一个预设，且不能删除当前默认）"), InfoBarSeverity::warning));
  // The preset about to be deleted is selected first, so the deletion also has to find a new
  // selection.
  manager->select(first.id);
  EXPECT_EQ(manager->currentTab(), 0);
  QFuture<void> gone = manager->deletePreset(first.id);
  confirm(true);
  ASSERT_TRUE(awaitFuture(gone));
  ASSERT_EQ(manager->presets().size(), 1);
  // With its preset gone, the selection moves to the one that is left.
  EXPECT_EQ(manager->selected()->id, created);
  // The replacement editor slides in, so its final place can be compared only once the animation
  // has stopped.
  ASSERT_TRUE(awaitCondition([&] { return slideHost->slide().state() == QAbstractAnimation::Stopped; }, "slid up"));
  EXPECT_EQ(manager->editor()->geometry(), slideHost->contentsRect());
  shot(QStringLiteral("presets_after_delete"));

  // A preset the database refuses: "创建失败", and the list and editor stay.
  exec(QStringLiteral("CREATE TRIGGER pp_refuse_preset BEFORE INSERT ON pp_pick_presets "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  QWidget* editorNow = manager->editor();
  // The trigger makes the insert fail inside SQLite, and creation reports that as false instead of
  // an exception.
  EXPECT_FALSE(awaitResult(QFuture<bool>(manager->createPreset(QStringLiteral("夜景")))));
  ASSERT_TRUE(barShown(QStringLiteral("创建失败"), InfoBarSeverity::error));
  // The database's own wording must not reach the photographer.
  EXPECT_FALSE(bars(InfoBarSeverity::error).join(QString()).contains(QStringLiteral("disk full")));
  EXPECT_EQ(manager->presets().size(), 1);
  EXPECT_EQ(manager->selected()->id, created);
  // The same object, not merely an equal one: a failed creation must not rebuild the editor.
  EXPECT_EQ(manager->editor(), editorNow);
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pp_pick_presets")).toInt(), 1);
}

// Every slider of the settings dialogs, driven by the mouse and the keys as
// the photographer does: a click on the track, a drag of the handle and the
// arrow keys each move what the slider shows and what is stored.
TEST_F(PpSettingsScreens, EverySettingsSliderFollowsAClickADragAndTheArrowKeys) {
  const qint64 project = addProject(QStringLiteral("滑块"));
  ASSERT_TRUE(awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project)));
  // The watermark is switched on in advance for the project; the preset is switched on by the
  // helper below.
  exec(QStringLiteral("UPDATE pp_project_settings SET wm_enabled = 1, wm_opacity = 30 WHERE project_id = ?"), {project});
  // Turns the watermark on if it is off, since its opacity slider is wanted in use. A null section
  // gives a null slider, which the loop reports.
  const auto watermarkSlider = [this](QWidget* section) -> CustomSlider* {
    if (!section) return nullptr;
    if (auto* on = section->findChild<SettingsDialogSwitch*>(QStringLiteral("ppWmSwitch")); on && !on->isChecked()) click(on);
    return section->findChild<CustomSlider*>(QStringLiteral("ppWmOpacity"));
  };
  // Declared outside the table, because the last case fills it on opening and its stored value is
  // read through the same variable.
  qint64 shared = 0;
  // One screen with a slider: how to open it, how to read the stored value at any moment, and how
  // far one arrow key moves it. A null from the opener means that the screen did not come up.
  struct Case {
    const char* name;
    std::function<CustomSlider*()> open;
    std::function<double()> stored;
    double step;
  };
  const Case cases[] = {
      {"project watermark opacity",
       [&] {
         PpSettingDialogBody* body = openProjectDialog(project);
         // The cast is needed because all returns of a lambda without a declared type must agree,
         // and a bare nullptr has a type of its own.
         if (!body) return static_cast<CustomSlider*>(nullptr);
         click(body->tabBar()->tab(1));
         return watermarkSlider(body->watermarkSection());
       },
       [&] { return settingsRow(project).value("wm_opacity").toDouble(); }, 1},
      {"preset watermark opacity",
       [&] {
         showPpPickPresetManager(host_.get(), &db());
         auto* manager = find<PpPickPresetManagerBody>(QStringLiteral("ppPresetManager"));
         if (!manager || !awaitFuture(manager->loaded()) ||
             !awaitCondition([&] { return manager->editor() != nullptr; }, "editor")) {
           return static_cast<CustomSlider*>(nullptr);
         }
         manager->showTab(1);
         return watermarkSlider(manager->editor());
       },
       [&] { return value(QStringLiteral("SELECT wm_opacity FROM pp_pick_presets ORDER BY id LIMIT 1")).toDouble(); }, 1},
      // The sharing dialog keeps its value in the process-wide database.
      {"remote pick long edge",
       [&] {
         shared = awaitResult(PpProjectRepository().createProject(QStringLiteral("分享"), home_.path(), std::nullopt));
         // A plain child of the host and not a dialog route, so closing the routes does not remove
         // it. It is the last case and goes with the window.
         auto* body = new PickRemoteQrDialogBody(shared, QStringLiteral("http://127.0.0.1:9876/pick/1?t=a"),
                                                 QStringLiteral("127.0.0.1:9876/pick/1"), host_.get());
         body->setGeometry(100, 100, 420, 400);
         body->show();
         return awaitCondition([&] { return body->loaded(); }, "loaded") ? body->slider() : nullptr;
       },
       [&] { return double(awaitResult(PpProjectRepository().getRemotePickThumbMaxEdge(shared))); }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomSlider* slider = c.open();
    ASSERT_NE(slider, nullptr);
    // Checks for input as well as visibility, because a click sent to a track that does not take
    // it yet would be lost.
    ASSERT_TRUE(awaitCondition([&] { return slider->isVisible() && slider->track()->hasInput(); }, "shown"));
    SliderTrackArea* track = slider->track();
    // A reference into the slider, so each later read gives the value it has by then.
    const CustomSliderConfig& shown = slider->config();
    const double span = shown.max - shown.min;
    // The handle's centre runs from 6 pixels in to 6 pixels before the end.
    const auto xAt = [&](double share) { return int(std::lround(6 + share * (track->width() - 12))); };
    // Clicks land on whole pixels, so the shown value may miss the target by 2 percent of the
    // range. The stored one has to equal the shown one after rounding, and it is polled because
    // saving takes a moment.
    const auto expectShownAndStored = [&](double want, const char* how) {
      EXPECT_NEAR(shown.value, want, span * 0.02) << how;
      EXPECT_EQ(slider->valueLabel()->text(), slider->valueText()) << how;
      EXPECT_TRUE(awaitCondition([&] { return std::abs(c.stored() - std::lround(shown.value)) < 0.5; }, how))
          << how << ": stored " << c.stored() << ", shown " << shown.value;
    };

    // Keys go to the focus of the active window only: under load the last
    // case's window could still hold the activation when the click came.
    slider->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(slider->window()));
    // On a track 212 pixels wide the handle has 200 to travel, so a share of 0.8 is pressed at 6 +
    // 160 = 166.
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(xAt(0.8), track->height() / 2));
    expectShownAndStored(shown.min + 0.8 * span, "click");
    EXPECT_TRUE(slider->hasFocus()) << "a click gives the keys to the slider";

    // The handle is gripped at its centre, 6 pixels from its left edge, so that the press by
    // itself does not move it.
    const QPoint handle(int(track->thumbLeft()) + 6, track->height() / 2);
    QTest::mousePress(track, Qt::LeftButton, {}, handle);
    // Goes left in steps of 8 pixels as a hand would, and the move after the loop lands exactly on
    // the quarter.
    for (int x = handle.x(); x > xAt(0.25); x -= 8) QTest::mouseMove(track, QPoint(x, handle.y()));
    QTest::mouseMove(track, QPoint(xAt(0.25), handle.y()));
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(xAt(0.25), handle.y()));
    expectShownAndStored(shown.min + 0.25 * span, "drag");
    testing_support::processPendingEvents();

    const double before = shown.value;
    // The keys are sent to whichever widget has the focus, which also proves that the drag has not
    // taken it from the slider.
    QWidget* keys = QApplication::focusWidget();
    ASSERT_EQ(keys, slider);
    // Three steps right and one left make two steps up, so with a step of 1 a value of 25 ends at
    // 27. Both directions are covered by one expected number.
    for (int i = 0; i < 3; ++i) QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Left);
    EXPECT_NEAR(shown.value, before + 2 * c.step, 1e-9);
    expectShownAndStored(before + 2 * c.step, "arrow keys");
    QTest::keyClick(keys, Qt::Key_End);
    expectShownAndStored(shown.max, "end");
    // The distance of the case from the start of the table, 0 to 2, numbers the pictures.
    shot(QStringLiteral("slider_%1").arg(&c - cases));
    // Closes this case's dialog, so that the next lookup by name cannot meet an old slider.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
  }
}

// Runs the library first as the manager and then as the picker, on the same two templates. Their
// order changes when the older one is edited, and the picker's part relies on that new order.
TEST_F(PpSettingsScreens, TheTemplateLibraryOrdersFiltersDeletesCategoriesAndPicks) {
  const qint64 cat = awaitResult(templates->insertCategory(QStringLiteral("婚纱")));
  awaitResult(templates->insertTemplate(cat, QStringLiteral("旧"), 5, 10000, {}, std::nullopt));
  // A few milliseconds keep the two creation times apart, as the list is ordered by time.
  QTest::qWait(5);
  // This one has a strike price of 0 and the other has none; both must be shown without a strike.
  awaitResult(templates->insertTemplate(std::nullopt, QStringLiteral("新"), 3, 500, {QStringLiteral("相册")}, 0));
  openPpUpsellTemplateManager(host_.get(), db());
  auto* manager = find<PpUpsellTemplateDialogBody>(QStringLiteral("ppUpsellTemplateDialog"));
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(awaitFuture(manager->loaded()));
  ASSERT_EQ(manager->templates().size(), 2);
  EXPECT_EQ(manager->templates()[0].name, QStringLiteral("新"));  // newest first
  EXPECT_EQ(manager->findChildren<QLabel*>(QStringLiteral("ppTemplateCardStrike")).size(), 0);  // 0 and none: no strike

  // A second category comes after the first.
  click(find<QPushButton>(QStringLiteral("ppAddCategory")));
  answerPrompt(QStringLiteral("ppCategoryPrompt"), QStringLiteral(" 儿童 "));
  // The count alone is not enough, because the manager may still be reloading when the category
  // arrives.
  ASSERT_TRUE(awaitCondition([&] { return manager->categories().size() == 2 && !manager->isLoading(); }, "category"));
  EXPECT_EQ(manager->categories()[1].name, QStringLiteral("儿童"));
  // A new category takes the next number, which puts it at the end of the row of chips.
  EXPECT_EQ(manager->categories()[1].sortOrder, manager->categories()[0].sortOrder + 1);

  // Renamed from the chip's menu: the box starts with the name, a blank
  // name does nothing, and the sort order stays.
  QPushButton* chip = nullptr;
  // The chips are searched by their text, which is the category's name.
  for (QPushButton* b : manager->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("儿童")) chip = b;
  }
  ASSERT_NE(chip, nullptr);
  const qint64 childOrder = manager->categories()[1].sortOrder;
  // Adding and renaming use the same prompt name, so the first prompt must be gone before the
  // second is looked for.
  ASSERT_TRUE(awaitCondition([&] { return !promptOpen(QStringLiteral("ppCategoryPrompt")); }, "add prompt gone"));
  // Emitted directly in place of a right click; the position is in the chip's own coordinates.
  emit chip->customContextMenuRequested(chip->rect().center());
  QMenu* chipMenu = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    // A menu is a window of its own, so it is searched for among the application's top-level
    // widgets. The visibility test skips a menu that has already closed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("ppCategoryMenu") && w->isVisible()) chipMenu = qobject_cast<QMenu*>(w);
    }
    return chipMenu != nullptr;
  }, "category menu"));
  QStringList chipEntries;
  for (QAction* a : chipMenu->actions()) chipEntries << a->text();
  EXPECT_EQ(chipEntries, (QStringList{QStringLiteral("重命名"), QStringLiteral("删除分类")}));
  chipMenu->actions()[0]->trigger();
  auto* renameField = find<QLineEdit>(QStringLiteral("ppCategoryPromptField"));
  ASSERT_NE(renameField, nullptr);
  EXPECT_EQ(renameField->text(), QStringLiteral("儿童"));
  answerPrompt(QStringLiteral("ppCategoryPrompt"), QStringLiteral("  "));
  testing_support::processPendingEvents();
  // The blank name is refused by keeping the prompt open, and the same prompt then takes the good
  // name.
  EXPECT_TRUE(promptOpen(QStringLiteral("ppCategoryPrompt")));
  answerPrompt(QStringLiteral("ppCategoryPrompt"), QStringLiteral(" 儿童写真 "));
  ASSERT_TRUE(awaitCondition([&] {
    return !manager->isLoading() && manager->categories().size() == 2 &&
           manager->categories()[1].name == QStringLiteral("儿童写真");
  }, "renamed"));
  EXPECT_EQ(manager->categories()[1].sortOrder, childOrder);
  // Exactly one row has the new name: the category was changed and not added a second time.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pp_upsell_template_category WHERE name = '儿童写真'")).toInt(), 1);

  // A card's more button shows only under the pointer and keeps its room.
  testing_support::processPendingEvents();
  QWidget* card = nullptr;
  // Takes a card that is on show, passing over hidden ones that an earlier reload may have left.
  for (QWidget* w : manager->findChildren<QWidget*>(QStringLiteral("ppTemplateCard"))) {
    if (w->isVisible()) card = w;
  }
  ASSERT_NE(card, nullptr);
  auto* cardMore = card->findChild<QPushButton*>(QStringLiteral("ppTemplateMore"));
  ASSERT_NE(cardMore, nullptr);
  EXPECT_FALSE(cardMore->isVisible());
  QWidget* cardPrice = card->findChild<QLabel*>(QStringLiteral("ppTemplateCardPrice"));
  ASSERT_NE(cardPrice, nullptr);
  const QRect priceAt = cardPrice->geometry();
  // The enter and leave events are sent by hand, so the result does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)), card->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(card, &enter);
  EXPECT_TRUE(cardMore->isVisible());
  testing_support::processPendingEvents();
  // Events have been processed since the button appeared, so a layout that made room for it would
  // have moved the price by now.
  EXPECT_EQ(cardPrice->geometry(), priceAt) << "the price stays where it was";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(card, &leave);
  EXPECT_FALSE(cardMore->isVisible());

  // Editing moves a template to the top; a filter shows only its category.
  manager->openForm(manager->templates()[1]);
  auto* form = find<PpUpsellTemplateFormBody>(QStringLiteral("ppTemplateForm"));
  ASSERT_NE(form, nullptr);
  // The form opens with the template's own category selected, which saving would otherwise lose.
  EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("ppTemplateCategory"))->currentText(), QStringLiteral("婚纱"));
  form->findChild<QLineEdit*>(QStringLiteral("ppTemplateStrike"))->setText(QStringLiteral("150"));
  shot(QStringLiteral("template_form"));
  click(form->findChild<QPushButton*>(QStringLiteral("ppTemplateSave")));
  ASSERT_TRUE(barShown(QStringLiteral("已保存"), InfoBarSeverity::success));
  // The edited template was the older of the two, so its place at the top shows that saving renews
  // its time.
  ASSERT_TRUE(awaitCondition([&] { return !manager->isLoading() && manager->templates()[0].name == QStringLiteral("旧"); },
                             "edited on top"));
  ASSERT_TRUE(awaitFuture(manager->selectCategory(cat)));
  // Just one of the two templates was given this category.
  ASSERT_EQ(manager->templates().size(), 1);
  shot(QStringLiteral("templates_filtered"));
  // Deleting the filtered category shows all again, its template uncategorised.
  QFuture<void> gone = manager->deleteCategory(manager->categories()[0]);
  // The deletion asks first, and its future finishes after the answer.
  confirm(true);
  ASSERT_TRUE(awaitFuture(gone));
  ASSERT_TRUE(awaitCondition([&] { return !manager->isLoading(); }, "reloaded"));
  // A filter on a category that no longer exists would show an empty list, so it has to be
  // dropped.
  EXPECT_FALSE(manager->filter().has_value());
  EXPECT_EQ(manager->templates().size(), 2);
  // The template outlives its category and simply has none afterwards.
  EXPECT_FALSE(manager->templates()[0].categoryId.has_value());
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
  QPointer<QWidget> oldManager(manager);
  // Manager and picker share an object name, so the old one must be deleted before the picker is
  // looked up.
  ASSERT_TRUE(awaitCondition([&] { return !oldManager; }, "manager gone"));

  // The picker: no manager actions, a click returns the template.
  QFuture<std::optional<PpUpsellTemplate>> picked = openPpUpsellTemplatePicker(host_.get(), db());
  auto* picker = find<PpUpsellTemplateDialogBody>(QStringLiteral("ppUpsellTemplateDialog"));
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(awaitFuture(picker->loaded()));
  EXPECT_EQ(picker->findChild<QPushButton*>(QStringLiteral("ppNewTemplate")), nullptr);
  EXPECT_EQ(picker->findChild<QPushButton*>(QStringLiteral("ppAddCategory")), nullptr);
  shot(QStringLiteral("template_picker"));
  auto cards = picker->findChildren<QWidget*>(QStringLiteral("ppTemplateCard"));
  ASSERT_EQ(cards.size(), 2);
  // The second card is the template that was not edited, since the edit moved the other one to the
  // top.
  click(cards[1]);
  ASSERT_TRUE(awaitFuture(picked));
  // Tested before the value is read, as a picker closed without a choice would have none.
  ASSERT_TRUE(picked.result().has_value());
  EXPECT_EQ(picked.result()->name, QStringLiteral("新"));
}

// The settings name a picture that was never put into the project's folder, as if the file had
// been deleted. The note has to follow the type and the file while the tab stays open.
TEST_F(PpSettingsScreens, TheWatermarkTabWarnsWhileThePictureItNamesIsMissing) {
  const WatermarkTab tab = openWatermarkTab(
      QStringLiteral("缺图"), QStringLiteral("wm_enabled = 1, wm_type = 1, wm_image_file = 'wm_custom.png'"));
  ASSERT_NE(tab.section, nullptr);
  PpSettingDialogBody* body = tab.body;
  PpWatermarkSettingsSection* section = tab.section;
  const auto warned = [&] { return tab.warned(); };
  EXPECT_TRUE(warned());
  EXPECT_TRUE(section->missingPictureNote()->text().contains(QStringLiteral("水印图片缺失")));
  shot(QStringLiteral("project_watermark_missing"));

  // Only while the picture is what the customers get.
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmTextType")));
  // The note is checked after the save, by which time the change of type has gone through.
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_FALSE(warned()) << "a text watermark needs no picture";
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmImageType")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_TRUE(warned());

  // Uploaded again: the warning goes.
  ASSERT_TRUE(awaitFuture(section->importPng(ppTestPng(home_.filePath(QStringLiteral("logo.png")), 40))));
  // The note goes once the folder has been looked at again, which may be after the import has
  // ended.
  ASSERT_TRUE(awaitCondition([&] { return !warned(); }, "the warning gone"));
  EXPECT_TRUE(QFileInfo::exists(QDir(section->imageFolder()).filePath(QStringLiteral("wm_custom.png"))));
}

// 图片 chosen before any upload, or again after 清除, names no picture: the
// customers' thumbnails fail as for a deleted file, and both the tab and
// 选片分享 say so in the same words.
TEST_F(PpSettingsScreens, APictureWatermarkWithNoPictureNamedIsWarnedOfInTheTabAndBeforeTheLinkIsShared) {
  // Starts with the text type and no picture name at all, unlike the test above, where a name is
  // stored and its file is missing.
  const WatermarkTab tab = openWatermarkTab(QStringLiteral("无图"), QStringLiteral("wm_enabled = 1, wm_type = 0"));
  ASSERT_NE(tab.section, nullptr);
  PpSettingDialogBody* body = tab.body;
  PpWatermarkSettingsSection* section = tab.section;
  const auto warned = [&] { return tab.warned(); };
  EXPECT_FALSE(warned());
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmImageType")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  // Choosing the picture type stores no name by itself, and this is the state the warning is
  // about.
  EXPECT_TRUE(settingsRow(tab.project).value("wm_image_file").isNull());
  EXPECT_TRUE(warned()) << "图片 before any upload";
  // Compared with the shared constant, as is the sharing dialog's text below, so the two cannot
  // drift apart.
  EXPECT_EQ(section->missingPictureNote()->text(), QString::fromUtf8(kPpWatermarkPictureMissingText));
  EXPECT_EQ(section->findChild<QPushButton*>(QStringLiteral("ppWmChoosePng"))->text(), QStringLiteral("自定义水印"));
  shot(QStringLiteral("project_watermark_unnamed"));

  ASSERT_TRUE(awaitFuture(section->importPng(ppTestPng(home_.filePath(QStringLiteral("logo.png")), 40))));
  // The upload supplies both the name and the file, which is what ends the warning.
  ASSERT_TRUE(awaitCondition([&] { return !warned(); }, "the warning gone after the upload"));
  click(section->findChild<QPushButton*>(QStringLiteral("ppWmClearImage")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_FALSE(warned()) << "清除 turns back to text";
  click(section->findChild<QRadioButton*>(QStringLiteral("ppWmImageType")));
  ASSERT_TRUE(awaitFuture(body->lastSave()));
  EXPECT_TRUE(warned()) << "图片 again after 清除: the file is there, but none is named";

  // The sharing dialog reads the stored rules: the same words before the link goes out.
  for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
  // The settings dialog is gone before the sharing dialog is opened and its picture taken.
  QPointer<PpSettingDialogBody> closing(body);
  ASSERT_TRUE(awaitCondition([&] { return !closing; }, "the settings closed"));
  // The sharing dialog gets no database from the test, so its project is created through
  // repositories made without one, which use the process-wide database.
  const qint64 shared = awaitResult(PpProjectRepository().createProject(QStringLiteral("无图分享"), home_.path(), std::nullopt));
  // The fixture's preset is in the fixture's own database; this one needs a preset too before
  // settings can be made from it.
  ASSERT_TRUE(awaitFuture(PpSettingsRepository().ensureDefaultPickPresetIfEmpty()));
  PpProjectSettings stored = awaitResult(PpSettingsRepository().createProjectSettingsFromDefaultPickPreset(shared));
  stored.wmEnabled = 1;
  stored.wmType = 1;
  // Switched on, picture type and no name: the same state that the tab warned of above.
  stored.wmImageFile = std::nullopt;
  ASSERT_TRUE(awaitFuture(PpSettingsRepository().updateProjectSettings(stored)));
  auto* share = new PickRemoteQrDialogBody(shared, QStringLiteral("http://[2001:db8::5]:9876/pick/1?t=a"),
                                           QStringLiteral("[2001:db8::5]:9876/pick/1"), host_.get());
  share->setGeometry(100, 100, 420, 460);
  share->show();
  ASSERT_TRUE(awaitCondition([&] { return share->loaded(); }, "loaded"));
  // The stored settings are all this dialog has to go by, as no settings screen is open to tell it
  // of the missing picture.
  EXPECT_TRUE(share->watermarkWarning()->isVisible());
  EXPECT_EQ(share->watermarkWarning()->text(), QString::fromUtf8(kPpWatermarkPictureMissingText));
  shot(QStringLiteral("share_dialog_watermark_unnamed"));
}

}  // namespace
}  // namespace zv
