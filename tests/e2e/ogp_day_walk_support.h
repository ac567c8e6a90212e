// What the best-group-photo days on the real program share: a burst of
// camera frames with the stand-in detector's faces, a login, 最佳合照 opened
// from the rail, a project created from the empty tile, a folder imported
// through the pick menu and the system's folder picker, the issue highlight
// offered after it declined, and the current photo's preview with its faces
// and a face's flyout.
#pragma once

#include "day_walk_support.h"
#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"
#include "real_size_photo_files.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <optional>

namespace zv::e2e {

inline constexpr int kOgpPaneIndex = 3;
inline constexpr int kOgpImportMs = 300000;
inline constexpr int kOgpPreviewMs = 120000;

// A camera frame of [size] with two red squares of [faceSide], the stand-in
// detector's faces; [shift] moves the first one so that frames differ and
// [paintMore] adds to the scene.
struct OgpBurstFrame {
  QSize size = testing_support::kRealSize;
  int faceSide = 320;
  QPoint firstFace{900, 1500};
  int shiftStep = 300;
  QPoint secondFace{4200, 2400};
  std::function<void(QPainter&)> paintMore;
};

inline void writeOgpBurstFrame(const QString& path, const OgpBurstFrame& frame, int shift) {
  // No grain: the frames are the stand-in detector's flat scenes.
  const QImage image = testing_support::paintRealSizePhoto(
      [&](QPainter& p, const QSize& size) {
        p.fillRect(QRect(QPoint(0, 0), size), QColor(36, 38, 44));
        if (frame.paintMore) frame.paintMore(p);
        p.fillRect(QRect(frame.firstFace + QPoint(shift * frame.shiftStep, 0), QSize(frame.faceSide, frame.faceSide)),
                   QColor(255, 0, 0));
        p.fillRect(QRect(frame.secondFace, QSize(frame.faceSide, frame.faceSide)), QColor(255, 0, 0));
      },
      0, 1, frame.size);
  if (!testing_support::writeRealSizeJpeg(image, path, 90)) std::abort();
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
                                         const std::function<void(ogp::OgpImportProgressDialog*)>& progress = {},
                                         const std::function<void()>& pickerAnswered = {}) {
  auto* pick = page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton"));
  if (!pick) return false;
  QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
  auto* menu = testing_support::awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
  if (!menu) return false;
  if (menuShown) menuShown();
  answerNextFolderPicker(folder, [pickerAnswered](QFileDialog*) {
    if (pickerAnswered) pickerAnswered();
  });
  menu->actions()[0]->trigger();
  menu->close();
  QPointer<ogp::OgpImportProgressDialog> dialog = testing_support::awaitChild<ogp::OgpImportProgressDialog>(top, {}, 60000);
  if (!dialog) return false;
  return testing_support::awaitCondition(
      [&] {
        if (dialog && progress) progress(dialog);
        return !dialog && page->strip()->tileCount() == tiles;
      },
      "the imported photos in the strip", kOgpImportMs);
}

class OgpDayWalk : public DayWalk {
 protected:
  using DayWalk::DayWalk;

  // The group-photo pane of a window of 1400 × 860 after a first start and
  // a login, once its projects are read; null, with a failure, otherwise.
  ogp::OgpProjectPane* openOgpPaneAfterLogin() {
    App* shell = startAndLogIn();
    if (!shell) return nullptr;
    top_->resize(1400, 860);
    return openOgpPaneFromRail(shell);
  }

  ogp::OgpProjectDetailPage* createOgpProject(ogp::OgpProjectPane* pane, const QString& name,
                                              const std::function<void()>& named = {}) {
    return createOgpProjectFromEmptyPane(top_, pane, name, named);
  }

  bool importOgpFolder(ogp::OgpProjectDetailPage* page, const QString& folder, int count,
                       const std::function<void()>& menuShown = {},
                       const std::function<void(ogp::OgpImportProgressDialog*)>& watch = {},
                       const std::function<void()>& pickerAnswered = {}) {
    return importOgpFolderThroughPicker(top_, page, folder, count, menuShown, watch, pickerAnswered);
  }

  // Answers the highlight offer that follows a grouping by face with "not
  // now"; [shown] sees its text first.
  bool declineOgpHighlightOffer(const std::function<void(QLabel*)>& shown = {}) {
    auto* offer = testing_support::awaitChild<QLabel>(top_, QStringLiteral("ogpPageQuestionText"), kStepMs);
    if (!offer) return false;
    if (shown) shown(offer);
    DialogRoute::of(offer)->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    return testing_support::awaitCondition(
        [&] { return top_->findChildren<QLabel*>(QStringLiteral("ogpPageQuestionText")).isEmpty(); }, "offer closed",
        kStepMs);
  }

  // The preview's face layer once the current photo shows with its faces
  // and its picture.
  ogp::OgpImageFaceOverlay* awaitOgpPreviewFaces(ogp::OgpProjectDetailPage* page) {
    ogp::OgpImageFaceOverlay* overlay = nullptr;
    if (!testing_support::awaitCondition(
            [&] {
              ogp::OgpDetailImagePane* preview = page->pane();
              overlay = preview && preview->isVisible() ? preview->overlay() : nullptr;
              return overlay && !overlay->inputs().faces.isEmpty() && overlay->viewportTransform() &&
                     overlay->photoLayerReady();
            },
            "the preview with its faces", kOgpPreviewMs)) {
      return nullptr;
    }
    return overlay;
  }

  // Clicks [face] on the preview and waits for its flyout.
  ogp::OgpFaceFlyout* openFlyoutOn(ogp::OgpImageFaceOverlay* overlay, const ogp::OgpFaceModel& face) {
    const std::optional<QRectF> square = overlay->faceSquareInViewport(face);
    if (!square) {
      ADD_FAILURE() << "face " << face.id << " not on screen";
      return nullptr;
    }
    QTest::mouseClick(overlay->viewport(), Qt::LeftButton, Qt::NoModifier, square->center().toPoint());
    auto* flyout = testing_support::awaitChild<ogp::OgpFaceFlyout>(top_, {}, kStepMs);
    if (flyout &&
        !testing_support::awaitCondition([&] { return flyout->isVisible(); }, "flyout shown", kStepMs)) {
      return nullptr;
    }
    return flyout;
  }
};

}  // namespace zv::e2e
