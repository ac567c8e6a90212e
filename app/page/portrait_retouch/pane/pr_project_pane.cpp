/*
 * Supplies the shared project pane with retouch cards and connects their actions to the
 * controller, the dialogs and the project page. Cards remember only a project id and look the
 * project up in the controller's list when clicked, so they stay valid while the list changes.
 * Creating a project, by hand or from a drop, ends in openProject with the paths to import.
 */
#include "page/portrait_retouch/pane/pr_project_pane.h"

#include "controller/portrait_retouch/pr_project_controller.h"
#include "iconfont/icon_font.h"
#include "page/portrait_retouch/pane/pr_project_card.h"
#include "page/portrait_retouch/pane/pr_project_dialogs.h"

#include <QLabel>
#include <QPointer>

namespace zv {

PrProjectPane::PrProjectPane(PrScreenServices services, PrProjectController* controller, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("pr"), QStringLiteral("人像初修"),
                   QStringLiteral("通过磨皮、美白、面部重塑、瘦身等，达到初修效果"),
                   QSize(kProjectCardSize, kProjectCardSize)},
                  parent),
      services_(std::move(services)) {
  showList(controller);
  setObjectName(QStringLiteral("prProjectPane"));
  auto* beta = new QLabel(this);
  beta->setObjectName(QStringLiteral("prPaneBeta"));
  beta->setPixmap(IconFont::pixmap(IconNames::beta, QString(), 28, devicePixelRatioF()));
  addTitleBadge(beta);
  // Comes last, in this constructor rather than the base's, because the card factories overridden
  // below can be reached only once the base is constructed, and they read the controller given to
  // showList.
  rebuild();
}

QWidget* PrProjectPane::makeCreateCard(QWidget* parent) {
  return new PrCreateProjectCard([this] { openCreateDialog(); }, parent);
}

QWidget* PrProjectPane::makeProjectCard(int index, QWidget* parent) {
  const PrProject project = controller_->projects()[index];
  // The card stays across refreshes of its project: its actions take the
  // project as the list holds it then.
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, id = project.id] {
        // Capturing the id instead of the index or the record means a reordered list still opens
        // the right project with its current data. If the project has left the list, the click
        // does nothing.
        if (const std::optional<PrProject> p = listedProject(id)) openProject(*p);
      },
      [this, id = project.id] {
        if (const std::optional<PrProject> p = listedProject(id)) showPrRenameProjectDialog(this, controller_, *p);
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  return new PrProjectCard(project, coverPhotos(project.id), std::move(actions), parent);
}

bool PrProjectPane::updateProjectCard(QWidget* card, int index) {
  auto* projectCard = qobject_cast<PrProjectCard*>(card);
  const PrProject& project = controller_->projects()[index];
  // False means the card was left untouched and cannot stand for this project: it is of another
  // type, shows another id, or carries an old name, which setContent would not redraw.
  if (!projectCard || projectCard->project().id != project.id || projectCard->project().name != project.name) {
    return false;
  }
  projectCard->setContent(project, coverPhotos(project.id));
  return true;
}

// Nothing means the covers are not loaded, as opposed to an empty list, which means loaded without
// photos.
std::optional<QList<PrImage>> PrProjectPane::coverPhotos(qint64 projectId) const {
  const auto it = controller_->projectImages().constFind(projectId);
  if (it == controller_->projectImages().constEnd()) return std::nullopt;
  return *it;
}

// Returns a copy, so the result stays usable if the controller's list changes while a dialog is
// open.
std::optional<PrProject> PrProjectPane::listedProject(qint64 projectId) const {
  for (const PrProject& p : controller_->projects()) {
    if (p.id == projectId) return p;
  }
  return std::nullopt;
}

void PrProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  // The dialog may finish after the pane is gone; the guarded pointer is then null and the new
  // project is simply not opened.
  QPointer<PrProjectPane> self(this);
  showPrCreateProjectDialog(this, controller_, initialName, importPaths,
                            [self](const PrProject& project, const QStringList& paths) {
                              if (self) self->openProject(project, paths);
                            });
}

void PrProjectPane::openProject(const PrProject& project, const QStringList& importPaths) {
  openPrProjectDetailPage(this, project, importPaths, services_);
}

QFuture<void> PrProjectPane::onDrop(const QStringList& paths) {
  return proposeFromDrop(paths, parsePortraitRetouchListDrop, {QStringLiteral("未识别到支持的图片"), QString()});
}

}  // namespace zv

#include "moc_pr_project_pane.cpp"
