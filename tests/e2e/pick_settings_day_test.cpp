// A photographer sets up a client pick on the real program, started in this
// process as the host starts it, against the online service's stand-in:
// after logging in, 选片交付 is opened from the rail, a project is created
// over a shoot of 24-megapixel photos made here, and with its pick page open
// the project's settings are edited tab by tab; the watermark changes are
// drawn on the open page at once. Then the pick presets and the package
// templates are edited from the pane. The interface thread's busiest turn
// is measured over the editing. Each step leaves a screenshot in
// screenshots/e2e_pick_photo.
#include "controller/pick_photo/pick_photo_controller.h"
#include "data/database.h"
#include "day_phases.h"
#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_package_settings_section.h"
#include "page/pick_photo/pane/pp_pick_preset_manager_dialog.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pane/pp_setting_dialog.h"
#include "page/pick_photo/pane/pp_settings_tab_bar.h"
#include "page/pick_photo/pane/pp_upsell_package_form_dialog.h"
#include "page/pick_photo/pane/pp_upsell_template_dialog.h"
#include "page/pick_photo/pane/pp_watermark_settings_section.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "real_size_photo_files.h"
#include "skin_oval_shoot.h"
#include "tool_output.h"

#include <QRadioButton>

#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using testing_support::toolOutput;

// The rail index handed to openRailPane, which must name the pane of type PpProjectPane.
constexpr int kSettingsPickPane = 0;
// Both the number of photos writeShoot makes and the number the test waits for in the controller's
// list, so the two stay equal when it changes.
constexpr int kShootPhotos = 6;

// One key per turn of the event loop, as a person types: keys sent in one
// go would make one turn of the test's own doing.
void psType(QWidget* w, const QString& text) {
  // toLatin1() yields 0 for a character outside Latin-1, so this helper suits only plain text such
  // as "ZORVIK" or "299". The Chinese names go through commitTypedText instead.
  for (const QChar ch : text) {
    QTest::keyClick(w, ch.toLatin1());
    QTest::qWait(40);
  }
}

void settingsShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_photo/") + name);
}

// The fixture writes the input files, compares pictures of the grid and queries the database, and
// keeps the timings of the named steps. A step lasts from one phase() call to the next, so
// whatever runs in between, waits included, is booked under the last name given.
class PickSettingsDay : public e2e::DayWalk {
 protected:
  PickSettingsDay() : DayWalk(QStringLiteral("zv_pick_settings_day")) {}

  // A failed write is recorded without ending the test, since EXPECT_TRUE is not fatal; the folder
  // is returned either way, and the test then fails again at the wait for the photos.
  QString writeShoot() {
    const QString folder = work_.filePath(QStringLiteral("客片"));
    e2e::SkinOvalShoot shoot;
    shoot.count = kShootPhotos;
    shoot.hueStep = 53;
    shoot.saturation = 90;
    shoot.value = 120;
    shoot.grain = 0;
    shoot.name = QStringLiteral("IMG_%1.jpg");
    shoot.digits = 2;
    shoot.quality = 85;
    EXPECT_TRUE(e2e::writeSkinOvalShoot(folder, shoot));
    return folder;
  }
  // A green disc on a transparent ground, 56 pixels across with a margin of 4 in a 64-pixel
  // square, saved as PNG so that the alpha survives.
  QString writeLogo() {
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setBrush(QColor(0, 220, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(4, 4, 56, 56));
    // Painting has to be finished before the image is saved.
    p.end();
    const QString path = work_.filePath(QStringLiteral("logo.png"));
    EXPECT_TRUE(logo.save(path, "PNG"));
    return path;
  }
  // Needs dbPath_, which the test fills in only after the settings dialog is closed. The exit code
  // starts at -1, so a tool that never reports one fails the check. The output is trimmed of its
  // final newline; columns come back joined by "|", the tool's default separator.
  QString sqlite(const QString& query) {
    int code = -1;
    const QString out = toolOutput(QStringLiteral("/usr/bin/sqlite3"), {dbPath_, query}, &code);
    EXPECT_EQ(code, 0);
    return out.trimmed();
  }
  // The page's grid as drawn now.
  static QImage gridPicture(PickPhotoPage* page) { return page->grid()->viewport()->grab().toImage(); }
  // Counts differences on every second pixel of every second row, a quarter of the picture: on
  // 1000 by 800 pixels at most 500 * 400 = 200000 can be counted.
  static int differingPixels(const QImage& a, const QImage& b) {
    // Pictures of unequal size cannot be compared point by point and count as wholly different,
    // with the full area as the result.
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); y += 2) {
      for (int x = 0; x < a.width(); x += 2) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
  }
  // Asks every open route to close, pages and dialogs alike. Where the test goes on to use the
  // pane, it first waits until the page or dialog is gone from the widget tree.
  static void popAllRoutes() {
    for (DialogRoute* r : DialogRoute::openRoutes()) r->pop();
  }

