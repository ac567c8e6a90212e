#include "page/pick_photo/pane/pp_project_pane.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "page/pick_photo/pane/pp_remote_pick_button.h"
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

#include "controller/pick_photo/pp_pick_project_hand_over.h"
#include "controller/pick_photo/pp_project_controller.h"
#include "data/database.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "page/app/app_shell.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/pick_photo/pane/pp_pane_settings_buttons.h"
#include "page/pick_photo/pane/pp_project_card.h"
#include "page/pick_photo/pane/pp_setting_dialog.h"
#include "page/pick_photo/pick_photo_page.h"
#include "utils/data_errors.h"
#include "utils/project_list_pane_drop.h"

namespace zv {

namespace {

constexpr int kPpPaneIndex = 0;
constexpr int kPpFieldHeight = 40;

QPointer<PpProjectController>& ppListSlot() {
  static QPointer<PpProjectController> controller;
  return controller;
}

struct PpPresetChoices {
  QList<PpPickPreset> pickPresets;
  std::optional<qint64> defaultPickId;
  QList<PrPreset> retouchPresets;
};

// What the dialog's extra fields hold while it is open.
struct PpCreateState {
  std::optional<QString> folder;
  std::optional<qint64> pickPresetId;
  std::optional<qint64> retouchPresetId;
  bool hasPickPresets = false;
  QLabel* folderLabel = nullptr;
  QList<QWidget*> controls;
};

QComboBox* ppDialogCombo(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setFixedHeight(kPpFieldHeight);
  box->setStyleSheet(QStringLiteral(
      "QComboBox{color:white;background:rgba(255,255,255,13);border:1px solid rgba(255,255,255,46);"
      "border-radius:6px;padding-left:8px;}"));
  return box;
}

QLabel* ppFieldTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:white;"));
  return label;
}

void ppShowFolder(PpCreateState& s) {
  if (!s.folderLabel) return;
  const bool none = !s.folder || s.folder->isEmpty();
  const QString text = none ? QStringLiteral("请选择文件夹") : QDir::toNativeSeparators(*s.folder);
  s.folderLabel->setText(
      s.folderLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(60, s.folderLabel->width() - 16)));
  s.folderLabel->setToolTip(none ? QString() : text);
  s.folderLabel->setStyleSheet(none ? QStringLiteral("color:rgba(255,255,255,0.4);background:rgba(255,255,255,13);"
                                                     "border-radius:6px;padding-left:8px;")
                                    : QStringLiteral("color:white;background:rgba(255,255,255,13);"
                                                     "border-radius:6px;padding-left:8px;"));
}

QWidget* ppCreateFields(QWidget* parent, QLineEdit* name, const std::shared_ptr<PpCreateState>& state,
                        const PpPresetChoices& choices) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("ppCreateFields"));
  auto* column = columnLayout(box, {0, 0, 0, 0}, 8);
  column->addWidget(ppFieldTitle(QStringLiteral("照片文件夹"), box));
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  state->folderLabel = new QLabel(box);
  state->folderLabel->setObjectName(QStringLiteral("ppCreateFolder"));
  state->folderLabel->setFixedHeight(kPpFieldHeight);
  state->folderLabel->setMinimumWidth(120);
  folderRow->addWidget(state->folderLabel, 1);
  QPushButton* choose = makeStandardButton(QStringLiteral("选择"), box);
  choose->setObjectName(QStringLiteral("ppCreateChooseFolder"));
  choose->setFixedHeight(kPpFieldHeight);
  folderRow->addWidget(choose);
  column->addLayout(folderRow);
  state->controls << choose;
  QPointer<QLineEdit> nameBox(name);
  QObject::connect(choose, &QPushButton::clicked, box, [box, state, nameBox] {
    const QString chosen = pickFolder(box, PickerPurpose::photos, QStringLiteral("选择照片文件夹"));
    if (chosen.isEmpty()) return;
    state->folder = chosen;
    ppShowFolder(*state);
    if (nameBox && nameBox->text().trimmed().isEmpty()) {
      nameBox->setText(QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(chosen))).fileName());
    }
  });
  ppShowFolder(*state);

  if (!choices.pickPresets.isEmpty()) {
    column->addSpacing(7);
    column->addWidget(ppFieldTitle(QStringLiteral("选片预设"), box));
    QComboBox* pick = ppDialogCombo(box);
    pick->setObjectName(QStringLiteral("ppCreatePickPreset"));
    int shown = 0;
    for (int i = 0; i < choices.pickPresets.size(); ++i) {
      pick->addItem(choices.pickPresets[i].name, choices.pickPresets[i].id);
      if (state->pickPresetId && choices.pickPresets[i].id == *state->pickPresetId) shown = i;
    }
    pick->setCurrentIndex(shown);
    QObject::connect(pick, &QComboBox::activated, box, [pick, state](int index) {
      if (index >= 0) state->pickPresetId = pick->itemData(index).toLongLong();
    });
    column->addWidget(pick);
    state->controls << pick;
  }
  if (!choices.retouchPresets.isEmpty()) {
    column->addSpacing(7);
    column->addWidget(ppFieldTitle(QStringLiteral("人像初修预设（可选）"), box));
    QComboBox* retouch = ppDialogCombo(box);
    retouch->setObjectName(QStringLiteral("ppCreateRetouchPreset"));
    retouch->addItem(QStringLiteral("不使用预设"));
    for (const PrPreset& p : choices.retouchPresets) retouch->addItem(p.name, p.id);
    QObject::connect(retouch, &QComboBox::activated, box, [retouch, state](int index) {
      const QVariant id = retouch->itemData(index);
      state->retouchPresetId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    column->addWidget(retouch);
    state->controls << retouch;
  }
  return box;
}

AsyncTask<PpPresetChoices> ppReadPresetChoices(AppDatabase* db) {
  PpPresetChoices choices;
  PrPresetRepository retouch(*db);
  QFuture<QList<PrPreset>> retouchRead = retouch.getAllPresets();
  choices.retouchPresets = co_await retouchRead;
  PpSettingsRepository settings(*db);
  QFuture<QList<PpPickPreset>> pickRead = settings.listPickPresets();
  choices.pickPresets = co_await pickRead;
  bool defaultFailed = false;
  try {
    QFuture<qint64> id = settings.getDefaultPickPresetId();
    choices.defaultPickId = co_await id;
  } catch (...) {
    defaultFailed = true;
  }
  if (defaultFailed && !choices.pickPresets.isEmpty()) choices.defaultPickId = choices.pickPresets.first().id;
  co_return choices;
}

}  // namespace

