// What the best-group-photo days on the real program share: a burst of
// camera frames with the stand-in detector's faces, 最佳合照 opened from the
// rail, a project created from the empty pane and a burst imported through
// the pick menu's folder picker.
#pragma once

#include "day_walk_support.h"
#include "future_wait.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>

namespace zv::e2e {

inline constexpr int kOgpPaneIndex = 3;

// A camera frame of [size] with two red squares of [faceSide], the stand-in
// detector's faces; [shift] moves the first one so that frames differ and
// [paintMore] adds to the scene.
struct OgpBurstFrame {
  QSize size{6000, 4000};
  int faceSide = 320;
  QPoint firstFace{900, 1500};
  int shiftStep = 300;
  QPoint secondFace{4200, 2400};
  std::function<void(QPainter&)> paintMore;
};

inline void writeOgpBurstFrame(const QString& path, const OgpBurstFrame& frame, int shift) {
  QImage image(frame.size, QImage::Format_RGB32);
  image.fill(QColor(36, 38, 44));
  QPainter p(&image);
  if (frame.paintMore) frame.paintMore(p);
  p.fillRect(QRect(frame.firstFace + QPoint(shift * frame.shiftStep, 0), QSize(frame.faceSide, frame.faceSide)),
             QColor(255, 0, 0));
  p.fillRect(QRect(frame.secondFace, QSize(frame.faceSide, frame.faceSide)), QColor(255, 0, 0));
  p.end();
  if (!image.save(path, "JPEG", 90)) std::abort();
}

// `DSC_0001.jpg` ... of [count] frames in [folder], written off the test's
// thread; true once they are all there.
inline bool writeOgpBurst(const QString& folder, int count, const OgpBurstFrame& frame) {
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < count; ++i) paths << QDir(folder).filePath(QStringLiteral("DSC_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0')));
  auto writing = QtConcurrent::run([paths, frame] {
    for (int i = 0; i < paths.size(); ++i) writeOgpBurstFrame(paths[i], frame, i);
  });
  return testing_support::awaitFuture(writing, 120000);
}

// The group-photo pane, opened from the rail and loaded, or null.
inline ogp::OgpProjectPane* openOgpPaneFromRail(App* shell) {
  QTest::mouseClick(reinterpret_cast<QWidget*>(shell->railButton(kOgpPaneIndex)), Qt::LeftButton);
  ogp::OgpProjectPane* pane = nullptr;
  if (!testing_support::awaitCondition(
          [&] {
            pane = qobject_cast<ogp::OgpProjectPane*>(shell->currentPane());
            return pane && !pane->controller()->isLoading();
          },
          "group-photo pane", kStepMs))
    return nullptr;
  return pane;
}

// "新建项目" from the empty pane's tile, named [name] and confirmed with
// Return; the new project's page once its pick button shows, or null.
// [named] sees the dialog with the name typed in.
inline ogp::OgpProjectDetailPage* createOgpProjectFromEmptyPane(QWidget* top, ogp::OgpProjectPane* pane,
                                                                const QString& name,
                                                                const std::function<void()>& named = {}) {
  auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
  if (!tile) {
    ADD_FAILURE() << "no create tile";
    return nullptr;
  }
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  auto* edit = testing_support::awaitChild<QLineEdit>(top, QStringLiteral("ogpProjectName"));
  if (!edit) return nullptr;
  edit->insert(name);
  if (named) named();
  QTest::keyClick(edit, Qt::Key_Return);
  auto* page = testing_support::awaitChild<ogp::OgpProjectDetailPage>(top, {}, kStepMs);
  if (!page) return nullptr;
  auto* pick = testing_support::awaitChild<QWidget>(page, QStringLiteral("ogpPickImageButton"), kStepMs);
  if (!pick || !testing_support::awaitCondition([&] { return pick->isVisible(); }, "pick button", kStepMs)) return nullptr;
  return page;
}

// The pick button's menu, "选择文件夹" and the system's folder picker answered
// with [folder]; true once the progress dialog has gone and the strip holds
// [tiles] photos. [menuShown] sees the open menu, [progress] the dialog on
// every check while it shows.
inline bool importOgpFolderThroughPicker(QWidget* top, ogp::OgpProjectDetailPage* page, const QString& folder,
                                         int tiles, const std::function<void()>& menuShown = {},
                                         const std::function<void(ogp::OgpImportProgressDialog*)>& progress = {}) {
  auto* pick = page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton"));
  if (!pick) return false;
  QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
  auto* menu = testing_support::awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
  if (!menu) return false;
  if (menuShown) menuShown();
  answerNextFolderPicker(folder);
  menu->actions()[0]->trigger();
  menu->close();
  QPointer<ogp::OgpImportProgressDialog> dialog = testing_support::awaitChild<ogp::OgpImportProgressDialog>(top, {}, 60000);
  if (!dialog) return false;
  return testing_support::awaitCondition(
      [&] {
        if (dialog && progress) progress(dialog);
        return !dialog && page->strip()->tileCount() == tiles;
      },
      "the burst in the strip", 300000);
}

}  // namespace zv::e2e
