/*
 * Loads one project's settings into a single shared object, lets three tabs edit it and writes it
 * back after each change. The constructor shows a ring and starts load(), which fetches or creates
 * the settings and then calls build() to replace the ring with the tabs. The tabs report back
 * through callbacks that end in save(), reorderOpenPage() or askPassMode(). Until load() has
 * succeeded there are no settings and no tabs, so the entry points that need them test for null
 * first.
 */
#include "page/pick_photo/pane/pp_setting_dialog.h"

#include <QPointer>
#include <QScrollArea>

#include <QVBoxLayout>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "controller/pick_photo/pp_project_settings_save.h"
#include "data/database.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "page/component/common/box_layouts.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/progress_ring.h"
#include "page/pick_photo/pane/pp_basic_settings_form.h"
#include "page/pick_photo/pane/pp_package_settings_section.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_tab_bar.h"
#include "page/pick_photo/pane/pp_watermark_settings_section.h"

namespace zv {

// The column and the ring are made before load() starts, because build() deletes the one and fills
// the other.
PpSettingDialogBody::PpSettingDialogBody(AppDatabase& db, qint64 projectId, std::function<void()> onSaved,
                                         QWidget* parent)
    : QWidget(parent), db_(db), project_id_(projectId), on_saved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("ppSettingDialog"));
  setFixedSize(620, 300);
  column_ = columnLayout(this, {0, 0, 0, 0}, 0);
  column_->addWidget(ppSettingsHeader(this, QStringLiteral("设置"),
                                      {QStringLiteral("·仅作用于当前选片项目"),
                                       QStringLiteral("·修改保存后立即影响本机与远程选片（若已开启）"),
                                       QStringLiteral("·切换「汰片模式」会清空当前选片记录，需重新选片")},
                                      [this] { popCurrentRoute(this); }));
  ring_ = new ProgressRing(36, 4, this);
  ring_->setObjectName(QStringLiteral("ppSettingLoading"));
  column_->addWidget(ring_, 1, Qt::AlignCenter);
  loaded_ = load();
}

// Each future is held in a local before it is awaited. When neither stored settings nor a default
// preset can be had, the coroutine ends before settings_ is set, so isLoaded() stays false.
AsyncTask<void> PpSettingDialogBody::load() {
  PpSettingsRepository repo(db_);
  QFuture<std::optional<PpProjectSettings>> read = repo.getProjectSettings(project_id_);
  std::optional<PpProjectSettings> settings = co_await read;
  if (!settings) {
    QFuture<PpProjectSettings> made = repo.createProjectSettingsFromDefaultPickPreset(project_id_);
    settings = co_await made;  // "无选片预设": the ring stays
  }
  PpProjectRepository projects(db_);
  QFuture<std::optional<PpProject>> project = projects.getProject(project_id_);
  const std::optional<PpProject> row = co_await project;
  // Set before build(), which dereferences it as soon as the first tab is made.
  settings_ = std::make_shared<PpProjectSettings>(*settings);
  build(row ? std::optional<QString>(row->name) : std::nullopt);
}

void PpSettingDialogBody::build(const std::optional<QString>& projectName) {
  delete ring_;
  ring_ = nullptr;
  setFixedSize(620, 700);
  auto* inner = columnLayout(nullptr, {20, 20, 20, 20}, 16);
  const std::optional<QString> name = projectName;
  // Called with a tab's index to make its content. The three section pointers are filled in here,
  // so their accessors return null until the tab concerned has been made.
  tabs_ = new PpSettingsTabs(16, [this, name](int index) -> QWidget* {
    if (index == 0) {
      PpBasicSettingsHooks hooks;
      hooks.onChanged = [this] { save(); };
      hooks.onOrderingChanged = [this] { reorderOpenPage(); };
      hooks.onPassModeMoved = [this](bool wanted) { askPassMode(wanted); };
      return basic_ = new PpBasicSettingsForm(*settings_, hooks);
    }
    if (index == 1) {
      if (!name) return nullptr;  // the project's row is gone: no folder to name
      PpWatermarkTarget target;
      target.rules = settings_.get();
      target.projectId = project_id_;
      target.projectName = *name;
      const qint64 id = project_id_;
      // Captures the project id by value and looks the controller up when the picture changes,
      // since a pick page may have opened or closed meanwhile.
      return watermark_ = new PpWatermarkSettingsSection(target, [this] { save(); }, [id] {
        if (PickPhotoController* c = pickPhotoControllers().findFor(id)) c->bumpWatermarkImageEpoch();
      });
    }
    PpPackageOwner owner;
    owner.projectId = project_id_;
    return packages_ = new PpPackageSettingsSection(db_, *settings_, owner, [this] { save(); });
  }, this);
  inner->addWidget(tabs_, 1);
  column_->addLayout(inner, 1);
  tabs_->showTab(0);
}

