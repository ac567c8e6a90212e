#include "page/portrait_matting/pane/pm_project_pane.h"

#include "controller/portrait_matting/pm_project_controller.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/portrait_retouch/pane/pr_card_material.h"
#include "page/portrait_retouch/pane/pr_project_card.h"

#include <QPointer>

namespace zv {

namespace {

PmProjectListServices pmListServices(const PmScreenServices& s) {
  PmProjectListServices list;
  list.database = s.database;
  list.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  list.releaseLoading = [] { ViewUtilLoading::release(); };
  return list;
}

}  // namespace

PmProjectPane::PmProjectPane(PmScreenServices services, QWidget* parent)
    : ProjectPane({QStringLiteral("pm"), QStringLiteral("人像抠图"), QStringLiteral("AI智能抠图，一键替换证件照背景"),
                   QSize(kProjectCardSize, kProjectCardSize)},
                  parent),
      services_(std::move(services)),
      controller_(new PmProjectController(pmListServices(services_), this)) {
  setObjectName(QStringLiteral("pmProjectPane"));
  connect(controller_, &PmProjectController::changed, this, &PmProjectPane::rebuild);
  controller_->onInit();
  rebuild();
}

PmProjectPane::~PmProjectPane() { controller_->release(); }

bool PmProjectPane::isLoading() const { return controller_->isLoading(); }

int PmProjectPane::projectCount() const { return int(controller_->projects().size()); }

QWidget* PmProjectPane::makeCreateCard(QWidget* parent) {
  auto* card = new PrCreateProjectCard([this] { openCreateDialog(); }, parent);
  card->setObjectName(QStringLiteral("pmCreateProjectCard"));
  return card;
}

QWidget* PmProjectPane::makeProjectCard(int index, QWidget* parent) {
  const PmProject project = controller_->projects()[index];
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, id = project.id] {
        if (const std::optional<PmProject> p = listedProject(id)) openProject(*p);
      },
      [this, id = project.id] {
        if (const std::optional<PmProject> p = listedProject(id)) {
          showProjectRenameDialogIn(this, controller_, *p,
                                    {QStringLiteral("pmRenameProjectBody"), QStringLiteral("pmRenameField"),
                                     QStringLiteral("pmRenameOk")},
                                    QStringLiteral("pm rename project: "));
        }
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  auto* card = new PrProjectCard(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id), std::move(actions), parent);
  card->setObjectName(QStringLiteral("pmProjectCard"));
  return card;
}

bool PmProjectPane::updateProjectCard(QWidget* card, int index) {
  auto* projectCard = qobject_cast<PrProjectCard*>(card);
  const PmProject& project = controller_->projects()[index];
  if (!projectCard || projectCard->project().id != project.id || projectCard->project().name != project.name) {
    return false;
  }
  projectCard->setContent(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id));
  return true;
}

std::optional<PmProject> PmProjectPane::listedProject(qint64 projectId) const {
  for (const PmProject& p : controller_->projects()) {
    if (p.id == projectId) return p;
  }
  return std::nullopt;
}

void PmProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("pmCreateProjectBody"), QStringLiteral("pmProjectName"),
                QStringLiteral("pmCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("请输入项目名称"), QString()}),
      .logPrefix = QStringLiteral("pm create project: ")};
  QPointer<PmProjectPane> self(this);
  bindProjectCreation<PmProject>(setup, controller_, [self, importPaths](const PmProject& project) {
    if (self) self->openProject(project, importPaths);
  });
  showProjectCreateDialog(this, std::move(setup));
}

void PmProjectPane::openProject(const PmProject& project, const QStringList& importPaths) {
  openPmProjectDetailPage(this, project, services_, importPaths);
}

QFuture<void> PmProjectPane::onDrop(const QStringList& paths) {
  static const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return proposeFromDrop(
      paths, [](const QList<DroppedItem>& items) { return parseNamedImagePathsDrop(items, extensions); },
      {QStringLiteral("未识别到支持的图片"), QString()});
}

}  // namespace zv

#include "moc_pm_project_pane.cpp"
