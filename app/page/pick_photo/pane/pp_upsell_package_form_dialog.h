// The form of one discount package of a project or a pick preset: name,
// photo count, free services, price, strike price and the recommended and
// required marks. Nothing is stored before "保存"; a second required
// package under single choice is refused.
#pragma once

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/pick_photo/pp_package_owner.h"
#include "controller/pick_photo/pp_settings_edits.h"
#include "data/pick_photo/pp_upsell_records.h"
#include "service/model/async_task.h"

class QLabel;
class QVBoxLayout;
class QPushButton;

namespace zv {

class AppDatabase;
class PpSettingsTextBox;
class SettingsDialogSwitch;

// The chips of a form's services, each with its "×" that removes every
// equal entry.
class PpServiceChips : public QWidget {
  Q_OBJECT
 public:
  explicit PpServiceChips(QWidget* parent = nullptr);
  const QStringList& services() const { return services_; }
  void setServices(QStringList services);
  void add(const QString& service);
  void removeAll(const QString& service);

 private:
  void rebuild();
  QStringList services_;
};

// The boxes a package form and a template form share: name, photo count,
// services with "+添加", price and strike price, each under its label.
struct PpPackageFormFields {
  PpSettingsTextBox* name = nullptr;
  PpSettingsTextBox* count = nullptr;
  PpServiceChips* chips = nullptr;
  PpSettingsTextBox* price = nullptr;
  PpSettingsTextBox* strike = nullptr;
  PpPackageFormText text() const;
  // The values, or none after the refusal's warning over [context].
  std::optional<PpPackageFormValues> read(QWidget* context) const;
};
// Adds them to [column]; object names start with [prefix] ("ppPackage").
PpPackageFormFields ppAddPackageFormFields(QVBoxLayout* column, QWidget* parent, const QString& prefix,
                                           const PpUpsellPackageFields& start);

// "附赠服务": the trimmed name is added when not blank.
void ppAskForService(QWidget* context, std::function<void(const QString&)> onAdd);

class PpUpsellPackageFormBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpUpsellPackageFormBody(AppDatabase& db, PpPackageOwner owner, std::optional<PpUpsellPackageFields> existing,
                          int allowMulti, std::function<QFuture<void>()> onSaved, QWidget* parent = nullptr);
  AsyncTask<void> save();
  PpServiceChips* chips() const { return fields_.chips; }

 private:
  AppDatabase& db_;
  PpPackageOwner owner_;
  std::optional<PpUpsellPackageFields> existing_;
  int allow_multi_;
  std::function<QFuture<void>()> on_saved_;
  PpPackageFormFields fields_;
  SettingsDialogSwitch* recommended_;
  SettingsDialogSwitch* required_;
  bool saving_ = false;
};

QFuture<void> showUpsellPackageForm(QWidget* context, AppDatabase& db, PpPackageOwner owner,
                                    std::optional<PpUpsellPackageFields> existing, int allowMulti,
                                    std::function<QFuture<void>()> onSaved);

}  // namespace zv
