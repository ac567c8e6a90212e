// The package tab of a project's settings and of a pick preset: the base
// count, the upsell switch, the price of each extra photo, "套餐可多选"
// and the discount packages, added by hand or from a template. Settings
// values edit the rules in place and go to the owner; package rows are
// written here, and an open pick page of the project follows them.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>

#include <functional>

#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_upsell_records.h"
#include "page/pick_photo/pane/pp_upsell_package_form_dialog.h"
#include "service/model/async_task.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {

class AppDatabase;
class PpSettingsTextBox;
class SettingsDialogSwitch;

class PpPackageSettingsSection : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpPackageSettingsSection(AppDatabase& db, PpPickRules& rules, PpPackageOwner owner, std::function<void()> onChanged,
                           QWidget* parent = nullptr);

  // The packages shown (the current owner's), and the last load.
  const QList<PpUpsellPackageFields>& packages() const { return packages_; }
  QFuture<void> loaded() const { return loaded_; }
  bool isLoading() const { return loading_; }

  AsyncTask<void> toggleRequired(qint64 id);
  AsyncTask<void> toggleRecommended(qint64 id);
  AsyncTask<void> removePackage(qint64 id);
  // "套餐可多选"; false when refused.
  bool setAllowMulti(bool on);
  AsyncTask<void> addFromTemplate(PpUpsellTemplate t);
  void openForm(std::optional<PpUpsellPackageFields> existing);

 private:
  QFuture<void> reload();
  std::optional<PpUpsellPackageFields> findPackage(qint64 id) const;
  AsyncTask<void> loadPackages();
  AsyncTask<void> writeFields(PpUpsellPackageFields f);
  AsyncTask<void> notifyPickPage();
  AsyncTask<void> pickTemplateAndAdd();
  void showAddMenu();
  void rebuildTiles();
  void refresh();

  AppDatabase& db_;
  PpPickRules& rules_;
  PpPackageOwner owner_;
  std::function<void()> on_changed_;
  QList<PpUpsellPackageFields> packages_;
  bool loading_ = true;
  QFuture<void> loaded_;

  PpSettingsTextBox* base_count_;
  SettingsDialogSwitch* upsell_;
  QLabel* upsell_text_;
  QWidget* upsell_panel_;
  PpSettingsTextBox* per_photo_;
  QPushButton* add_button_;
  QCheckBox* allow_multi_;
  QWidget* list_;
  QVBoxLayout* list_column_;
};

}  // namespace zv
