// Steps of the walks through a project tool: a new project made from its
// pane's create tile, and the models a page asks for brought down through
// its prompt.
#pragma once

#include "day_walk_support.h"
#include "page/component/model_download/model_download_prompt.h"
#include "window_input.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace zv::e2e {

// The shell's current pane as a [Pane], its create tile [tileName] clicked,
// [name] typed into the dialog's field [fieldName], then Return pressed
// there, or [confirmButton] clicked when given.
template <typename Pane>
void createProjectFromPane(App* shell, QWidget* top, const QString& tileName, const QString& fieldName,
                           const QString& name, const QString& confirmButton = {}) {
  using testing_support::awaitChild;
  using testing_support::awaitCondition;
  Pane* pane = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (pane = qobject_cast<Pane*>(shell->currentPane())) != nullptr; },
                             "project pane", kStepMs));
  QWidget* tile = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (tile = pane->template findChild<QWidget*>(tileName)) && tile->isVisible(); },
                             "create tile", kStepMs));
  pressUncovered(tile);
  auto* field = awaitChild<QLineEdit>(top, fieldName, kStepMs);
  ASSERT_NE(field, nullptr);
  commitTypedText(field, name);
  if (confirmButton.isEmpty()) return windowKey(field, Qt::Key_Return);
  auto* button = awaitChild<QPushButton>(top, confirmButton, kStepMs);
  ASSERT_NE(button, nullptr);
  pressUncovered(button);
}

// The models [page] asks for brought down through its prompt, and the
// download dialog's "确定" pressed when one follows, until [ready]. The
// program's own start-up download may bring them meanwhile, and the prompt
// goes with it.
inline void downloadModelsFromPrompt(QWidget* page, const std::function<bool()>& ready) {
  using testing_support::awaitChild;
  using testing_support::awaitCondition;
  if (ready()) return;
  auto* prompt = awaitChild<ModelDownloadPrompt>(page, {}, kStepMs);
  ASSERT_NE(prompt, nullptr);
  QPointer<QWidget> download(prompt->downloadButton());
  ASSERT_TRUE(
      awaitCondition([&] { return ready() || (download && uncovered(download)); }, "download button", kFirstStartMs));
  if (ready()) return;
  windowClick(download, download->rect().center());
  QPushButton* confirm = nullptr;
  ASSERT_TRUE(awaitCondition(
      [&] { return ready() || ((confirm = shownDialogButton(QStringLiteral("确定"))) && uncovered(confirm)); },
      "models or the download dialog", kFirstStartMs));
  if (!ready()) windowClick(confirm, confirm->rect().center());
  ASSERT_TRUE(awaitCondition(ready, "models ready", kFirstStartMs));
}

}  // namespace zv::e2e
