/*
 * Fills the shared project pane with roster projects: it supplies the cards, the create dialog,
 * the reading of dropped photos and the step into a project's page. The pane works on a list
 * controller handed in or, without one, on a single controller shared by the process. Opening a
 * card, and finishing a creation, both end in openProject, which picks between an injected opener
 * and the roster detail page. Callbacks that may outlive the pane or the controller hold them
 * through QPointer.
 */
#include "page/group_photo_roster/pane/gpr_project_pane.h"

#include "page/component/project_pane/project_pane.h"

#include "controller/group_photo_roster/gpr_project_controller.h"
#include "page/app/app_shell.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/group_photo_roster/gpr_project_detail_page.h"
#include "page/group_photo_roster/pane/gpr_project_card.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace zv {

namespace {

constexpr int kGprPaneIndex = 2;

}  // namespace

// The application object owns the controller, and the static QPointer turns null when the
// controller is destroyed, so a later call makes a new one instead of returning a dangling
// pointer.
GprProjectController* gprProjectListController() {
  static QPointer<GprProjectController> controller;
  if (!controller) {
    controller = new GprProjectController(nullptr, QCoreApplication::instance());
    // The hooks go in before onInit(), so loading begun there already has them. Each acquire needs
    // its matching release.
    controller->setLoadingHooks([](const QString& message) { ViewUtilLoading::acquire(message); },
                                [] { ViewUtilLoading::release(); });
    controller->onInit();
  }
  return controller;
}

// rebuild() comes last, once the opener, the list and the header action are set. Virtual calls
// made during the base constructor would not reach this class's makeCreateCard and
// makeProjectCard; from here they do.
GprProjectPane::GprProjectPane(GprProjectController* list, DetailOpener openDetail, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("gpr"), QStringLiteral("合影名单"),
                   QStringLiteral("导入合影与人物照，自动匹配姓名并导出 Excel 名单"), kGprCardSize},
                  parent),
      open_detail_(std::move(openDetail)) {
  showList(list ? list : gprProjectListController());
  setObjectName(QStringLiteral("gprProjectPane"));
  auto* help = new QPushButton(QStringLiteral("？ 使用教程"), this);
  help->setObjectName(QString::fromLatin1(kPaneHelpButtonName));
  help->setToolTip(QStringLiteral("查看教程"));
  help->setFixedHeight(32);
  help->setCursor(Qt::PointingHandCursor);
  help->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.06);border:none;"
                                     "border-radius:4px;padding:0 12px;}QPushButton:hover{background:rgba(255,255,255,0.12);}"));
  connect(help, &QPushButton::clicked, this, [this] { ViewUtil::openHelperDocById(this, QStringLiteral("0007")); });
  setHeaderAction(help);
  rebuild();
}

QWidget* GprProjectPane::makeCreateCard(QWidget* parent) {
  return new GprCreateProjectCard([this] { openCreateDialog({}, {}); }, parent);
}

// The project is copied out of the list, so the callbacks keep meaning this project even after the
// list is reordered or shortened and [index] points at another one.
QWidget* GprProjectPane::makeProjectCard(int index, QWidget* parent) {
  const GprProject project = controller_->projects()[index];
  QPointer<GprProjectController> list(controller_);
  ProjectCardActions actions = guardedCardActions(
      this, [this, project] { openProject(project); },
      [this, project] {
        showProjectRenameDialogIn(this, controller_, project,
                                  {QStringLiteral("gprRenameProjectBody"), QStringLiteral("gprRenameField"),
                                   QStringLiteral("gprRenameOk")},
                                  QStringLiteral("gpr rename project: "));
      },
      [list, id = project.id] {
        if (list) list->deleteProject(id);
      });
  return new GprProjectCard(project, controller_->projectCovers().value(project.id), std::move(actions), parent);
}

void GprProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("gprCreateProjectBody"), QStringLiteral("gprProjectName"),
                QStringLiteral("gprCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("提示"), QStringLiteral("请输入项目名称")}),
      .logPrefix = QStringLiteral("gpr create project: ")};
  QPointer<GprProjectPane> self(this);
  // Binding completes the setup and so must precede the std::move into the dialog below. The
  // dropped paths travel inside the callback and reach openProject only after a project exists; if
  // the pane has gone by then, no page is opened.
  bindProjectCreation<GprProject>(setup, controller_, [self, importPaths](const GprProject& project) {
    if (self) self->openProject(project, importPaths);
  });
  showProjectCreateDialog(this, std::move(setup));
}

void GprProjectPane::openProject(const GprProject& project, const QStringList& importPaths) {
  if (open_detail_) {
    open_detail_(this, project, importPaths);
    return;
  }
  openGprProjectDetailPage(this, project, importPaths);
}

// The extensions are captured by copy, so the parser stays valid if it runs after this function
// has returned its future.
QFuture<void> GprProjectPane::onGprListDrop(const QStringList& paths) {
  const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return proposeFromDrop(
      paths, [extensions](const QList<DroppedItem>& items) { return parseNamedImagePathsDrop(items, extensions); },
      {QStringLiteral("提示"), QStringLiteral("未识别到支持的图片")});
}

void registerGprProjectPane(std::function<GprProjectController*()> list, GprProjectPane::DetailOpener openDetail) {
  // [list] is called when the factory makes a pane, not at registration. Without it the
  // constructor gets null and falls back to the shared controller, which is thus not created
  // before a pane needs it.
  setPaneFactory(kGprPaneIndex, [list, openDetail]() -> QWidget* {
    return new GprProjectPane(list ? list() : nullptr, openDetail);
  });
}

}  // namespace zv

#include "moc_gpr_project_pane.cpp"
