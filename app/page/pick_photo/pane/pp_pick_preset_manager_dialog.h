// "选片预设": the pick presets a new project takes its settings from. The
// list at the left creates presets, makes one the default and deletes
// others (never the default or the last one); the editor at the right
// edits the selected preset in the same three tabs as a project, each
// change stored at once. Projects made earlier keep their own copies.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

#include "data/pick_photo/pp_pick_settings.h"
#include "service/model/async_task.h"

class QStackedWidget;
class QVBoxLayout;

namespace zv {

class AppDatabase;
class PpSettingsTabs;
class PpSlideUpHost;

class PpPickPresetManagerBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  explicit PpPickPresetManagerBody(AppDatabase& db, QWidget* parent = nullptr);

  const QList<PpPickPreset>& presets() const { return presets_; }
  PpPickPreset* selected() const { return selected_.get(); }
  int currentTab() const { return tab_; }
  bool isLoading() const { return loading_; }
  QFuture<void> loaded() const { return loaded_; }
  QWidget* editor() const { return editor_; }
  PpSlideUpHost* editorHost() const { return editor_host_; }
  // The menu a preset's row offers, in order.
  QStringList menuTextsFor(const PpPickPreset& preset) const;

  QFuture<void> reload();
  void select(qint64 id);
  void showTab(int index);
  AsyncTask<void> setDefault(qint64 id);
  AsyncTask<void> deletePreset(qint64 id);
  // The "创建" of the new-preset dialog; true when created.
  AsyncTask<bool> createPreset(QString typedName);
  void saveSelected();
  void openNewPresetDialog();

 private:
  AsyncTask<void> load();
  void rebuildList();
  void rebuildEditor();
  void showRowMenu(const PpPickPreset& preset, const QPoint& globalPos);

  AppDatabase& db_;
  QList<PpPickPreset> presets_;
  std::shared_ptr<PpPickPreset> selected_;
  int tab_ = 0;
  int editor_generation_ = 0;
  bool loading_ = true;
  QFuture<void> loaded_;
  QStackedWidget* states_;
  QVBoxLayout* list_;
  PpSlideUpHost* editor_host_;
  QWidget* editor_ = nullptr;
  PpSettingsTabs* tabs_ = nullptr;
};

QFuture<void> showPpPickPresetManager(QWidget* context, AppDatabase* db = nullptr);

}  // namespace zv
