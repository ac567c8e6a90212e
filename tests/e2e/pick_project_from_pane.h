// A pick project made as a photographer makes one: the rail's pick pane,
// its create dialog over a folder with a preset chosen from the keyboard,
// and the page that opens on the grid.
#pragma once

#include "day_walk_support.h"
#include "page/pick_photo/pane/pp_project_pane.h"
#include "page/pick_photo/pick_photo_page.h"

#include <QComboBox>
#include <QPushButton>

namespace zv::e2e {

// The pick pane, shown; null (the walk failed) when it does not come.
inline PpProjectPane* showPickPane(App* shell, int railIndex) {
  clickCentre(reinterpret_cast<QWidget*>(shell->railButton(railIndex)));
  PpProjectPane* pane = nullptr;
  if (!testing_support::awaitCondition(
          [&] { return (pane = qobject_cast<PpProjectPane*>(shell->currentPane())) != nullptr && pane->isVisible(); },
          "pick pane", kStepMs)) {
    return nullptr;
  }
  return pane;
}

// The new project's page over `folder` with the preset named `preset`;
// null when a step did not come.
inline PickPhotoPage* createPickProject(PpProjectPane* pane, QWidget* top, const QString& name, const QString& folder,
                                        const QString& preset) {
  QFuture<void> asked = pane->openPickCreateDialog(name, folder, std::nullopt);
  if (!testing_support::awaitCondition([&] { return asked.isFinished(); }, "create dialog asked", kStepMs)) return nullptr;
  auto* presets = testing_support::awaitChild<QComboBox>(top, QStringLiteral("ppCreatePickPreset"), kStepMs);
  if (!presets || !testing_support::awaitCondition([&] { return presets->findText(preset) >= 0; }, "the presets", kStepMs)) {
    return nullptr;
  }
  const int wanted = presets->findText(preset);
  presets->setFocus();
  for (int step = 0; presets->currentIndex() != wanted && step < 10; ++step) {
    QTest::keyClick(presets, presets->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
  }
  if (presets->currentIndex() != wanted) return nullptr;
  clickCentre(testing_support::awaitChild<QPushButton>(top, QStringLiteral("ppCreateProjectButton"), kStepMs));
  return testing_support::awaitChild<PickPhotoPage>(top, {}, kStepMs);
}

}  // namespace zv::e2e
