// The page of one best-group-photo project over the whole window: the title
// bar with the project's name, and a work area of the thumbnail strip and
// the preview region. It owns the project's two controllers, registered
// under "ogp-detail-<id>" and "ogp-<id>", for its whole life.
#pragma once

#include "controller/optimal_group_photo/ogp_uncluster_controller.h"
#include "page/optimal_group_photo/ogp_screen_services.h"
#include "page/optimal_group_photo/preview/ogp_detail_image_pane.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QWheelEvent;
class QStackedWidget;

namespace zv {
class DialogRoute;
}

namespace zv::ogp {

class OgpDetailEyeCheck;
class OgpManualFaceAddition;
class OgpAutoBestGroupRun;
class OgpAutoBestMergeCelebration;
class OgpAiInpaintOverlay;
class OgpAiInpaintPanel;
class OgpCloneOptionsBar;
class OgpCloneStampOverlay;
class OgpEraserProtectionOverlay;
class OgpProjectBaker;
struct OgpIssueMarkHooks;
class OgpProjectDetailController;
class OgpRetouchToolPanel;
class OgpProjectExporter;
class OgpThumbStrip;
class OgpUnclusterController;
class OgpPreviewRegion;

class OgpProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  OgpProjectDetailPage(OgpProject project, OgpScreenServices services, DialogRoute* route,
                       QStringList initialImportPaths = {});
  ~OgpProjectDetailPage() override;

  static QString importTag(qint64 projectId);
  // The import controller registered under "ogp-<id>", or null.
  static OgpUnclusterController* registeredImporter(qint64 projectId);

  OgpProjectDetailController* controller() const { return controller_; }
  OgpUnclusterController* importer() const { return importer_; }
  OgpProjectExporter* exporter() const { return exporter_; }
  // "烘焙" of the page's photos, for its confirmation dialog.
  OgpProjectBaker* baker() const { return baker_; }
  QPushButton* exportButton() const { return export_button_; }
  QPushButton* autoBestButton() const { return auto_best_button_; }
  OgpAutoBestGroupRun* autoBestRun() const { return auto_best_; }
  // The closed-eye checks of the page's photos (the issue-mark highlight, the one-click run).
  OgpDetailEyeCheck* eyeCheck() const { return eye_check_; }
  // How many checks for the photo with the fewest faces to fix have ended,
  // however they ended: the strip's "瑕疵最少" badge shows the last one.
  int fewestIssuesChecksEnded() const { return fewest_issues_checks_ended_; }
  OgpRetouchToolPanel* toolPanel() const { return tool_panel_; }
  QWidget* celebration() const { return celebration_; }
  OgpThumbStrip* strip() const { return strip_; }
  // The tap on a tile: plain, Shift for a range, Ctrl to toggle.
  void onThumbTap(int index, Qt::KeyboardModifiers modifiers);
  // The pick-image menu: "选择文件夹" and "选择照片".
  void showPickMenu(const QPoint& globalPos);
  QFuture<void> onWorkAreaDrop(const QStringList& paths);

  // The preview of the selected photo; null until the page first shows faces.
  OgpDetailImagePane* pane() const { return pane_; }
  // The actions the preview calls: plain controller calls unless replaced
  // (for example by versions that confirm first).
  const OgpPaneActions& paneActions() const { return pane_actions_; }
  void setPaneActions(OgpPaneActions actions);
  bool issueMarkHighlight() const { return issue_mark_highlight_; }
  // Switches the issue highlight; answers whether it ends up as asked.
  QFuture<bool> onIssueMarkHighlightChanged(bool value);
  OgpManualFaceAddition* manualFaceAddition() const { return manual_faces_; }

 signals:
  // A face of the preview was clicked; the face flyout opens at globalPos.
  void faceTapped(const zv::ogp::OgpFaceModel& face, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void refreshPreview();
  void showThumbMenu(int index, const QPoint& globalPos);
  void requestFaces();
  void afterFirstFrame();
  OgpPaneActions buildPaneActions();
  OgpIssueMarkHooks issueMarkHooks();
  void syncToolParts();
  QWidget* brushLayer(OgpRetouchTool tool);
  std::function<void(QWheelEvent*)> viewportWheel();
  OgpPaneInputs paneInputsFor(const OgpImageModel& image, const QList<OgpFaceModel>& faces);
  void invalidateFaces(bool keepStaleFaces);
  // Opened from the title bar, or from a thumbnail's menu with its photo as base.
  void showAutoBestDialog(std::optional<OgpImageModel> presetBase = std::nullopt);
  void syncCelebration();

  OgpScreenServices services_;
  QStringList initial_import_paths_;
  OgpProjectDetailController* controller_;
  QPointer<OgpUnclusterController> importer_;
  OgpProjectExporter* exporter_ = nullptr;
  OgpProjectBaker* baker_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* auto_best_button_ = nullptr;
  OgpDetailEyeCheck* eye_check_ = nullptr;
  int fewest_issues_checks_ended_ = 0;
  OgpAutoBestGroupRun* auto_best_ = nullptr;
  OgpRetouchToolPanel* tool_panel_ = nullptr;
  QWidget* tool_rule_ = nullptr;
  QPointer<QWidget> celebration_;
  QPointer<OgpCloneOptionsBar> options_bar_;
  quint64 import_listener_ = 0;
  QPointer<OgpAiInpaintOverlay> ai_overlay_;
  QPointer<OgpAiInpaintPanel> ai_panel_;
  QPointer<OgpCloneStampOverlay> brush_layer_;
  QPointer<OgpEraserProtectionOverlay> protection_layer_;
  // The last one-click run: the controller stays until it has ended.
  QFuture<void> auto_best_running_;
  QFuture<void> manual_faces_running_;
  // This page's share of the process-wide thumbnail cache: its edit epochs
  // count from 0 again.
  const QString thumb_session_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QLabel* title_;
  QLabel* edited_count_;
  QStackedWidget* work_;
  OgpThumbStrip* strip_;
  QStackedWidget* preview_stack_;
  OgpPreviewRegion* preview_;
  OgpDetailImagePane* pane_ = nullptr;
  OgpPaneActions pane_actions_;
  OgpManualFaceAddition* manual_faces_ = nullptr;
  bool issue_mark_highlight_ = false;
  // The faces last delivered, with the photo they belong to.
  QList<OgpFaceModel> faces_;
  qint64 faces_for_image_ = -1;
  QWidget* pick_;
  bool first_frame_ = false;
  bool pack_taken_ = false;
  // The faces request of the shown photo, by image and data revision.
  qint64 faces_image_ = -1;
  int faces_revision_ = -1;
  enum class FacesState { none, running, delivered, failed } faces_state_ = FacesState::none;
};

// Pushes the page of [project] over the window of [context]; completes when
// the page is left. [initialImportPaths] are imported after its first frame.
QFuture<std::optional<QVariant>> openOgpProjectDetailPage(QWidget* context, const OgpProject& project,
                                                          const OgpScreenServices& services,
                                                          QStringList initialImportPaths = {});

}  // namespace zv::ogp
