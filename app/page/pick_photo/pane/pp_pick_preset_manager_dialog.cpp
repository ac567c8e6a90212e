/*
 * Shows the presets beside an editor that changes the selected one in place. presets_ is the list
 * as read, while selected_ is a shared copy that the three tabs edit, so for the selected id the
 * copy is the newer of the two. Edits are written by saveSelected; creating, deleting and changing
 * the default write to the database first and then call reload. The load behind it settles which
 * preset stays selected and rebuilds the editor only when that choice changes.
 */
#include "page/pick_photo/pane/pp_pick_preset_manager_dialog.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/pick_photo/pp_settings_edits.h"
#include "data/database.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/progress/progress_ring.h"
#include "page/pick_photo/pane/pp_basic_settings_form.h"
#include "page/pick_photo/pane/pp_package_settings_section.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"
#include "page/pick_photo/pane/pp_settings_tab_bar.h"
#include "page/pick_photo/pane/pp_slide_up_host.h"
#include "page/pick_photo/pane/pp_watermark_settings_section.h"

namespace zv {

namespace {

// One preset in the list: a click selects it, a right click opens its menu.
class PpPresetListRow : public QWidget {
 public:
  PpPresetListRow(const PpPickPreset& preset, bool selected, std::function<void()> onSelect,
                  std::function<void(QPoint)> onMenu, QWidget* parent)
      : QWidget(parent), on_select_(std::move(onSelect)), on_menu_(std::move(onMenu)) {
    setObjectName(QStringLiteral("ppPresetRow"));
    setProperty("presetId", preset.id);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(selected ? QStringLiteral("#ppPresetRow{background:rgba(0,230,75,0.15);border:1px solid #00E64B;"
                                            "border-radius:6px;}")
                           : QStringLiteral("#ppPresetRow{background:rgba(255,255,255,0.05);border:1px solid "
                                            "transparent;border-radius:6px;}"));
    auto* row = rowLayout(this, {12, 10, 12, 10}, 6);
    QLabel* name = ppSettingsLabel(QString(), this, 13);
    // Only the label is cut, at 140 pixels in its own font; the preset keeps its full name.
    name->setText(name->fontMetrics().elidedText(preset.name, Qt::ElideRight, 140));
    row->addWidget(name, 1);
    if (preset.isDefault == 1) {
      QLabel* mark = ppSettingsLabel(QStringLiteral("默认"), this, 11, 400, QStringLiteral("#00E64B"));
      mark->setObjectName(QStringLiteral("ppPresetDefaultMark"));
      row->addWidget(mark);
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The callback can rebuild the list that holds this row, so nothing here touches the row after
    // the call.
    if (event->button() == Qt::LeftButton) on_select_();
  }
  void contextMenuEvent(QContextMenuEvent* event) override { on_menu_(event->globalPos()); }

 private:
  std::function<void()> on_select_;
  std::function<void(QPoint)> on_menu_;
};

}  // namespace

PpPickPresetManagerBody::PpPickPresetManagerBody(AppDatabase& db, QWidget* parent) : QWidget(parent), db_(db) {
  setObjectName(QStringLiteral("ppPresetManager"));
  setFixedSize(900, 500);
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  column->addWidget(ppSettingsHeader(
      this, QStringLiteral("选片预设"),
      {QStringLiteral("·选片预设用于在创建项目时，快速对项目进行设置"),
       QStringLiteral("·更改已存在预设仅对之后创建的新项目有效，不影响已经创建的项目"),
       QStringLiteral("·可有多套预设，其中恰有一个默认；删除前需先将其他预设设为默认"),
       QStringLiteral("·至少保留一个预设")},
      [this] { popCurrentRoute(this); }));
  states_ = new QStackedWidget(this);
  auto* ringPage = new QWidget(states_);
  auto* ringColumn = new QVBoxLayout(ringPage);
  auto* ring = new ProgressRing(36, 4, ringPage);
  ring->setObjectName(QStringLiteral("ppPresetLoading"));
  ringColumn->addWidget(ring, 0, Qt::AlignCenter);
  // The page order counts: load switches by number, with 0 for the ring and 1 for the list and
  // editor.
  states_->addWidget(ringPage);
  auto* main = new QWidget(states_);
  auto* row = rowLayout(main, {0, 0, 0, 0}, 0);
  auto* left = new QWidget(main);
  left->setFixedWidth(220);
  auto* leftColumn = columnLayout(left, {15, 15, 15, 15}, 12);
  auto* listHost = new QWidget(left);
  list_ = columnLayout(listHost, {0, 0, 0, 0}, 6);
  leftColumn->addWidget(ppSettingsScroll(listHost, left), 1);
  QPushButton* create = ppFilledButton(QStringLiteral("新建预设"), left, 32);
  create->setObjectName(QStringLiteral("ppNewPreset"));
  connect(create, &QPushButton::clicked, this, &PpPickPresetManagerBody::openNewPresetDialog);
  leftColumn->addWidget(create);
  row->addWidget(left);
  auto* divider = new QWidget(main);
  divider->setFixedWidth(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);"));
  row->addWidget(divider);
  editor_host_ = new PpSlideUpHost(main);
  editor_host_->setContentsMargins(15, 15, 15, 15);
  row->addWidget(editor_host_, 1);
  states_->addWidget(main);
  column->addWidget(states_, 1);
  // Comes last because load fills list_, switches states_ and puts the editor into editor_host_,
  // which all have to exist by then.
  reload();
}

// Each call replaces loaded_, so loaded() answers for the newest load and not for an earlier one
// still running.
QFuture<void> PpPickPresetManagerBody::reload() {
  loaded_ = load();
  return loaded_;
}

AsyncTask<void> PpPickPresetManagerBody::load() {
  PpSettingsRepository repo(db_);
  QFuture<QList<PpPickPreset>> listed = repo.listPickPresets();
  const QList<PpPickPreset> presets = co_await listed;
  QList<PpPresetRow> rows;
  for (const PpPickPreset& p : presets) rows << PpPresetRow{p.id, p.isDefault == 1};
  // Only the id is kept for the comparison, since selected_ may be replaced below. An empty value
  // means that nothing was selected yet.
  const std::optional<qint64> before = selected_ ? std::optional<qint64>(selected_->id) : std::nullopt;
  const std::optional<qint64> chosen = ppPresetSelectionAfterReload(rows, before);
  presets_ = presets;
  loading_ = false;
  // A changed choice drops the old record and starts a fresh copy on the first tab. An unchanged
  // one must not replace selected_, because the open tabs point into that record.
  if (chosen != before) {
    selected_.reset();
    for (const PpPickPreset& p : presets_) {
      if (chosen && p.id == *chosen) selected_ = std::make_shared<PpPickPreset>(p);
    }
    tab_ = 0;
    if (before) {
      rebuildEditor();
    } else {
      // The first opening shows the list in this turn and the editor in the next.
      const int asked = ++editor_generation_;
      // The number tells whether the editor was rebuilt in between. If asked is 1 and the user
      // selects a row first, rebuildEditor raises the count to 2 and this call does nothing. With
      // this as context, the timer is dropped if the dialog is destroyed.
      QTimer::singleShot(0, this, [this, asked] {
        if (asked == editor_generation_) rebuildEditor();
      });
    }
  } else if (selected_) {
    // The same preset stays in the editor; only its default mark may have moved.
    for (const PpPickPreset& p : presets_) {
      // Just the flag is copied: the other fields in selected_ may hold edits newer than the rows
      // read. saveSelected hands over the whole record, so the flag in it has to be current too.
      if (p.id == selected_->id) selected_->isDefault = p.isDefault;
    }
  }
  rebuildList();
  // Without a selection the ring page stays, at the smaller height; with one the dialog grows from
  // 500 to 720.
  const bool ready = selected_ != nullptr;
  states_->setCurrentIndex(ready ? 1 : 0);
  setFixedSize(900, ready ? 720 : 500);
}

// With two presets, A the default and B not, A gets only "编辑" while B gets all three texts. A
// single preset that is not the default gets the first two, as the last preset can't be deleted.
QStringList PpPickPresetManagerBody::menuTextsFor(const PpPickPreset& preset) const {
  QStringList texts;
  if (preset.isDefault != 1) texts << QStringLiteral("设为默认");
  texts << QStringLiteral("编辑");
  if (presets_.size() > 1 && preset.isDefault != 1) texts << QStringLiteral("删除");
  return texts;
}

void PpPickPresetManagerBody::rebuildList() {
  ppClearLayout(list_);
  for (const PpPickPreset& p : presets_) {
    // The entry in presets_ can lag behind the editor, so the selected row is drawn from
    // selected_.
    const PpPickPreset shown = selected_ && selected_->id == p.id ? *selected_ : p;
    // The callbacks keep the id and a copy of the preset, because the rows live on after the loop
    // and presets_ may be replaced by a later load.
    list_->addWidget(new PpPresetListRow(
        shown, selected_ && selected_->id == p.id, [this, id = p.id] { select(id); },
        [this, p](QPoint at) { showRowMenu(p, at); }, list_->parentWidget()));
  }
  list_->addStretch(1);
}

void PpPickPresetManagerBody::showRowMenu(const PpPickPreset& preset, const QPoint& globalPos) {
  QList<MenuEntry> entries;
  const qint64 id = preset.id;
  for (const QString& text : menuTextsFor(preset)) {
    if (text == QLatin1String("设为默认")) entries << MenuEntry::item(text, [this, id] { setDefault(id); });
    if (text == QLatin1String("编辑")) entries << MenuEntry::item(text, [this, id] { select(id); });
    if (text == QLatin1String("删除")) entries << MenuEntry::item(text, [this, id] { deletePreset(id); });
  }
  QMenu* menu = buildMenuFlyout(entries, this);
  menu->setObjectName(QStringLiteral("ppPresetMenu"));
  // popup returns at once, so the menu can't be deleted here and has to delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// Choosing the selected preset again changes nothing, so its open tab stays. An id that is not in
// presets_ leaves the selection as it was.
void PpPickPresetManagerBody::select(qint64 id) {
  if (selected_ && selected_->id == id) return;
  // The list keeps what was edited, for when this preset is chosen again.
  for (PpPickPreset& p : presets_) {
    if (selected_ && p.id == selected_->id) p = *selected_;
  }
  for (const PpPickPreset& p : presets_) {
    if (p.id != id) continue;
    // A new record is made instead of overwriting the old one, since the editor being replaced
    // still refers to that.
    selected_ = std::make_shared<PpPickPreset>(p);
    tab_ = 0;
    rebuildEditor();
    rebuildList();
    return;
  }
}

// The index is kept even when there is no editor. Between the first load and its delayed
// rebuildEditor, for example, showTab(2) only sets tab_, and the editor then opens on that tab.
void PpPickPresetManagerBody::showTab(int index) {
  tab_ = index;
  if (tabs_) tabs_->showTab(index);
}

void PpPickPresetManagerBody::rebuildEditor() {
  // Raising the count cancels a delayed first build that is still waiting, so the editor is not
  // built twice.
  ++editor_generation_;
  if (!selected_) {
    editor_host_->setContent(nullptr);
    editor_ = nullptr;
    tabs_ = nullptr;
    return;
  }
  editor_ = new QWidget(editor_host_);
  editor_->setObjectName(QStringLiteral("ppPresetEditor%1").arg(selected_->id));
  auto* column = columnLayout(editor_, {0, 0, 0, 0}, 12);
  // The tabs get a reference or a raw pointer to the record. The builder's own share keeps it
  // alive while the tabs hold the builder, even after selected_ has moved to another preset.
  const std::shared_ptr<PpPickPreset> preset = selected_;
  tabs_ = new PpSettingsTabs(12, [this, preset](int index) -> QWidget* {
    if (index == 0) {
      PpBasicSettingsHooks hooks;
      hooks.onChanged = [this] { saveSelected(); };
      // The form passes the wanted mode instead of storing it. It is set here, saved, and then
      // shown by refreshing the form, which is looked up at that moment because editor_ may have
      // changed since.
      hooks.onPassModeMoved = [this](bool wanted) {
        if (!selected_) return;
        selected_->isPassMode = wanted ? 1 : 0;
        saveSelected();
        if (auto* form = editor_ ? editor_->findChild<PpBasicSettingsForm*>() : nullptr) form->refresh();
      };
      return new PpBasicSettingsForm(*preset, hooks);
    }
    if (index == 1) {
      PpWatermarkTarget target;
      target.rules = preset.get();
      target.presetId = preset->id;
      return new PpWatermarkSettingsSection(target, [this] { saveSelected(); });
    }
    // The owner carries the preset's id, so the section works on this preset's packages and not on
    // a project's.
    PpPackageOwner owner;
    owner.presetId = preset->id;
    return new PpPackageSettingsSection(db_, *preset, owner, [this] { saveSelected(); });
  }, editor_);
  column->addWidget(tabs_, 1);
  // Connected before showTab below, so tab_ follows from the first tab shown. rebuildEditor and
  // currentTab both read it.
  connect(tabs_, &PpSettingsTabs::tabShown, this, [this](int index) { tab_ = index; });
  tabs_->showTab(tab_);
  editor_host_->setContent(editor_);
}

// The edit must already be in *selected_ when this runs, as the record is all that gets written.
void PpPickPresetManagerBody::saveSelected() {
  if (!selected_) return;
  PpSettingsRepository repo(db_);
  repo.updatePickPreset(*selected_);  // not awaited: each write takes the record as it stands
}

AsyncTask<void> PpPickPresetManagerBody::setDefault(qint64 id) {
  PpSettingsRepository repo(db_);
  bool failed = false;
  try {
    // A failure in the repository comes out of co_await as an exception, so the wait has to stand
    // inside the try.
    QFuture<void> set = repo.setDefaultPickPreset(id);
    co_await set;
  } catch (const std::exception&) {
    failed = true;  // "预设不存在": the old default stays, nothing is shown
  }
  if (failed) co_return;
  // If the same preset stays chosen, load leaves the editor open and only moves the default mark.
  QFuture<void> again = reload();
  co_await again;
}

AsyncTask<void> PpPickPresetManagerBody::deletePreset(qint64 id) {
  // Copied before the first wait, because presets_ can be replaced while the question is open.
  QString name;
  for (const PpPickPreset& p : presets_) {
    if (p.id == id) name = p.name;
  }
  bool confirmed = false;
  ConfirmDialogOptions o;
  o.content = QStringLiteral("确定删除「") + name + QStringLiteral("」？其下默认套餐一并删除。");
  // The callback writes to a local of this coroutine, which works because the coroutine waits for
  // the dialog before reading it.
  QFuture<void> asked = showConfirmDialog(this, [&confirmed] { confirmed = true; }, QStringLiteral("删除预设"), o);
  co_await asked;
  if (!confirmed) co_return;
  PpSettingsRepository repo(db_);
  QFuture<bool> deleted = repo.deletePickPreset(id);
  const bool removed = co_await deleted;
  // The repository has the last word, whatever the list showed when the menu was opened.
  if (!removed) {
    ppSettingsInfo(this, QStringLiteral("无法删除（须保留至少一个预设，且不能删除当前默认）"),
                   InfoBarSeverity::warning);
    co_return;
  }
  QFuture<void> again = reload();
  co_await again;
}

// The name is taken by value since the coroutine can still be running after the caller's string is
// gone. The result tells the prompt whether to close.
AsyncTask<bool> PpPickPresetManagerBody::createPreset(QString typedName) {
  const QString name = typedName.trimmed();
  // A name of spaces only is empty after trimming and is refused before the database is touched.
  if (name.isEmpty()) {
    ppSettingsInfo(this, QStringLiteral("请输入名称"), InfoBarSeverity::warning);
    co_return false;
  }
  PpSettingsRepository repo(db_);
  std::optional<PpPickPreset> made;
  try {
    QFuture<PpPickPreset> created = repo.createEmptyPickPreset(name);
    made = co_await created;
  } catch (const std::exception&) {
    made.reset();
  }
  if (!made) {
    ppSettingsInfo(this, QStringLiteral("创建失败"), InfoBarSeverity::error);
    co_return false;
  }
  // Selected before the reload, so load finds the new id as the current one. If it stays chosen,
  // the editor built here is kept and not built a second time.
  selected_ = std::make_shared<PpPickPreset>(*made);
  tab_ = 0;
  rebuildEditor();
  QFuture<void> again = reload();
  co_await again;
  co_return true;
}

void PpPickPresetManagerBody::openNewPresetDialog() {
  // The prompt's callback may be called after this widget is gone; the guarded pointer is then
  // null.
  QPointer<PpPickPresetManagerBody> self(this);
  PpTextPrompt prompt;
  prompt.objectName = QStringLiteral("ppNewPresetPrompt");
  prompt.title = QStringLiteral("新建选片预设");
  prompt.placeholder = QStringLiteral("预设名称");
  prompt.acceptText = QStringLiteral("创建");
  prompt.onAcceptLater = [self](const QString& text, std::function<void()> close) {
    if (!self) return;
    QFuture<bool> created = self->createPreset(text);
    // Runs in the widget's thread and is dropped with the widget. The prompt closes only on true,
    // so a refused name stays there to be corrected.
    created.then(self, [close](bool ok) {
      if (ok) close();
    });
  };
  ppShowTextPrompt(this, std::move(prompt));
}

QFuture<void> showPpPickPresetManager(QWidget* context, AppDatabase* db) {
  // Resolved before the dialog is built, because the body takes a reference and can't hold null.
  AppDatabase* database = db ? db : &AppDatabase::instance();
  auto future = showMyDialog(context, [database](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 900;
    // Matches the 720 that load gives the body once a preset is selected.
    config.maxHeight = 720;
    config.showHeader = false;
    config.backgroundColor = QColor(0x18, 0x18, 0x1A);
    config.border = true;
    return ppSettingsDialogFrame(config, new PpPickPresetManagerBody(*database));
  });
  // Drops the dialog's result; callers only learn that it has closed.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_pp_pick_preset_manager_dialog.cpp"