void PpSettingDialogBody::showTab(int index) {
  if (tabs_) tabs_->showTab(index);
}

PpSettingsTabBar* PpSettingDialogBody::tabBar() const { return tabs_ ? tabs_->bar() : nullptr; }

// Safe to call before loading has ended: it then does nothing and last_save_ keeps its former
// value.
void PpSettingDialogBody::save() {
  if (!settings_) return;
  const std::function<void()> saved = on_saved_;
  QFuture<void> written = ppSaveProjectSettings(db_, *settings_);
  // With this widget as context the continuation runs on its thread and is dropped if the dialog
  // is destroyed first. last_save_ is the continued future, so waiting for it also covers the
  // callback.
  last_save_ = written.then(this, [saved] {
    if (saved) saved();
  });
}

void PpSettingDialogBody::reorderOpenPage() {
  PickPhotoController* c = pickPhotoControllers().findFor(project_id_);
  if (!c || !c->mutableSettings()) return;
  // The cast assigns just the PpPickRules part; whatever else the page's own settings hold is left
  // alone.
  static_cast<PpPickRules&>(*c->mutableSettings()) = *settings_;
  c->applyPhotoListOrdering();
}

// The wish is passed along, not stored, so a cancel leaves the settings as they were. The guarded
// pointer covers a dialog that closes while the question is open.
void PpSettingDialogBody::askPassMode(bool wanted) {
  QPointer<PpSettingDialogBody> self(this);
  ConfirmDialogOptions o;
  o.content = QStringLiteral("切换后选片记录将被清除，需重新选片");
  showConfirmDialog(
      this,
      [self, wanted] {
        if (self) self->switchPassMode(wanted);
      },
      QStringLiteral("确定切换选片模式吗？"), o);
}

AsyncTask<void> PpSettingDialogBody::switchPassMode(bool on) {
  if (!settings_) co_return;
  // Taken before the wait, because the message is shown after this dialog's route has been popped.
  QPointer<QWidget> context(window());
  const std::shared_ptr<PpProjectSettings> keep = settings_;
  QFuture<void> switched = ppSwitchProjectPassMode(db_, *keep, on);
  // Published before the wait, so lastSave() already stands for the switch while it runs.
  last_save_ = switched;
  basic_->refresh();
  co_await switched;
  popCurrentRoute(this);
  ppSettingsInfo(context, QStringLiteral("已切换"), InfoBarSeverity::success);
}

// A null database means the process-wide one. The returned future finishes when the dialog closes,
// and the route's result is discarded.
QFuture<void> showPpSettingDialog(QWidget* context, qint64 projectId, AppDatabase* db, std::function<void()> onSaved) {
  AppDatabase* database = db ? db : &AppDatabase::instance();
  auto future = showMyDialog(context, [database, projectId, onSaved](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 620;
    config.maxHeight = 700;
    config.showHeader = false;
    config.backgroundColor = QColor(0x18, 0x18, 0x1A);
    config.border = true;
    return ppSettingsDialogFrame(config, new PpSettingDialogBody(*database, projectId, onSaved));
  });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_pp_setting_dialog.cpp"
