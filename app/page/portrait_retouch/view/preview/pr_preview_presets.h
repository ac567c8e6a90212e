// The preview's presets: the list the preset column shows, kept fresh on
// every "pr_preset_saved", and the row actions: apply (the event
// "pr_apply_preset"), the right-click menu, delete after a confirmation and
// rename through the rename dialog.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "data/portrait_retouch/pr_preset.h"
#include "utils/event_bus.h"

namespace zv {

class AppDatabase;
class AppFlyoutController;
class PrPreviewProtocol;

class PrPreviewPresets : public QObject {
  Q_OBJECT
 public:
  // `view` anchors the menu, dialogs and info bars and owns this object;
  // `database` none: the process-wide one.
  PrPreviewPresets(PrPreviewProtocol& protocol, QWidget* view, AppDatabase* database = nullptr);
  ~PrPreviewPresets() override;

  const QList<PrPreset>& presets() const { return presets_; }
  AppFlyoutController* flyout() const { return flyout_; }

  // Reads the list again; a failing read keeps the shown list.
  QFuture<void> loadPresets();
  static void apply(const PrPreset& preset);
  void showContextMenu(const QPoint& globalPos, const PrPreset& preset);
  // Asks "确认删除"; "确定" deletes.
  void confirmDelete(const PrPreset& preset);
  void showRenameDialog(const PrPreset& preset);
  // The rename dialog's callback: false (and the error bar) when another
  // preset has this exact name.
  QFuture<bool> rename(const PrPreset& preset, const QString& name);
  // The delete itself, after the confirmation.
  QFuture<void> deletePreset(const PrPreset& preset);

 signals:
  void changed();

 private:
  friend class PrPreviewPresetsAccess;
  void setPresets(QList<PrPreset> presets);
  void notify(int severity, const QString& content);

  PrPreviewProtocol& protocol_;
  QPointer<QWidget> view_;
  AppDatabase* database_;
  AppFlyoutController* flyout_;
  QList<PrPreset> presets_;
  EventBus::Handle saved_ = 0;
};

}  // namespace zv
