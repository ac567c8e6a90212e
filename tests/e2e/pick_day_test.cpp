// A photographer's picking day on the real program, from the rail's pick
// pane: a project over twelve 24-megapixel photos is created through the
// dialog and the folder picker and opens on its grid; three photos are
// checked, the pick is confirmed through the dock's summary and revoked; a
// second project from a star-mode preset with a nine-grid watermark gets
// stars and flags. The interface thread's busiest turn is measured from the
// creation on; the database is read back with sqlite3. Each step leaves a
// screenshot in screenshots/e2e_pick_photo (pick_day_*).
#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"
#include "day_walk_support.h"
#include "pick_grid_settled.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/dock/pick_floating_dock.h"
#include "page/pick_photo/grid/pick_photo_grid.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pick_photo_page.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "real_size_photo_files.h"
#include "skin_oval_shoot.h"
#include "worst_gaps.h"
#include "tool_output.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace zv {
namespace {

using namespace e2e::walk_names;
using e2e::pickGridSettled;

constexpr int kPickDayPane = 0;
constexpr int kPickDayPhotos = 12;
constexpr int kPickDayLoadMs = 240000;

void pdShot(QWidget* w, const QString& name) {
  testing_support::saveScreenshot(w, QStringLiteral("e2e_pick_photo/pick_day_") + name);
}

class PickDay : public e2e::DayWalk {
 protected:
  PickDay() : DayWalk(QStringLiteral("pick_day")) {}

  // Twelve 24-megapixel photos, two of them portrait, in [name].
  QString writeShoot(const QString& name) {
    const QString folder = work_.filePath(name);
    e2e::SkinOvalShoot shoot;
    shoot.count = kPickDayPhotos;
    shoot.hueStep = 29;
    shoot.quality = 90;
    shoot.size = [](int i) { return i % 5 == 3 ? QSize(4000, 6000) : testing_support::kRealSize; };
    return e2e::writeSkinOvalShoot(folder, shoot) ? folder : QString();
  }

  // Through the create card, the dialog and the folder picker, with the
  // preset named [preset] (the default when empty); the page it opens.
  // The empty pane's tile, or the create card before the projects, once
  // the pane shows it; null, with the test failed, when it does not.
  static QWidget* shownCreateEntry(PpProjectPane* pane) {
    QWidget* create = nullptr;
    (void)awaitCondition(
        [&] {
          for (const char* name : {"ppEmptyCreateTile", "ppCreateProjectCard"})
            for (QWidget* w : pane->findChildren<QWidget*>(QString::fromLatin1(name)))
              if (w->isVisible()) create = w;
          return create != nullptr;
        },
        "the create tile", kStepMs);
    return create;
  }

  PickPhotoPage* createProject(PpProjectPane* pane, const QString& name, const QString& folder, const QString& preset,
                               testing_support::EventLoopGapMeter& meter) {
    QWidget* create = shownCreateEntry(pane);
    if (!create) return nullptr;
    clickCentre(create);
    auto* body = awaitChild<QWidget>(top_, QStringLiteral("ppCreateProjectBody"), kStepMs);
    if (!body) return nullptr;
    auto* nameEdit = body->findChild<QLineEdit*>(QStringLiteral("ppProjectName"));
    auto* presets = body->findChild<QComboBox*>(QStringLiteral("ppCreatePickPreset"));
    if (!nameEdit || !presets) return nullptr;
    // Typed through the input method, as Chinese is.
    nameEdit->clear();
    nameEdit->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(name);
    QApplication::sendEvent(nameEdit, &typed);
    if (!preset.isEmpty()) {
      // Chosen from the keyboard, as a user steps through the list.
      const int index = presets->findText(preset);
      if (index < 0) return nullptr;
      presets->setFocus();
      while (presets->currentIndex() != index) {
        const int before = presets->currentIndex();
        QTest::keyClick(presets, before < index ? Qt::Key_Down : Qt::Key_Up);
        if (presets->currentIndex() == before) return nullptr;
      }
    }
    e2e::answerNextFolderPicker(folder);
    clickCentre(body->findChild<QPushButton*>(QStringLiteral("ppCreateChooseFolder")));
    if (!awaitCondition([&] { return body->findChild<QLabel*>(QStringLiteral("ppCreateFolder"))->text().contains(QDir(folder).dirName()); },
                        "the folder chosen", kStepMs)) {
      return nullptr;
    }
    pdShot(top_, name + QStringLiteral("_01_create_dialog"));
    meter.start();
    clickCentre(body->findChild<QPushButton*>(QStringLiteral("ppCreateProjectButton")));
    return awaitChild<PickPhotoPage>(top_, {}, kStepMs);
  }

