// The library of package templates in categories: as the manager from the
// pick pane's "套餐模板" (new, edit and delete templates; add, rename and
// delete categories) and as the picker of the package settings, which
// completes with the template whose card was clicked.
#pragma once

#include <QFuture>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "data/pick_photo/pp_upsell_records.h"
#include "page/pick_photo/pane/pp_upsell_package_form_dialog.h"
#include "service/model/async_task.h"

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace zv {

class AppDatabase;
class DialogRoute;
class PpServiceChips;
class PpSettingsTextBox;

// Shows the library in one of two modes, fixed at construction by picker_. It holds the last
// loaded categories and templates, and db_ is a plain reference, so the database must outlive the
// widget.
class PpUpsellTemplateDialogBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpUpsellTemplateDialogBody(AppDatabase& db, bool picker, std::function<void(const PpUpsellTemplate&)> onPick,
                             QWidget* parent = nullptr);
  bool isPicker() const { return picker_; }
  // Refers to the member itself, so a caller that keeps the list across a reload must copy it.
  const QList<PpUpsellTemplate>& templates() const { return templates_; }
  const QList<PpUpsellTemplateCategory>& categories() const { return categories_; }
  std::optional<qint64> filter() const { return filter_; }
  bool isLoading() const { return loading_; }
  QFuture<void> loaded() const { return loaded_; }

  QFuture<void> selectCategory(std::optional<qint64> id);
  AsyncTask<void> deleteTemplate(PpUpsellTemplate t);
  AsyncTask<void> deleteCategory(PpUpsellTemplateCategory c);
  void addCategory();
  void renameCategory(PpUpsellTemplateCategory c);
  void openForm(std::optional<PpUpsellTemplate> existing);
  QFuture<void> reload();

 private:
  AsyncTask<void> load();
  void rebuild();

  AppDatabase& db_;
  bool picker_;
  std::function<void(const PpUpsellTemplate&)> on_pick_;
  QList<PpUpsellTemplateCategory> categories_;
  QList<PpUpsellTemplate> templates_;
  // Category id of the current filter; empty means that no category is set.
  std::optional<qint64> filter_;
  // True from construction on, so whoever asks before the first load has ended doesn't take the
  // empty lists for an empty library.
  bool loading_ = true;
  QFuture<void> loaded_;
  QHBoxLayout* chips_;
  QVBoxLayout* cards_;
};

// Form for one template. It owns copies of the categories and of the template, so later changes to
// the library's lists don't reach an open form.
class PpUpsellTemplateFormBody : public QWidget, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  PpUpsellTemplateFormBody(AppDatabase& db, QList<PpUpsellTemplateCategory> categories,
                           std::optional<PpUpsellTemplate> existing, std::function<void()> onSaved,
                           QWidget* parent = nullptr);
  AsyncTask<void> save();

 private:
  AppDatabase& db_;
  // Empty when the form makes a new template, set when it edits one.
  std::optional<PpUpsellTemplate> existing_;
  std::function<void()> on_saved_;
  PpPackageFormFields fields_;
  QComboBox* category_;
};

// The answer is optional, so callers must handle a picker that ends without a template.
QFuture<std::optional<PpUpsellTemplate>> openPpUpsellTemplatePicker(QWidget* context, AppDatabase& db);
QFuture<void> openPpUpsellTemplateManager(QWidget* context, AppDatabase& db);

}  // namespace zv