PpProjectController* ppProjectListController() {
  QPointer<PpProjectController>& controller = ppListSlot();
  if (!controller) {
    controller = new PpProjectController(nullptr, QCoreApplication::instance());
    QObject::connect(controller, &PpProjectController::loadingMessage,
                     [](const QString& message) { ViewUtilLoading::acquire(message); });
    QObject::connect(controller, &PpProjectController::loadingEnded, [] { ViewUtilLoading::release(); });
    controller->onInit();
  }
  return controller;
}

PpProjectController* ppProjectListControllerIfMade() { return ppListSlot(); }

PpProjectPane::PpProjectPane(PpProjectController* list, PickOpener openPick, QWidget* parent)
    : ProjectPaneOf({QStringLiteral("pp"), QStringLiteral("选片交付"),
                   QStringLiteral("对照片进行勾选或星标评级，支持导出已选照片及同名Raw文件"), kPpCardSize},
                  parent),
      open_pick_(std::move(openPick)) {
  showList(list ? list : ppProjectListController());
  setObjectName(QStringLiteral("ppProjectPane"));
  setHelpButton(QStringLiteral("0005"));
  setHeaderAction(new PpRemotePickButton(this));
  setHeaderAction(ppPresetManagerButton(this, &controller_->database()));
  setHeaderAction(ppTemplateManagerButton(this, &controller_->database()));
  rebuild();
}

QWidget* PpProjectPane::makeCreateCard(QWidget* parent) {
  return new PpCreateProjectCard([this] { openCreateDialog({}, {}); }, parent);
}

QWidget* PpProjectPane::makeProjectCard(int index, QWidget* parent) {
  const PpProject project = controller_->projects()[index];
  QPointer<PpProjectController> list(controller_);
  PpProjectCardActions actions;
  actions.card = guardedCardActions(
      this, [this, project] { openProject(project); },
      [this, project] {
        showProjectRenameDialogIn(this, controller_, project,
                                  {QStringLiteral("ppRenameProjectBody"), QStringLiteral("ppRenameField"),
                                   QStringLiteral("ppRenameOk")},
                                  QStringLiteral("pp rename project: "));
      },
      [list, id = project.id] {
        if (list) list->deleteProject(id);
      });
  actions.settings = [this, id = project.id] { showPpSettingDialog(this, id, &controller_->database()); };
  actions.markCompleted = [list, id = project.id] {
    if (list) list->markCompleted(id);
  };
  const auto covers = controller_->covers().constFind(project.id);
  return new PpProjectCard(project,
                           covers == controller_->covers().constEnd() ? std::nullopt
                                                                       : std::optional<QList<PpImage>>(*covers),
                           std::move(actions), parent);
}

void PpProjectPane::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  Q_UNUSED(importPaths);
  openPickCreateDialog(initialName, std::nullopt, std::nullopt);
}