  QString sqliteRows(const QString& sql) {
    QFuture<QString> path = AppDatabase::instance().databasePath();
    if (!awaitCondition([&] { return path.isFinished(); }, "the database path", kStepMs)) return {};
    return testing_support::toolOutput(QStringLiteral("sqlite3"), {path.result(), sql}).trimmed();
  }

  QPushButton* dialogButton(const QString& text) {
    for (DialogRoute* route : DialogRoute::openRoutes())
      for (QPushButton* b : route->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
};

TEST_F(PickDay, ChecksConfirmsAndRevokesOneProjectAndStarsAndFlagsAnotherFromAStarModePreset) {
  const QString shoot = writeShoot(QStringLiteral("客片"));
  ASSERT_FALSE(shoot.isEmpty());
  App* shell = startAndLogIn([] {
    // A check-mode preset with a tiled text watermark, the default, and a
    // star-mode one with a text in the lower right cell, as the preset
    // manager would store them.
    QFuture<void> made = AppDatabase::instance().runWrite([](SqliteConnection& c) {
      c.insert(QStringLiteral("pp_pick_presets"),
               {{"name", QStringLiteral("勾选客片")}, {"is_default", 1}, {"pick_mode", 0}, {"wm_enabled", 1}, {"wm_type", 0},
                {"wm_layout", 1}, {"wm_opacity", 55}, {"wm_text", QStringLiteral("样片 · 禁止商用")},
                {"wm_text_color", 4294967295LL}});
      c.insert(QStringLiteral("pp_pick_presets"),
               {{"name", QStringLiteral("星标客片")}, {"is_default", 0}, {"pick_mode", 1}, {"wm_enabled", 1}, {"wm_type", 0},
                {"wm_layout", 0}, {"wm_grid_index", 8}, {"wm_opacity", 80}, {"wm_text", QStringLiteral("客片预览")},
                {"wm_text_color", 4294967295LL}});
    });
    made.waitForFinished();
  });
  ASSERT_NE(shell, nullptr);
  auto* pane = e2e::openRailPane<PpProjectPane>(shell, kPickDayPane, "pick pane");
  ASSERT_NE(pane, nullptr);
  // The pane has read its projects: none yet, so it offers the create tile.
  ASSERT_NE(shownCreateEntry(pane), nullptr);
  pdShot(top_, QStringLiteral("00_pane"));

  e2e::WorstGaps gaps;
  PickPhotoPage* page = createProject(pane, QStringLiteral("婚礼勾选"), shoot, QStringLiteral("勾选客片"), gaps.meter);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pickGridSettled(page); }, "the grid's pictures", kPickDayLoadMs));
  gaps.pause();
  std::printf("[pick day] create and open over 12 photos of 24 MP: busiest interface turn %lld ms, longest gap %lld ms\n",
              static_cast<long long>(gaps.worst.busiestMs), static_cast<long long>(gaps.worst.longestMs));
  EXPECT_EQ(page->grid()->canvas()->photos().size(), kPickDayPhotos);
  pdShot(top_, QStringLiteral("02_grid"));
  const qint64 projectId = page->controller()->project().id;

