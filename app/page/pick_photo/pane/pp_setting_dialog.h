// The settings of one pick project, from its card's "项目设置": the basic
// tab, the watermark and the packages. There is no OK button: each change
// is stored at once, re-sent to the customers' pages and taken by an open
// pick page of the project.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "data/pick_photo/pp_pick_settings.h"
#include "service/model/async_task.h"

class QVBoxLayout;

namespace zv {

class AppDatabase;
class PpBasicSettingsForm;
class PpPackageSettingsSection;
class PpSettingsTabBar;
class PpSettingsTabs;
class PpWatermarkSettingsSection;

class PpSettingDialogBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpSettingDialogBody(AppDatabase& db, qint64 projectId, std::function<void()> onSaved, QWidget* parent = nullptr);

  bool isLoaded() const { return settings_ != nullptr; }
  QFuture<void> loaded() const { return loaded_; }
  PpProjectSettings* settings() const { return settings_.get(); }
  PpSettingsTabBar* tabBar() const;
  void showTab(int index);
  PpBasicSettingsForm* basicForm() const { return basic_; }
  PpWatermarkSettingsSection* watermarkSection() const { return watermark_; }
  PpPackageSettingsSection* packageSection() const { return packages_; }
  // The last save started, for tests.
  QFuture<void> lastSave() const { return last_save_; }

  void save();
  // After the confirmation: stores pass mode, resets the picks, closes.
  AsyncTask<void> switchPassMode(bool on);

 private:
  AsyncTask<void> load();
  void build(const std::optional<QString>& projectName);
  void askPassMode(bool wanted);
  void reorderOpenPage();

  AppDatabase& db_;
  qint64 project_id_;
  std::function<void()> on_saved_;
  std::shared_ptr<PpProjectSettings> settings_;
  QFuture<void> loaded_;
  QFuture<void> last_save_;
  QVBoxLayout* column_;
  QWidget* ring_ = nullptr;
  PpSettingsTabs* tabs_ = nullptr;
  PpBasicSettingsForm* basic_ = nullptr;
  PpWatermarkSettingsSection* watermark_ = nullptr;
  PpPackageSettingsSection* packages_ = nullptr;
};

QFuture<void> showPpSettingDialog(QWidget* context, qint64 projectId, AppDatabase* db = nullptr,
                                  std::function<void()> onSaved = {});

}  // namespace zv
