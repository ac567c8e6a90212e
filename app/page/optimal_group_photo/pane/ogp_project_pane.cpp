/*
 * Fills the shared project pane with group-photo projects and connects its cards, dialogs and
 * drops to the project controller. The cards are built from the controller's current lists, and
 * their actions lead back to the controller or into a project's page. Creating a project runs
 * through the dialog to the controller, then to a step that opens the new project with any photos
 * to import. Callbacks that can finish late hold the pane weakly, as it may be gone by then.
 */
#include "page/optimal_group_photo/pane/ogp_project_pane.h"

#include "controller/optimal_group_photo/ogp_project_controller.h"
#include "page/component/feedback/view_util.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/optimal_group_photo/ogp_project_detail_page.h"
#include "page/optimal_group_photo/pane/ogp_project_card.h"
#include "utils/import_path_filter.h"

#include <QPointer>
#include <QPushButton>

namespace zv::ogp {

namespace {

// 200 wide is the nominal width of the cards, so their drawing runs at scale 1.
constexpr QSize kOgpCardSize(200, 195);

}  // namespace

OgpProjectPane::OgpProjectPane(OgpScreenServices services, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("ogp"), QStringLiteral("最佳合照"),
                   QStringLiteral("替换表情不佳的人脸，添加未出席的人物，得到最佳合照"), kOgpCardSize},
                  parent),
      services_(std::move(services)) {
  // The list controller has to be in place before onInit() and rebuild(), because the card
  // builders read from it.
  showList(new OgpProjectController(services_.listServices(), this));
  setObjectName(QStringLiteral("ogpProjectPane"));
  setHelpButton(QStringLiteral("0006"));

  controller_->onInit();
  rebuild();
}

OgpProjectPane::~OgpProjectPane() { controller_->release(); }

QWidget* OgpProjectPane::makeCreateCard(QWidget* parent) {
  return new OgpCreateProjectCard(kOgpCardSize, [this] { openCreateDialog({}, {}); }, parent);
}

QWidget* OgpProjectPane::makeProjectCard(int index, QWidget* parent) {
  // A copy, not a reference into the list: the actions below keep it and may run after the list
  // has changed.
  const OgpProject project = controller_->projects()[index];
  OgpCardCover cover;
  if (project.isClustered) {
    // Whether the key exists tells "loaded, but empty" from "not loaded yet"; value() alone gives
    // an empty list for both. For a clustered project the faces answer this, while the cells come
    // from the avatars.
    cover.loaded = controller_->projectFaces().contains(project.id);
    cover.cells = controller_->projectAvatars().value(project.id);
  } else {
    cover.loaded = controller_->projectImages().contains(project.id);
    for (const OgpImageModel& image : controller_->projectImages().value(project.id)) cover.cells << image.path;
  }
  ProjectCardActions actions = guardedCardActions(
      this, [this, project] { openProject(project); },
      [this, project] {
        showProjectRenameDialogIn(this, controller_, project,
                                  {QStringLiteral("ogpRenameProjectBody"), QStringLiteral("ogpRenameField"),
                                   QStringLiteral("ogpRenameOk")},
                                  QStringLiteral("ogp rename project: "));
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  return new OgpProjectCard(kOgpCardSize, project, cover, std::move(actions), parent);
}

void OgpProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("ogpCreateProjectBody"), QStringLiteral("ogpProjectName"),
                QStringLiteral("ogpCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("提示"), QStringLiteral("请输入项目名称")}),
      .logPrefix = QStringLiteral("ogp create project: ")};
  // The dialog's callbacks may run after the pane or its controller is destroyed, and these
  // pointers turn null then.
  QPointer<OgpProjectPane> self(this);
  QPointer<OgpProjectController> list(controller_);
  setup.list = controller_;
  setup.listLoading = [list] { return list && list->isLoading(); };
  setup.optionLabel = QStringLiteral("自动检测闭眼");
  // Shared by the dialog and the create callback, and read only when a project is created, so the
  // last choice in the dialog counts. It starts switched on.
  setup.option = std::make_shared<bool>(true);
  setup.create = [list, self, importPaths, detect = setup.option](const QString& name) {
    return list->createProject(name, *detect).then([self, importPaths](const std::optional<OgpProject>& made) {
      // The future yields the step that opens the project instead of running it here. The step
      // stays empty when no project was made, and it checks the pane again because time may pass
      // before it runs.
      std::function<void()> open;
      if (made) open = [self, importPaths, project = *made] {
          if (self) self->openProject(project, importPaths);
        };
      return open;
    });
  };
  showProjectCreateDialog(this, std::move(setup));
}

void OgpProjectPane::openProject(const OgpProject& project, const QStringList& importPaths) {
  openOgpProjectDetailPage(this, project, services_, importPaths);
}

QFuture<void> OgpProjectPane::onOgpListDrop(const QStringList& paths) {
  // Captured by value below, so the parser does not depend on this local still being alive.
  const QStringList extensions = kDropExtOgp();
  return proposeFromDrop(
      paths, [extensions](const QList<DroppedItem>& items) { return parseNamedImagePathsDrop(items, extensions); },
      {QStringLiteral("提示"), QStringLiteral("未识别到支持的图片")});
}

}  // namespace zv::ogp

#include "moc_ogp_project_pane.cpp"
