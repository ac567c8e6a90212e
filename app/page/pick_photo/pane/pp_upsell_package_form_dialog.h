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

#include "data/pick_photo/pp_upsell_records.h"
#include "service/model/async_task.h"

class QLabel;
class QPushButton;

namespace zv {

class AppDatabase;
class PpSettingsTextBox;
class SettingsDialogSwitch;

// Whose packages a package form or section edits.
struct PpPackageOwner {
  std::optional<qint64> presetId;  // preset mode when given
  qint64 projectId = 0;
};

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

// "附赠服务": the trimmed name is added when not blank.
void ppAskForService(QWidget* context, std::function<void(const QString&)> onAdd);

class PpUpsellPackageFormBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpUpsellPackageFormBody(AppDatabase& db, PpPackageOwner owner, std::optional<PpUpsellPackageFields> existing,
                          int allowMulti, std::function<QFuture<void>()> onSaved, QWidget* parent = nullptr);
  AsyncTask<void> save();
  PpServiceChips* chips() const { return chips_; }

 private:
  AppDatabase& db_;
  PpPackageOwner owner_;
  std::optional<PpUpsellPackageFields> existing_;
  int allow_multi_;
  std::function<QFuture<void>()> on_saved_;
  PpSettingsTextBox* name_;
  PpSettingsTextBox* count_;
  PpSettingsTextBox* price_;
  PpSettingsTextBox* strike_;
  PpServiceChips* chips_;
  SettingsDialogSwitch* recommended_;
  SettingsDialogSwitch* required_;
  bool saving_ = false;
};

QFuture<void> showUpsellPackageForm(QWidget* context, AppDatabase& db, PpPackageOwner owner,
                                    std::optional<PpUpsellPackageFields> existing, int allowMulti,
                                    std::function<QFuture<void>()> onSaved);

}  // namespace zv
