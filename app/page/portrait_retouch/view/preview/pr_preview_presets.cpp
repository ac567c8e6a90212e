/*
 * Loads, renames and deletes presets in coroutines and offers these actions through a menu and
 * dialogs. The coroutines hold a QPointer to the object and test it after waiting, since the
 * object can be destroyed while they are suspended. A successful load ends in setPresets and the
 * changed signal; a rename or delete writes to the database, reloads, reports and then announces
 * the change on the event bus. The object listens to that same event, so its own announcements
 * start one more load.
 */
#include "page/portrait_retouch/view/preview/pr_preview_presets.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "data/database.h"
#include "data/portrait_retouch/pr_preset_repository.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/portrait_retouch/view/preview/dialogs/pr_rename_preset_dialog.h"
#include "service/model/async_task.h"
#include "service/portrait_retouch/pr_preview_protocol.h"

namespace zv {

// The coroutines' way to the object's private steps.
class PrPreviewPresetsAccess {
 public:
  static void setPresets(PrPreviewPresets& p, QList<PrPreset> presets) { p.setPresets(std::move(presets)); }
  static void notify(PrPreviewPresets& p, InfoBarSeverity s, const QString& c) { p.notify(int(s), c); }
  static PrPreviewProtocol& protocol(PrPreviewPresets& p) { return p.protocol_; }
};

namespace {

using Access = PrPreviewPresetsAccess;

// A null pointer selects the shared instance, a given one is used as it is and has to outlive the
// coroutines that received it.
AppDatabase& databaseOf(AppDatabase* database) { return database ? *database : AppDatabase::instance(); }

void emitSaved() { bus().emitEvent(QString::fromLatin1(events::kPrPresetSaved)); }

AsyncTask<void> runLoad(QPointer<PrPreviewPresets> self, AppDatabase* database) {
  PrPresetRepository repo(databaseOf(database));
  QList<PrPreset> all;
  try {
    all = co_await repo.getAllPresets();
  } catch (...) {
    // Leaves before setPresets, so neither the list nor the changed signal is touched. The failure
    // goes no further than here, and whoever awaits the load continues normally.
    co_return;
  }
  if (self) Access::setPresets(*self, std::move(all));
}

// The preset is taken by value, because the reload may destroy the row it came from. If the delete
// throws, none of the later steps run: no cleared id, no message, no event.
AsyncTask<void> runDelete(QPointer<PrPreviewPresets> self, AppDatabase* database, PrPreset preset) {
  PrPresetRepository repo(databaseOf(database));
  co_await repo.deletePreset(preset.id);
  if (!self) co_return;
  // Cleared before the reload, so a view redrawn by changed no longer finds the deleted id as the
  // applied one.
  Access::protocol(*self).clearAppliedPresetId(preset.id);
  // Awaited, so the new list is in place when the returned future finishes.
  co_await self->loadPresets();
  if (!self) co_return;
  Access::notify(*self, InfoBarSeverity::success, QStringLiteral("预设已删除"));
  emitSaved();
}

AsyncTask<bool> runRename(QPointer<PrPreviewPresets> self, AppDatabase* database, PrPreset preset, QString name) {
  PrPresetRepository repo(databaseOf(database));
  const QList<PrPreset> all = co_await repo.getAllPresets();
  for (const PrPreset& other : all) {
    // Names are compared exactly, including spaces and case: "日系 " passes beside "日系". Skipping
    // the preset's own id lets it keep its name.
    if (other.id != preset.id && other.name == name) {
      if (self) {
        Access::notify(*self, InfoBarSeverity::error, QStringLiteral("已存在同名预设「") + name + QStringLiteral("」"));
      }
      co_return false;
    }
  }
  co_await repo.updatePresetName(preset.id, name);
  if (self) {
    co_await self->loadPresets();
    // Tested again because the reload suspends, and the object may go in the meantime.
    if (self) {
      Access::notify(*self, InfoBarSeverity::success, QStringLiteral("预设已重命名"));
      emitSaved();
    }
  }
  // Once the name is written the answer is true, even if the object has gone and nothing was
  // shown.
  co_return true;
}

// Draws the menu's pencil or, for false, its bin.
QIcon glyphIcon(bool pencil) {
  QPixmap pm(32, 32);
  // With ratio 2 the 32 pixel pixmap is drawn on as a 16 x 16 area, which is what the coordinates
  // below refer to.
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (pencil) {
    // The pencil is drawn upright around the centre; turned by 45 degrees, its tip at (0, 6.5)
    // lands near (3.4, 12.6), at the lower left.
    p.translate(8, 8);
    p.rotate(45);
    p.drawRect(QRectF(-1.8, -6.5, 3.6, 10));
    p.drawLine(QPointF(-1.8, 3.5), QPointF(0, 6.5));
    p.drawLine(QPointF(1.8, 3.5), QPointF(0, 6.5));
  } else {
    p.drawLine(QPointF(3, 4), QPointF(13, 4));
    p.drawLine(QPointF(6.5, 4), QPointF(6.5, 2.5));
    p.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
    p.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4));
    p.drawRoundedRect(QRectF(4.5, 4, 7, 9.5), 1, 1);
    p.drawLine(QPointF(7, 6.5), QPointF(7, 11));
    p.drawLine(QPointF(9, 6.5), QPointF(9, 11));
  }
  p.end();
  return QIcon(pm);
}

}  // namespace

