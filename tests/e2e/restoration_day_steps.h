// Steps the face-restoration and super-resolution walks share: the walk's
// screenshots, its page opened from the rail with the models downloaded
// and a folder imported, a step waited for with the event loop timed, and
// the results of an export beside the earlier file it must keep.
#pragma once

#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "info_bar_texts.h"
#include "photo_tool_walk_steps.h"
#include "reveals_caught.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <functional>
#include <iostream>
#include <string>

namespace zv::e2e {

// [area] ("face_restoration") names all of a walk: its program instance
// "zv_[area]_day", its timing lines ("face restoration"), its screenshots,
// screenshots/[area]/day_*, and its page's prompt and add tile
// ("faceRestorationDownloadPrompt", "faceRestorationAddTile"). [railEntry]
// is its page's button on the rail.
class RestorationDay : public RevealsCaught<DayWalk> {
 protected:
  RestorationDay(const QString& area, int railEntry)
      : RevealsCaught(QStringLiteral("zv_%1_day").arg(area)),
        walk_(QString(area).replace(QLatin1Char('_'), QLatin1Char(' ')).toStdString()),
        shots_(area),
        rail_entry_(railEntry) {
    for (const QString& word : area.split(QLatin1Char('_'))) {
      names_ += names_.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
    }
  }

  void shot(const QString& name) { testing_support::saveScreenshot(top_, shots_ + QStringLiteral("/day_") + name); }

  // The page behind the walk's rail button on [shell], in a 1500 by 900
  // window, its models downloaded from its prompt and [folder] imported
  // from its add tile; null, with the test failed, when a step does not
  // come.
  template <typename Page>
  Page* openFromRailAndImport(App* shell, const QString& folder) {
    top_->resize(1500, 900);
    clickCentre(reinterpret_cast<QWidget*>(shell->railButton(rail_entry_)));
    auto* page = testing_support::awaitChild<Page>(top_, {}, kStepMs);
    if (!page) {
      ADD_FAILURE() << "no page from the rail";
      return nullptr;
    }
    const bool imported =
        importFolderFromAddTile(page, names_ + QStringLiteral("DownloadPrompt"), names_ + QStringLiteral("AddTile"),
                                folder, [this](const QString& name) { shot(name); });
    return imported ? page : nullptr;
  }

  // Waits up to [timeoutMs] for [done] with the event loop timed, prints
  // the gaps and expects no freeze over [step]; false when it never came.
  bool awaitUnfrozen(const std::string& step, const std::function<bool()>& done, int timeoutMs) {
    testing_support::processPendingEvents();
    const testing_support::GapRun run = testing_support::measureEventLoopGap([] {}, done, timeoutMs);
    EXPECT_TRUE(run.finished) << step;
    if (!run.finished) return false;
    std::cout << "[e2e " << walk_ << "] " << step << ": longest gap " << run.longestGapMs << " ms (own work at most "
              << run.busiestGapMs << " ms)" << std::endl;
    testing_support::expectNoFreeze(walk_ + " day", step, run);
    return true;
  }

  // [results] after an export of DSC_0001 to DSC_0003 into a folder that
  // already held an earlier DSC_0001.jpg (writeEarlierResult), DSC_0003
  // failing: the earlier file kept, the new one beside it, DSC_0002 at
  // [size], and the one warning [summary] on [page].
  void expectResultsBesideEarlier(const QString& results, QSize size, QWidget* page, const QString& summary) {
    EXPECT_EQ(QDir(results).entryList(QDir::Files), (QStringList{"DSC_0001.jpg", "DSC_0001_2.jpg", "DSC_0002.jpg"}));
    QFile earlier(QDir(results).filePath(QStringLiteral("DSC_0001.jpg")));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QImageReader(QDir(results).filePath(QStringLiteral("DSC_0002.jpg"))).size(), size);
    // One warning: the summary, and where the page names them the failed
    // photo by its file name and reason.
    const QStringList warnings = testing_support::shownInfoBarTexts(page, InfoBarSeverity::warning);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('|')).toStdString();
    const QString named = QStringLiteral("\n失败的照片：DSC_0003.jpg（");
    EXPECT_TRUE(warnings[0] == summary || (warnings[0].startsWith(summary + named) && warnings[0].endsWith(QStringLiteral("）"))))
        << warnings[0].toStdString();
  }

 private:
  std::string walk_;
  QString shots_;
  int rail_entry_;
  QString names_;
};

}  // namespace zv::e2e
