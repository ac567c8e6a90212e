// Steps the photo tools' walks share: the event loop timed over a step,
// the models downloaded from a page's prompt, a folder imported from the
// page's add tile through its menu, and an earlier result that an export
// must leave alone.
#pragma once

#include "day_walk_support.h"
#include "event_loop_gap.h"
#include "page/component/model_download/model_download_prompt.h"
#include "window_input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace zv::e2e {

// A walk that times the event loop over its steps and keeps the worst.
class TimedDayWalk : public DayWalk {
 protected:
  using DayWalk::DayWalk;

  testing_support::WorstTurns worst_;
  // Runs [action] and waits for [done] while the event loop is timed.
  bool timed(const char* what, const std::function<void()>& action, const std::function<bool()>& done,
             int timeoutMs = kStepMs) {
    const testing_support::GapRun run = testing_support::measureEventLoopGap(action, done, timeoutMs);
    std::printf("[ gap ] %s: longest %lld ms, busiest %lld ms\n", what, static_cast<long long>(run.longestGapMs),
                static_cast<long long>(run.busiestGapMs));
    worst_.add(run.worst);
    EXPECT_TRUE(run.finished) << what;
    return run.finished;
  }
};

// A press of [button] at [from], [moves] moves to [to] and the release, as
// a hand drags.
inline void dragWith(QWidget* w, QPointF from, QPointF to, int moves, Qt::MouseButton button = Qt::LeftButton) {
  const auto send = [w, button](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, from, button);
  for (int i = 1; i <= moves; ++i) {
    send(QEvent::MouseMove, from + (to - from) * (double(i) / moves), button);
    QTest::qWait(5);
  }
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

using WalkShot = std::function<void(const QString& name)>;

// On a page that checks its models first (modelCheckRunning, modelsReady):
// the check awaited, the download started from the prompt named
// [promptName] when they are missing ("01_download_prompt"), and the empty
// page with its add tile named [tileName] ("02_empty"); its menu
// ("03_menu") answers "选择文件夹" with [folder]. False, with the test
// failed, when a step does not come.
template <typename Page>
bool importFolderFromAddTile(Page* page, const QString& promptName, const QString& tileName, const QString& folder,
                             const WalkShot& shot) {
  using testing_support::awaitChild;
  using testing_support::awaitCondition;
  if (!awaitCondition([&] { return !page->modelCheckRunning(); }, "model check", kStepMs)) return false;
  if (!page->modelsReady()) {
    auto* prompt = awaitChild<ModelDownloadPrompt>(page, promptName, kStepMs);
    if (!prompt) {
      ADD_FAILURE() << "no download prompt";
      return false;
    }
    shot(QStringLiteral("01_download_prompt"));
    clickCentre(prompt->downloadButton());
    if (!awaitCondition([&] { return page->modelsReady(); }, "models downloaded", kFirstStartMs)) return false;
  }
  auto* tile = awaitChild<QWidget>(page, tileName, kStepMs);
  if (!tile) {
    ADD_FAILURE() << "no add tile";
    return false;
  }
  shot(QStringLiteral("02_empty"));

  pressUncovered(tile);
  QMenu* menu = nullptr;
  if (!awaitCondition([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                      "import menu", kStepMs)) {
    return false;
  }
  shot(QStringLiteral("03_menu"));
  QAction* fromFolder = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == QStringLiteral("选择文件夹")) fromFolder = a;
  }
  if (!fromFolder) {
    ADD_FAILURE() << "no \"选择文件夹\" in the menu";
    return false;
  }
  // The pickers are the toolkit's own dialogs: the walk times what follows
  // them, once the window has been repainted where they stood.
  answerNextFolderPicker(folder);
  // Clicked where it shows, as a user does: the menu's own press handling
  // and its closing run before the picker opens.
  if (!QTest::qWaitForWindowExposed(menu->windowHandle(), kStepMs)) {
    ADD_FAILURE() << "the import menu never showed";
    return false;
  }
  windowClick(menu, menu->actionGeometry(fromFolder).center());
  return true;
}

// A file of [name] in [folder] (made) that holds "earlier".
inline bool writeEarlierResult(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  QFile earlier(QDir(folder).filePath(name));
  if (!earlier.open(QIODevice::WriteOnly)) return false;
  earlier.write("earlier");
  return true;
}

}  // namespace zv::e2e