QFuture<void> PpProjectPane::openPickCreateDialog(const QString& initialName,
                                                  const std::optional<QString>& initialFolder,
                                                  const std::optional<QStringList>& pickOnlyPaths) {
  QPointer<PpProjectPane> self(this);
  QFuture<PpPresetChoices> read = ppReadPresetChoices(&controller_->database());
  return read.then(this, [self, initialName, initialFolder, pickOnlyPaths](const PpPresetChoices& choices) {
    if (!self || !self->isVisible()) return;
    auto state = std::make_shared<PpCreateState>();
    state->folder = initialFolder;
    state->pickPresetId = choices.defaultPickId;
    state->hasPickPresets = !choices.pickPresets.isEmpty();
    if (!state->pickPresetId && state->hasPickPresets) state->pickPresetId = std::nullopt;
    std::optional<QSet<QString>> pickOnly;
    if (pickOnlyPaths) pickOnly = QSet<QString>(pickOnlyPaths->cbegin(), pickOnlyPaths->cend());
    QPointer<PpProjectController> list(self->controller_);
    ProjectCreateDialogSetup setup;
    setup.names = {QStringLiteral("ppCreateProjectBody"), QStringLiteral("ppProjectName"),
                   QStringLiteral("ppCreateProjectButton")};
    setup.title = QStringLiteral("创建选片项目");
    setup.maxHeight = 756;
    setup.initialName = initialName;
    setup.logPrefix = QStringLiteral("pp create project: ");
    setup.check = [state](const QString& name) -> std::optional<ProjectBarText> {
      if (name.isEmpty()) return ProjectBarText{QStringLiteral("提示"), QStringLiteral("请输入项目名称")};
      if (!state->folder || state->folder->isEmpty()) {
        return ProjectBarText{QStringLiteral("提示"), QStringLiteral("请选择照片文件夹")};
      }
      if (!QFileInfo(*state->folder).isDir()) return ProjectBarText{QStringLiteral("提示"), QStringLiteral("文件夹不存在")};
      if (!state->hasPickPresets) {
        return ProjectBarText{QStringLiteral("错误"), QStringLiteral("无选片预设，无法创建项目"), InfoBarSeverity::error};
      }
      return std::nullopt;
    };
    setup.extraFields = [state, choices](QWidget* parent, QLineEdit* name) {
      return ppCreateFields(parent, name, state, choices);
    };
    setup.setExtraBusy = [state](bool busy) {
      for (QWidget* w : state->controls) w->setEnabled(!busy);
    };
    setup.list = list.data();
    setup.listLoading = [list] { return list && list->isLoading(); };
    setup.create = [list, state, self, pickOnly](const QString& name) -> QFuture<std::function<void()>> {
      QFuture<std::optional<PpProject>> made =
          list->createProject(name, *state->folder, state->pickPresetId, state->retouchPresetId);
      return made.then([self, pickOnly](const std::optional<PpProject>& project) -> std::function<void()> {
        if (!project) return {};
        return [self, pickOnly, p = *project] {
          if (self) self->openProject(p, pickOnly);
        };
      });
    };
    showProjectCreateDialog(self, std::move(setup));
  });
}

void PpProjectPane::openProject(const PpProject& project, const std::optional<QSet<QString>>& pickOnly) {
  if (open_pick_) {
    open_pick_(this, project, pickOnly);
    return;
  }
  openPickPhotoPage(this, project, pickOnly);
}

QFuture<void> PpProjectPane::onPickPhotoListDrop(const QStringList& paths) {
  QList<DroppedItem> items;
  for (const QString& path : paths) items << DroppedItem{path};
  QPointer<PpProjectPane> self(this);
  return QtConcurrent::run([items] { return parsePickPhotoListDrop(items); })
      .then(this, [self](const std::optional<PickPhotoDropParse>& found) {
        if (!self || !self->isVisible()) return;
        if (!found) {
          showProjectBar(self, {QStringLiteral("提示"), QStringLiteral("未识别到可导入的 JPG/PNG")},
                         InfoBarSeverity::warning);
          return;
        }
        if (found->rejectMessage) {
          showProjectBar(self, {QStringLiteral("提示"), *found->rejectMessage}, InfoBarSeverity::warning);
          return;
        }
        self->openPickCreateDialog(found->proposedName, found->folderPath, found->pickOnlyPaths);
      });
}

void registerPpProjectPane(std::function<PpProjectController*()> list, PpProjectPane::PickOpener openPick) {
  PpPickProjectHandOver::setListFinder([] { return ppProjectListControllerIfMade(); });
  PpPickProjectHandOver::setPageOpener([](const PpProject& project) {
    if (QWidget* window = ViewUtil::appOverlayContext()) openPickPhotoPage(window, project);
  });
  setPaneFactory(kPpPaneIndex, [list, openPick]() -> QWidget* {
    return new PpProjectPane(list ? list() : nullptr, openPick);
  });
}

}  // namespace zv

#include "moc_pp_project_pane.cpp"
