// The steps every best-group-photo day on the real program starts with: a
// login, 最佳合照 opened from the rail, a project created from the empty
// tile, a folder imported through the pick menu and the system's folder
// picker, the issue highlight offered after it declined, and the current
// photo's preview with its faces.
#pragma once

#include "day_walk_support.h"
#include "page/component/dialog/dialog_route.h"
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/pane/ogp_project_pane.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"
#include "page/optimal_group_photo/preview/ogp_image_face_overlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace zv::e2e {

inline constexpr int kOgpRailPane = 3;
inline constexpr int kOgpImportMs = 300000;
inline constexpr int kOgpPreviewMs = 120000;

class OgpDayWalk : public DayWalk {
 protected:
  using DayWalk::DayWalk;

  // The group-photo pane of a window of 1400 × 860 after a first start and
  // a login, once its projects are read; null, with a failure, otherwise.
  ogp::OgpProjectPane* openOgpPaneAfterLogin() {
    App* shell = startAndLogIn();
    if (!shell) return nullptr;
    top_->resize(1400, 860);
    QTest::mouseClick(reinterpret_cast<QWidget*>(shell->railButton(kOgpRailPane)), Qt::LeftButton);
    ogp::OgpProjectPane* pane = nullptr;
    if (!testing_support::awaitCondition(
            [&] {
              pane = qobject_cast<ogp::OgpProjectPane*>(shell->currentPane());
              return pane && !pane->controller()->isLoading();
            },
            "group-photo pane", kStepMs)) {
      return nullptr;
    }
    return pane;
  }

  // The project page of a project named [name], made through the empty
  // tile's dialog, once its pick button shows; [named] sees the filled dialog.
  ogp::OgpProjectDetailPage* createOgpProject(ogp::OgpProjectPane* pane, const QString& name,
                                              const std::function<void()>& named = {}) {
    auto* tile = pane->findChild<QWidget*>(QStringLiteral("ogpEmptyCreateTile"));
    if (!tile) {
      ADD_FAILURE() << "no create tile";
      return nullptr;
    }
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
    auto* edit = testing_support::awaitChild<QLineEdit>(top_, QStringLiteral("ogpProjectName"));
    if (!edit) return nullptr;
    edit->insert(name);
    if (named) named();
    QTest::keyClick(edit, Qt::Key_Return);
    auto* page = testing_support::awaitChild<ogp::OgpProjectDetailPage>(top_, {}, kStepMs);
    if (!page) return nullptr;
    auto* pick = testing_support::awaitChild<QWidget>(page, QStringLiteral("ogpPickImageButton"), kStepMs);
    if (!pick || !testing_support::awaitCondition([&] { return pick->isVisible(); }, "pick button", kStepMs)) {
      return nullptr;
    }
    return page;
  }

  // "选择文件夹" from the pick button's menu, answered with [folder]; true
  // once the progress dialog has gone and the strip holds [count] photos.
  // [menuShown] sees the open menu, [watch] the progress dialog at every look.
  bool importOgpFolder(ogp::OgpProjectDetailPage* page, const QString& folder, int count,
                       const std::function<void()>& menuShown = {},
                       const std::function<void(ogp::OgpImportProgressDialog*)>& watch = {}) {
    auto* pick = page->findChild<QWidget*>(QStringLiteral("ogpPickImageButton"));
    if (!pick) {
      ADD_FAILURE() << "no pick button";
      return false;
    }
    QTest::mouseClick(pick, Qt::LeftButton, Qt::NoModifier, QPoint(99, 99));
    auto* menu = testing_support::awaitChild<QMenu>(page, QStringLiteral("ogpPickMenu"));
    if (!menu) return false;
    if (menuShown) menuShown();
    answerNextFolderPicker(folder);
    menu->actions()[0]->trigger();
    menu->close();
    QPointer<ogp::OgpImportProgressDialog> dialog = testing_support::awaitChild<ogp::OgpImportProgressDialog>(top_, {}, 60000);
    if (!dialog) return false;
    return testing_support::awaitCondition(
        [&] {
          if (dialog && watch) watch(dialog);
          return !dialog && page->strip()->tileCount() == count;
        },
        "the imported photos in the strip", kOgpImportMs);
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
};

}  // namespace zv::e2e
