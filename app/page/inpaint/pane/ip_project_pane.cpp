#include "page/inpaint/pane/ip_project_pane.h"

#include "controller/inpaint/ip_project_controller.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/portrait_retouch/pane/pr_card_material.h"
#include "page/portrait_retouch/pane/pr_project_card.h"

#include <QPointer>

namespace zv {

namespace {

IpProjectListServices ipListServices(const IpScreenServices& s) {
  IpProjectListServices list;
  list.database = s.database;
  list.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  list.releaseLoading = [] { ViewUtilLoading::release(); };
  return list;
}

}  // namespace

IpProjectPane::IpProjectPane(IpScreenServices services, QWidget* parent)
    : ProjectPane({QStringLiteral("ip"), QStringLiteral("穿帮修复"),
                   QStringLiteral("涂抹消除穿帮区域，<span style=\"color:#00E64B; font-weight:600;\">仅适合纯色背景</span>修复"),
                   QSize(kProjectCardSize, kProjectCardSize)},
                  parent),
      services_(std::move(services)),
      controller_(new IpProjectController(ipListServices(services_), this)) {
  setObjectName(QStringLiteral("ipProjectPane"));
  setHelpButton(QStringLiteral("0004"));
  connect(controller_, &IpProjectController::changed, this, &IpProjectPane::rebuild);
  controller_->onInit();
  rebuild();
}

IpProjectPane::~IpProjectPane() { controller_->release(); }

bool IpProjectPane::isLoading() const { return controller_->isLoading(); }

int IpProjectPane::projectCount() const { return int(controller_->projects().size()); }

QWidget* IpProjectPane::makeCreateCard(QWidget* parent) {
  auto* card = new PrCreateProjectCard([this] { openCreateDialog(); }, parent);
  card->setObjectName(QStringLiteral("ipCreateProjectCard"));
  return card;
}

QWidget* IpProjectPane::makeProjectCard(int index, QWidget* parent) {
  const IpProject project = controller_->projects()[index];
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, id = project.id] {
        if (const std::optional<IpProject> p = listedProject(id)) openProject(*p);
      },
      [this, id = project.id] {
        if (const std::optional<IpProject> p = listedProject(id)) {
          showProjectRenameDialogIn(this, controller_, *p,
                                    {QStringLiteral("ipRenameProjectBody"), QStringLiteral("ipRenameField"),
                                     QStringLiteral("ipRenameOk")},
                                    QStringLiteral("ip rename project: "));
        }
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  auto* card = new PrProjectCard(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id), std::move(actions),
                                 parent);
  card->setObjectName(QStringLiteral("ipProjectCard"));
  return card;
}

bool IpProjectPane::updateProjectCard(QWidget* card, int index) {
  auto* projectCard = qobject_cast<PrProjectCard*>(card);
  const IpProject& project = controller_->projects()[index];
  if (!projectCard || projectCard->project().id != project.id || projectCard->project().name != project.name) {
    return false;
  }
  projectCard->setContent(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id));
  return true;
}

std::optional<IpProject> IpProjectPane::listedProject(qint64 projectId) const {
  for (const IpProject& p : controller_->projects()) {
    if (p.id == projectId) return p;
  }
  return std::nullopt;
}

void IpProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("ipCreateProjectBody"), QStringLiteral("ipProjectName"),
                QStringLiteral("ipCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("请输入项目名称"), QString()}),
      .logPrefix = QStringLiteral("ip create project: ")};
  QPointer<IpProjectPane> self(this);
  bindProjectCreation<IpProject>(setup, controller_, [self, importPaths](const IpProject& project) {
    if (self) self->openProject(project, importPaths);
  });
  showProjectCreateDialog(this, std::move(setup));
}

void IpProjectPane::openProject(const IpProject& project, const QStringList& importPaths) {
  openIpProjectDetailPage(this, project, services_, importPaths);
}

QFuture<void> IpProjectPane::onDrop(const QStringList& paths) {
  return proposeFromDrop(paths, [](const QList<DroppedItem>& items) { return parseInpaintListDrop(items); },
                         {QStringLiteral("未识别到支持的图片"), QString()});
}

}  // namespace zv

#include "moc_ip_project_pane.cpp"
