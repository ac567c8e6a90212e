/*
 * Fills a pane with one card per project held by an SpProjectController and turns what the user
 * does on the cards into calls on that controller. The create card opens a dialog whose name and
 * detection settings go to createProject; the project that comes back leaves through openProject,
 * as a click on a project card does. A pane given no controller takes the process-wide one, so
 * panes built one after another share the same list. The callbacks handed to cards and dialog can
 * run after the pane or the list is gone, which is why many of them hold a QPointer or a project
 * id.
 */
#include "page/smart_pick/sp_project_pane.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "controller/smart_pick/sp_project_controller.h"
#include "page/app/app_shell.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/thin_scroll_bar_style.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/smart_pick/sp_project_card.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_settings_form.h"

namespace zv {

namespace {

// The slot under which registerSmartPickProjectPane files its factory with the shell; it has to
// agree with the shell's numbering of the rail's entries.
constexpr int kSpPaneIndex = 5;

// "检测设置" folded open over the form; the form scrolls within 478. The
// form is built in its scroll area, into [form].
QWidget* spCreateSettingsSection(QWidget* parent, SpSmartPickSettingsForm** form) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("spCreateSettingsSection"));
  auto* v = columnLayout(box, {0, 0, 0, 0}, 8);
  auto* header = new QPushButton(QStringLiteral("▾ 检测设置"), box);
  header->setObjectName(QStringLiteral("spCreateSettingsHeader"));
  header->setCursor(Qt::PointingHandCursor);
  header->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;text-align:left;"
                                       "font-size:14px;font-weight:600;}"));
  auto* scroll = new QScrollArea(box);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(478);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setMinimumWidth(420);
  scroll->setMinimumHeight(320);
  // The child selector reaches past the viewport to the widget being scrolled, so the form is
  // transparent as well as the area around it.
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}") +
                        thinScrollBarStyle());
  *form = new SpSmartPickSettingsForm(SpSmartPickSettings{}, scroll->viewport());
  // Room for the scroll bar beside the switches.
  (*form)->setContentsMargins(0, 0, 12, 0);
  // The scroll area owns the form from here on; the pointer handed out through [form] is a
  // borrowed one.
  scroll->setWidget(*form);
  // Folding hides the scroll area and leaves the form alive, so values already chosen survive and
  // are still read on create. The arrow is picked after the toggle, from the new state.
  QObject::connect(header, &QPushButton::clicked, box, [header, scroll] {
    scroll->setVisible(!scroll->isVisible());
    header->setText(scroll->isVisible() ? QStringLiteral("▾ 检测设置") : QStringLiteral("▸ 检测设置"));
  });
  v->addWidget(header);
  v->addWidget(scroll, 1);
  return box;
}

}  // namespace

// The application object owns the controller, and the QPointer turns null when it is deleted with
// that object, so a later call makes a fresh one instead of returning a dangling pointer.
SpProjectController* spProjectListController() {
  static QPointer<SpProjectController> controller;
  if (!controller) {
    controller = new SpProjectController(nullptr, QCoreApplication::instance());
    QObject::connect(controller, &SpProjectController::loadingMessage, controller,
                     [](const QString& message) { ViewUtilLoading::acquire(message); });
    QObject::connect(controller, &SpProjectController::loadingEnded, controller, [] { ViewUtilLoading::release(); });
    // Comes after the connections, so a loading message sent during the first load still reaches
    // ViewUtilLoading, and the release that follows has its acquire.
    controller->onInit();
  }
  return controller;
}

// A null [list] falls back to the process-wide controller. The list is set before the rebuild
// because the cards read it, and the rebuild stands in this constructor, not the base's, because
// overrides of this class cannot be reached while the base is being constructed.
SmartPickProjectPane::SmartPickProjectPane(SpProjectController* list, DetailOpener openDetail, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("sp"), QStringLiteral("AI挑图"),
                   QStringLiteral("AI挑图会标记曝光异常、跑焦、虚焦、闭眼、重复相关的图片，筛选出优质图片。"), kSpCardSize},
                  parent),
      open_detail_(std::move(openDetail)) {
  showList(list ? list : spProjectListController());
  setObjectName(QStringLiteral("smartPickProjectPane"));
  // Photos are dropped on a project's grid, not on the list.
  dropTarget()->setEnabledForDrops(false);
  rebuild();
}

