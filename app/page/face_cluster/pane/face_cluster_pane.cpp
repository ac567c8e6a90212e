/*
 * Fills the generic project pane with face-clustering content. A list controller supplies
 * projects, faces, avatars and photos, from which the pane builds one card per index, and card
 * actions lead back to the pane or the controller. Drops and the create card both aim at the
 * create dialog, whose result opens the project's page with the photos to import.
 */
#include "page/face_cluster/pane/face_cluster_pane.h"

#include "controller/face_cluster/fc_project_controller.h"
#include "page/component/feedback/view_util.h"
#include "page/face_cluster/fc_project_detail_page.h"
#include "page/face_cluster/pane/create_project_dialog.h"
#include "page/face_cluster/pane/fc_project_card.h"

#include <QPointer>
#include <QPushButton>

namespace zv::fc {

namespace {

// The nominal card: 200 wide, 260 high with its 62/260 text footer.
constexpr QSize kFcCardSize(200, 260);

}  // namespace

FaceClusterPane::FaceClusterPane(FcScreenServices services, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("fc"), QStringLiteral("人脸分片"),
                   QStringLiteral("通过AI对照片中的人脸进行归类，按人物拆分文件夹"), kFcCardSize},
                  parent),
      services_(std::move(services)) {
  // Built from services_, which the initialiser list has already filled. This comes before the use
  // of controller_ below.
  showList(new FcProjectController(services_.listServices(), this));
  setObjectName(QStringLiteral("faceClusterPane"));
  setHelpButton(QStringLiteral("0003"));

  controller_->onInit();
  rebuild();
}

// The controller is a child of the pane, and children are deleted after this body has run, so the
// pointer is still valid here.
FaceClusterPane::~FaceClusterPane() { controller_->release(); }

QWidget* FaceClusterPane::makeCreateCard(QWidget* parent) {
  return new FcCreateProjectCard(kFcCardSize, [this] { openCreateDialog({}, {}); }, parent);
}

QWidget* FaceClusterPane::makeProjectCard(int index, QWidget* parent) {
  // The index must lie within the current list. A copy is taken because the card's actions may run
  // after the list has changed.
  const Project project = controller_->projects()[index];
  FcProjectCardCover cover;
  // The test is for an entry, not for content: a clustered project whose face list is empty counts
  // as loaded, while one without an entry is still pending.
  cover.loaded = project.isClustered ? controller_->projectFaces().contains(project.id)
                                     : controller_->projectImages().contains(project.id);
  cover.faceCount = int(controller_->projectFaces().value(project.id).size());
  cover.avatarPaths = controller_->projectAvatars().value(project.id);
  for (const ImageModel& image : controller_->projectImages().value(project.id)) cover.photoPaths << image.path;
  ProjectCardActions actions = guardedCardActions(
      this, [this, project] { openProject(project); },
      [this, project] { showRenameProjectDialog(this, controller_, project); },
      [this, id = project.id] { controller_->deleteProject(id); });
  return new FcProjectCard(kFcCardSize, project, cover, std::move(actions), parent);
}

void FaceClusterPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  QPointer<FaceClusterPane> self(this);
  showCreateProjectDialog(
      this, controller_,
      [self, importPaths](const Project& project) {
        // The pane may be gone by the time the dialog reports its project; then nothing is opened.
        if (self) self->openProject(project, importPaths);
      },
      initialName);
}

void FaceClusterPane::openProject(const Project& project, const QStringList& importPaths) {
  openFcProjectDetailPage(this, project, services_, importPaths);
}

QFuture<void> FaceClusterPane::onFaceClusterListDrop(const QStringList& paths) {
  const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")};
  return proposeFromDrop(
      paths, [extensions](const QList<DroppedItem>& items) { return parseNamedImagePathsDrop(items, extensions); },
      {QStringLiteral("提示"), QStringLiteral("未识别到支持的图片")});
}

}  // namespace zv::fc

#include "moc_face_cluster_pane.cpp"