  // The busiest interface turn of each step, by name.
  void phase(const char* name) { phases_.begin(name); }
  // A screenshot outside the measured turns: grabbing the window is the
  // test's work, not the program's.
  void shot(const QString& name) {
    phases_.outside([&] { settingsShot(top_, name); });
  }

  // Empty until the database path has been awaited; sqlite() reads it.
  QString dbPath_;
  e2e::DayPhases phases_;
};

// One walk whose steps build on each other. Edits in the settings dialog are checked three ways:
// in the controller of the page left open beneath it, in the pixels of that page's grid, and
// finally in the database rows.
TEST_F(PickSettingsDay, SettingsTabsPresetsAndTemplatesBesideAnOpenPickPage) {
  const QString shoot = writeShoot();
  const QString logo = writeLogo();
  App* shell = startAndLogIn();
  ASSERT_NE(shell, nullptr);
  // Sized before the grid is first grabbed: a later resize would give the two grabs different
  // sizes, which differingPixels counts as a full difference.
  top_->resize(1500, 920);
  // Only asked for here; the result is taken just before the first query, after the wait for
  // isFinished().
  QFuture<QString> dbPath = AppDatabase::instance().databasePath();

  auto* pane = e2e::openRailPane<PpProjectPane>(shell, kSettingsPickPane, "pick pane");
  ASSERT_NE(pane, nullptr);
  QTest::qWait(300);
  shot(QStringLiteral("01_pane"));

  // Name and folder are passed in directly, so no folder picker appears in this walk. The wait for
  // the create button covers the time the dialog takes to come.
  pane->openPickCreateDialog(QStringLiteral("婚礼客片"), shoot, std::nullopt);
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("ppCreateProjectButton"), kStepMs));
  auto* page = awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  ASSERT_NE(page, nullptr);
  PickPhotoController* c = page->controller();
  ASSERT_TRUE(awaitCondition([&] { return c->photoList().size() == kShootPhotos && !c->isLoading(); }, "photos",
                             60000));
  // The repaint makes the canvas ask for its cells at each poll. Without askedCells() > 0 the
  // condition would hold too early, as 0 ready of 0 asked.
  ASSERT_TRUE(awaitCondition(
      [&] {
        PickPhotoGridCanvas* canvas = page->grid()->canvas();
        page->grid()->viewport()->repaint();
        return canvas->askedCells() > 0 && canvas->readyCells() == canvas->askedCells();
      },
      "cells drawn", 60000));
  const qint64 projectId = c->project().id;
  shot(QStringLiteral("02_pick_page"));
  // The reference for the watermark check, taken once the cells are drawn so that late photos do
  // not count as a change. grab() renders the viewport and its children only.
  const QImage before = gridPicture(page);

  phase("open settings");
  showPpSettingDialog(top_, projectId);
  auto* dialog = awaitChild<PpSettingDialogBody>(top_, QStringLiteral("ppSettingDialog"), kStepMs);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return dialog->isLoaded(); }, "settings loaded", kStepMs));
  QTest::qWait(300);
  phase("basic tab");
  clickCentre(dialog->findChild<SettingsDialogSwitch*>(QStringLiteral("ppStatusRemark")));
  clickCentre(dialog->findChild<SettingsDialogSwitch*>(QStringLiteral("ppStatusTags")));
  QTest::qWait(200);
  phase("tag input");
  clickCentre(awaitChild<QPushButton>(dialog, QStringLiteral("ppAddTag"), kStepMs));
  auto* tag = awaitChild<QLineEdit>(top_, QStringLiteral("ppLocalTagInputField"), kStepMs);
  ASSERT_NE(tag, nullptr);
  e2e::commitTypedText(tag, QStringLiteral("精修调色"));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("ppLocalTagInputAccept"), kStepMs));
  // The test never hands the tag to the page: c belongs to the open page, so the wait ends only
  // when the dialog's edit has reached it. settings() is checked for null before it is read.
  ASSERT_TRUE(awaitCondition([&] { return c->settings() && c->settings()->tags == QStringLiteral("精修调色"); },
                             "the page takes the tag", kStepMs));
  QTest::qWait(300);
  shot(QStringLiteral("03_settings_basic"));

  // The watermark, as text over the tiled layout: the open page draws it.
  phase("watermark text");
  // Tab 1 holds the watermark and tab 2 the packages; the walk begins on the basic tab without
  // choosing it.
  clickCentre(dialog->tabBar()->tab(1));
  PpWatermarkSettingsSection* wm = dialog->watermarkSection();
  ASSERT_NE(wm, nullptr);
  clickCentre(wm->findChild<SettingsDialogSwitch*>(QStringLiteral("ppWmSwitch")));
  auto* text = wm->findChild<QLineEdit*>(QStringLiteral("ppWmText"));
  ASSERT_NE(text, nullptr);
  text->setFocus();
  psType(text, QStringLiteral("ZORVIK"));
  clickCentre(wm->findChild<QRadioButton*>(QStringLiteral("ppWmTiledLayout")));
  // The settings are awaited before the pixels, so a failure tells whether the change missed the
  // page or was not drawn.
  ASSERT_TRUE(awaitCondition([&] { return c->settings()->wmEnabled == 1 && c->settings()->wmLayout == 1; },
                             "the page takes the watermark", kStepMs));
  // Each poll repaints, then asks for at least one raster pass, a settled layer and more than 1000
  // sampled differences, roughly 4000 real pixels. The pixel count shows that the watermark
  // reached the grid itself.
  ASSERT_TRUE(awaitCondition(
                  [&] {
                    page->grid()->viewport()->repaint();
                    return page->grid()->canvas()->watermark()->rasterPasses() > 0 &&
                           page->grid()->canvas()->watermark()->settled() &&
                           differingPixels(before, gridPicture(page)) > 1000;
                  },
                             "the page redraws with the watermark", kStepMs))
      << "settled " << page->grid()->canvas()->watermark()->settled() << ", text "
      << c->settings()->wmText.value_or(QString()).toStdString() << ", differing "
      << differingPixels(before, gridPicture(page)) << ", size " << before.width() << "x" << before.height() << " / "
      << gridPicture(page).width() << "x" << gridPicture(page).height();
  shot(QStringLiteral("04_settings_watermark_text"));
  // A custom PNG through the system picker.
  phase("system file picker");
  // Read before the image is chosen, so only a later increase satisfies the wait.
  const int epoch = c->watermarkImageEpoch();
  // The answer has to be arranged before the click that opens the picker; folder and file name are
  // given separately.
  e2e::answerNextSavePicker(QFileInfo(logo).path(), QFileInfo(logo).fileName());
  clickCentre(wm->findChild<QRadioButton*>(QStringLiteral("ppWmImageType")));
  clickCentre(wm->findChild<QPushButton*>(QStringLiteral("ppWmChoosePng")));
  // The step changes only after the page has the image, which keeps the picker's turns under
  // "system file picker", the one step left out of the freeze check.
  ASSERT_TRUE(awaitCondition([&] { return c->watermarkImageEpoch() > epoch && c->settings()->wmType == 1; },
                             "the page takes the image", kStepMs));
  phase("watermark image");
  // Gives the redraw with the new image time to run inside the "watermark image" step, which is
  // checked.
  QTest::qWait(600);
  shot(QStringLiteral("05_settings_watermark_png"));

  // Packages: upsell on, a price per extra photo and one package.
  phase("packages");
  clickCentre(dialog->tabBar()->tab(2));
  PpPackageSettingsSection* packages = dialog->packageSection();
  QTest::qWait(200);
  phase("package switch");
  clickCentre(packages->findChild<SettingsDialogSwitch*>(QStringLiteral("ppUpsellSwitch")));
  // Typed in whole units and stored in hundredths: 15 is read back below as 1500.
  psType(packages->findChild<QLineEdit*>(QStringLiteral("ppPerPhotoExtra")), QStringLiteral("15"));
  QTest::qWait(200);
  phase("package form opens");
  packages->openForm(std::nullopt);
  auto* form = awaitChild<PpUpsellPackageFormBody>(top_, QStringLiteral("ppUpsellPackageForm"), kStepMs);
  QTest::qWait(200);
  phase("package form");
  ASSERT_NE(form, nullptr);
  e2e::commitTypedText(form->findChild<QLineEdit*>(QStringLiteral("ppPackageName")), QStringLiteral("满10赠2"));
  psType(form->findChild<QLineEdit*>(QStringLiteral("ppPackageCount")), QStringLiteral("10"));
  psType(form->findChild<QLineEdit*>(QStringLiteral("ppPackagePrice")), QStringLiteral("299"));
  clickCentre(form->findChild<QPushButton*>(QStringLiteral("ppPackageSave")));
  // Waits for the package in the open page's controller, not in the dialog's own list.
  ASSERT_TRUE(awaitCondition([&] { return c->upsellPackages().size() == 1; }, "the page takes the package", kStepMs));
  QTest::qWait(400);
  shot(QStringLiteral("06_settings_packages"));
  clickCentre(dialog->findChild<QPushButton*>(QStringLiteral("ppSettingsClose")));
  ASSERT_TRUE(awaitCondition([&] { return !top_->findChild<PpSettingDialogBody*>(); }, "settings closed", kStepMs));
  // Ends the last editing step, so the database work that follows is not booked under "package
  // form".
  phase(nullptr);

  ASSERT_TRUE(awaitCondition([&] { return dbPath.isFinished(); }, "database path", kStepMs));
  dbPath_ = dbPath.result();
  // The row in column order: remark on, the tag, watermark on, tiled (1), image type (1), the
  // image under its stored name wm_custom.png instead of logo.png, upsell on, and 15 * 100 = 1500.
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status_remark, tags, wm_enabled, wm_layout, wm_type, wm_image_file, "
                                  "upsell_enabled, upsell_per_photo_extra FROM pp_project_settings WHERE project_id = %1")
                       .arg(projectId)),
            QStringLiteral("1|精修调色|1|1|1|wm_custom.png|1|1500"));

  // The presets and the templates from the pane.
  popAllRoutes();
  // From here on page and the controller taken from it must not be used.
  ASSERT_TRUE(awaitCondition([&] { return !top_->findChild<PickPhotoPage*>(); }, "page closed", kStepMs));
  phase("open presets");
  clickCentre(awaitChild<QPushButton>(pane, QStringLiteral("ppPresetManagerButton"), kStepMs));
  auto* presets = awaitChild<PpPickPresetManagerBody>(top_, QStringLiteral("ppPresetManager"), kStepMs);
  ASSERT_NE(presets, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return presets->selected() != nullptr; }, "presets loaded", kStepMs));
  QTest::qWait(300);
  phase("new preset");
  clickCentre(awaitChild<QPushButton>(presets, QStringLiteral("ppNewPreset"), kStepMs));
  auto* presetName = awaitChild<QLineEdit>(top_, QStringLiteral("ppNewPresetPromptField"), kStepMs);
  ASSERT_NE(presetName, nullptr);
  e2e::commitTypedText(presetName, QStringLiteral("外景预设"));
  clickCentre(awaitChild<QPushButton>(top_, QStringLiteral("ppNewPresetPromptAccept"), kStepMs));
  // Two, because one preset is there before this one is made; the new one must also be the
  // selected one, as the switch clicked next edits the selection.
  ASSERT_TRUE(awaitCondition([&] { return presets->presets().size() == 2 && presets->selected()->name == QStringLiteral("外景预设"); },
                             "preset created", kStepMs));
  QTest::qWait(300);
  clickCentre(presets->editor()->findChild<SettingsDialogSwitch*>(QStringLiteral("ppStatusRemark")));
  presets->showTab(1);
  QTest::qWait(300);
  shot(QStringLiteral("07_presets"));
  popAllRoutes();
  ASSERT_TRUE(awaitCondition([&] { return !top_->findChild<PpPickPresetManagerBody*>(); }, "presets closed", kStepMs));

  phase("templates");
  clickCentre(awaitChild<QPushButton>(pane, QStringLiteral("ppTemplateManagerButton"), kStepMs));
  auto* templates = awaitChild<PpUpsellTemplateDialogBody>(top_, QStringLiteral("ppUpsellTemplateDialog"), kStepMs);
  ASSERT_NE(templates, nullptr);
  templates->openForm(std::nullopt);
  auto* tform = awaitChild<PpUpsellTemplateFormBody>(top_, QStringLiteral("ppTemplateForm"), kStepMs);
  ASSERT_NE(tform, nullptr);
  e2e::commitTypedText(tform->findChild<QLineEdit*>(QStringLiteral("ppTemplateName")), QStringLiteral("全家福套餐"));
  psType(tform->findChild<QLineEdit*>(QStringLiteral("ppTemplatePrice")), QStringLiteral("599"));
  clickCentre(tform->findChild<QPushButton*>(QStringLiteral("ppTemplateSave")));
  // Waits for the reload as well as the count, so the screenshot shows the finished list.
  ASSERT_TRUE(awaitCondition([&] { return templates->templates().size() == 1 && !templates->isLoading(); },
                             "template saved", kStepMs));
  QTest::qWait(400);
  shot(QStringLiteral("08_templates"));
  popAllRoutes();
  phase(nullptr);

  EXPECT_EQ(sqlite(QStringLiteral("SELECT status_remark FROM pp_pick_presets WHERE name = '外景预设'")), QStringLiteral("1"));
  // Without a WHERE clause, a second template would add a line and fail the comparison. The price
  // typed as 599 is stored as 59900.
  EXPECT_EQ(sqlite(QStringLiteral("SELECT name || '|' || price_cents FROM pp_upsell_template")), QStringLiteral("全家福套餐|59900"));
  // Printed ahead of the checks, so the figures of all steps are in the log even when one fails.
  phases_.print("pick settings day");
  for (const e2e::DayPhases::Phase& p : phases_.phases()) {
    // The system's own file picker builds its file-system model on the interface thread.
    if (p.name == "system file picker") continue;
    // Judged step by step, so a failure names the step whose turn was too long.
    zv::testing_support::expectNoFreeze("pick settings day", p.name, p.worst);
  }
}

}  // namespace
}  // namespace zv