// Drops are switched off in the constructor, so this override has nothing to read and reports
// itself finished at once.
QFuture<void> SmartPickProjectPane::readDrop(const QStringList&) { return QtFuture::makeReadyFuture(); }

QWidget* SmartPickProjectPane::makeCreateCard(QWidget* parent) {
  return new SpCreateProjectCard([this] { openCreateDialog({}, {}); }, parent);
}

QWidget* SmartPickProjectPane::makeProjectCard(int index, QWidget* parent) {
  const SpProject project = controller_->projects()[index];
  QPointer<SpProjectController> list(controller_);
  // The card may outlive this state of the project (it is kept while it
  // shows the same), so the project is opened as the list holds it then.
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, list, id = project.id] {
        if (!list) return;
        // A project that has left the list in the meantime matches no id, and the click then opens
        // nothing.
        for (const SpProject& p : list->projects()) {
          if (p.id == id) return openProject(p);
        }
      },
      [this, project] {
        showProjectRenameDialogIn(this, controller_, project,
                                  {QStringLiteral("spRenameProjectBody"), QStringLiteral("spRenameField"),
                                   QStringLiteral("spRenameOk")},
                                  QStringLiteral("sp rename project: "));
      },
      [list, id = project.id] {
        if (list) list->deleteProject(id);
      });
  return new SpProjectCard(project, controller_->coverPaths().value(project.id), std::move(actions), parent);
}

// Every saved photo of a running pick updates the project in the list; a
// card that would show the same is kept rather than built again.
bool SmartPickProjectPane::updateProjectCard(QWidget* card, int index) {
  // A widget of another kind fails the cast and gives false, like a card whose content differs.
  auto* projectCard = qobject_cast<SpProjectCard*>(card);
  const SpProject& project = controller_->projects()[index];
  return projectCard && projectCard->shows(project, controller_->coverPaths().value(project.id));
}

// The callbacks are made before the form exists, so they share a holder that .extra fills later.
// The inner QPointer reads null once the form is deleted, and creation then uses default settings.
// The import paths are not used here.
void SmartPickProjectPane::openCreateDialog(const QString& initialName, const QStringList&) {
  auto form = std::make_shared<QPointer<SpSmartPickSettingsForm>>();
  QPointer<SpProjectController> list(controller_);
  QPointer<SmartPickProjectPane> self(this);
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("spCreateProjectBody"), QStringLiteral("spProjectName"),
                QStringLiteral("spCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QString(), QStringLiteral("请填写项目名称")}),
      .logPrefix = QStringLiteral("sp create project: "),
      .list = QPointer<QObject>(controller_),
      .listLoading = [list] { return list && list->isLoading(); },
      .create = [list, form, self](const QString& name) -> QFuture<std::function<void()>> {
        const SpSmartPickSettings settings = *form ? (*form)->buildResult() : SpSmartPickSettings{};
        QFuture<std::optional<SpProject>> created = list->createProject(name, settings);
        // Opening is handed back as a function for the dialog to run, not done here. It stays
        // empty when no project was made, and it checks the pane again when run.
        return created.then([self](const std::optional<SpProject>& made) {
          std::function<void()> open;
          if (made) {
            open = [self, project = *made] {
              if (self) self->openProject(project);
            };
          }
          return open;
        });
      },
      .extra = [form](QWidget* parent) -> QWidget* {
        SpSmartPickSettingsForm* settings = nullptr;
        QWidget* section = spCreateSettingsSection(parent, &settings);
        *form = settings;
        return section;
      },
      .validateExtra = [form](QWidget* body) { return !*form || (*form)->validate(body); },
      .maxSize = QSize(480, 640)};
  showProjectCreateDialog(this, std::move(setup));
}

// An opener given at construction replaces the detail page entirely. Otherwise the page's future
// is dropped, as nothing here waits for the page to be left.
void SmartPickProjectPane::openProject(const SpProject& project) {
  if (open_detail_) {
    open_detail_(this, project);
    return;
  }
  openSmartPickProjectDetailPage(this, project);
}

void registerSmartPickProjectPane(std::function<SpProjectController*()> list,
                                  SmartPickProjectPane::DetailOpener openDetail) {
  // [list] is called when a pane is built, not at registration, so registering creates no
  // controller. A null result leads to the process-wide one.
  setPaneFactory(kSpPaneIndex, [list, openDetail]() -> QWidget* {
    return new SmartPickProjectPane(list ? list() : nullptr, openDetail);
  });
}

}  // namespace zv

#include "moc_sp_project_pane.cpp"