  // Three checks; the dock counts them.
  PickPhotoGridCanvas* canvas = page->grid()->canvas();
  gaps.meter.start();
  for (int i : {0, 1, 2}) {
    const QPoint at = canvas->checkButtonRect(i).center().toPoint();
    QTest::mouseMove(canvas, at);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(awaitCondition([&] { return canvas->photos()[i]->status == 1; }, "checked", kStepMs));
  }
  ASSERT_TRUE(awaitCondition([&] { return page->dock()->isVisible(); }, "the dock", kStepMs));
  gaps.pause();
  ASSERT_TRUE(awaitCondition([&] { return page->dock()->countLabel()->text().contains(QStringLiteral(">3</span>")); },
                             "the dock's count of three", kStepMs));
  pdShot(top_, QStringLiteral("03_three_checked"));
  EXPECT_EQ(sqliteRows(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM pp_images WHERE project_id = %1 "
                                      "AND status = 1 ORDER BY name)")
                           .arg(projectId)),
            QStringLiteral("DSC_0001.jpg,DSC_0002.jpg,DSC_0003.jpg"));

  // "选好了", the summary's "确定": phase 2; "撤销": phase 1.
  gaps.meter.start();
  clickCentre(page->dock()->confirmButton());
  QPushButton* ok = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (ok = dialogButton(QStringLiteral("确定"))) != nullptr; }, "the summary", kStepMs));
  gaps.pause();
  pdShot(top_, QStringLiteral("04_summary"));
  gaps.meter.start();
  clickCentre(ok);
  ASSERT_TRUE(awaitCondition([&] { return page->dock()->revokeButton()->isVisible(); }, "confirmed", kStepMs));
  gaps.pause();
  EXPECT_EQ(sqliteRows(QStringLiteral("SELECT pick_phase FROM pp_projects WHERE id = %1").arg(projectId)), QStringLiteral("2"));
  pdShot(top_, QStringLiteral("05_confirmed"));
  gaps.meter.start();
  clickCentre(page->dock()->revokeButton());
  ASSERT_TRUE(awaitCondition([&] { return page->dock()->confirmButton()->isVisible(); }, "revoked", kStepMs));
  gaps.pause();
  EXPECT_EQ(sqliteRows(QStringLiteral("SELECT pick_phase FROM pp_projects WHERE id = %1").arg(projectId)), QStringLiteral("1"));

  // Back to the pane, and a second project from the star-mode preset.
  DialogRoute::of(page)->pop();
  ASSERT_TRUE(awaitCondition([&] { return top_->findChildren<PickPhotoPage*>().isEmpty(); }, "the page closed", kStepMs));
  page = createProject(pane, QStringLiteral("婚礼星标"), shoot, QStringLiteral("星标客片"), gaps.meter);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return pickGridSettled(page); }, "the second grid", kPickDayLoadMs));
  canvas = page->grid()->canvas();
  gaps.pause();
  pdShot(top_, QStringLiteral("06_star_grid"));
  gaps.meter.start();
  const qint64 starId = page->controller()->project().id;
  const LocalPhotoPtr first = canvas->photos()[0];
  struct Mark {
    int cell;
    std::function<QRectF()> target;
    std::function<bool()> done;
  };
  const Mark marks[] = {
      {0, [&] { return canvas->starRect(0, 4); }, [&] { return first->stars == 4; }},
      {0, [&] { return canvas->flagRect(0, 1); }, [&] { return first->flag == 1; }},
      {1, [&] { return canvas->flagRect(1, 2); }, [&] { return canvas->photos()[1]->flag == 2; }},
  };
  for (const Mark& m : marks) {
    // Over the cell first: its marks show while the pointer is on it.
    QTest::mouseMove(canvas, canvas->layout().cells[m.cell].center().toPoint());
    QTest::qWait(50);
    const QPoint at = m.target().center().toPoint();
    QTest::mouseMove(canvas, at);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(awaitCondition(m.done, "a star or flag", kStepMs));
  }
  // The dock counts the starred photo and the one with only a flag.
  ASSERT_TRUE(awaitCondition([&] { return page->dock()->countLabel()->text().contains(QStringLiteral(">2</span> / 12")); },
                             "2 of 12 in the dock", kStepMs))
      << page->dock()->countLabel()->text().toStdString();
  gaps.pause();
  pdShot(top_, QStringLiteral("07_stars_and_flags"));
  EXPECT_EQ(sqliteRows(QStringLiteral("SELECT group_concat(name || ':' || stars || ':' || flag, ',') FROM (SELECT * FROM "
                                      "pp_images WHERE project_id = %1 AND (stars > 0 OR flag > 0) ORDER BY name)")
                           .arg(starId)),
            QStringLiteral("DSC_0001.jpg:4:1,DSC_0002.jpg:0:2"));
  std::printf("[pick day] the whole walk: busiest interface turn %lld ms, longest gap %lld ms\n",
              static_cast<long long>(gaps.worst.busiestMs), static_cast<long long>(gaps.worst.longestMs));
  zv::testing_support::expectNoFreeze("pick day", "the whole walk", gaps.worst);
}

}  // namespace
}  // namespace zv