PrPreviewPresets::PrPreviewPresets(PrPreviewProtocol& protocol, QWidget* view, AppDatabase* database)
    : QObject(view), protocol_(protocol), view_(view), database_(database), flyout_(new AppFlyoutController(this)) {
  QPointer<PrPreviewPresets> self(this);
  // The handle is kept so the destructor can take this handler off the bus, which lives longer
  // than the object.
  saved_ = bus().on(QString::fromLatin1(events::kPrPresetSaved), [self](const std::any&) {
    if (self) self->loadPresets();
  });
}

PrPreviewPresets::~PrPreviewPresets() { bus().off(QString::fromLatin1(events::kPrPresetSaved), saved_); }

// Overlapping loads are not merged; the one that finishes last sets the list.
QFuture<void> PrPreviewPresets::loadPresets() { return runLoad(QPointer<PrPreviewPresets>(this), database_); }

void PrPreviewPresets::setPresets(QList<PrPreset> presets) {
  presets_ = std::move(presets);
  // Emitted even when the new list equals the old one; telling them apart is left to the receiver.
  emit changed();
}

void PrPreviewPresets::notify(int severity, const QString& content) {
  if (!view_) return;
  InfoBarOptions bar;
  bar.content = content;
  bar.severity = InfoBarSeverity(severity);
  bar.context = QPointer<QWidget>(view_.data());
  ViewUtil::showInfoBar(bar);
}

// Needs no object: the state and id go out on the bus, and nothing is marked as applied here.
void PrPreviewPresets::apply(const PrPreset& preset) {
  PrApplyPresetEvent event;
  event.state = preset.state;
  event.presetId = preset.id;
  bus().emitEvent(QString::fromLatin1(events::kPrApplyPreset), prEventPayload(event));
}

void PrPreviewPresets::showContextMenu(const QPoint& globalPos, const PrPreset& preset) {
  if (!view_) return;
  QPointer<PrPreviewPresets> self(this);
  // The entries run after this call has returned, so they capture the preset by value and the
  // object through a QPointer.
  MenuEntry rename = MenuEntry::item(QStringLiteral("重命名"), [self, preset] {
    if (!self) return;
    // The menu is closed before the dialog opens over the same view.
    self->flyout_->dismissIfOpen();
    self->showRenameDialog(preset);
  });
  rename.leading = glyphIcon(true);
  MenuEntry remove = MenuEntry::item(QStringLiteral("删除"), [self, preset] {
    if (!self) return;
    self->flyout_->dismissIfOpen();
    self->confirmDelete(preset);
  });
  remove.leading = glyphIcon(false);
  QMenu* menu = buildMenuFlyout({rename, remove}, view_);
  menu->setObjectName(QStringLiteral("prPresetMenu"));
  flyout_->showFlyout(menu, globalPos);
}

void PrPreviewPresets::confirmDelete(const PrPreset& preset) {
  if (!view_) return;
  QPointer<PrPreviewPresets> self(this);
  ConfirmDialogOptions options;
  options.content = QStringLiteral("确定要删除预设「") + preset.name + QStringLiteral("」吗？");
  showConfirmDialog(
      view_,
      [self, preset] {
        if (self) self->deletePreset(preset);
      },
      QStringLiteral("确认删除"), options);
}

QFuture<void> PrPreviewPresets::deletePreset(const PrPreset& preset) {
  return runDelete(QPointer<PrPreviewPresets>(this), database_, preset);
}

void PrPreviewPresets::showRenameDialog(const PrPreset& preset) {
  if (!view_) return;
  QPointer<PrPreviewPresets> self(this);
  AppDatabase* database = database_;
  // The database pointer is captured on its own, so a rename confirmed after the object has gone
  // can still be written.
  showPrRenamePresetDialog(view_, preset.name, [self, database, preset](const QString& name) -> QFuture<bool> {
    return runRename(self, database, preset, name);
  });
}

QFuture<bool> PrPreviewPresets::rename(const PrPreset& preset, const QString& name) {
  return runRename(QPointer<PrPreviewPresets>(this), database_, preset, name);
}

}  // namespace zv

#include "moc_pr_preview_presets.cpp"
