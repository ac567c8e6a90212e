// "导出到选片项目": exports retouched photos into a folder that then becomes
// a new pick project. Collects the name, folder, scope, quality and size and
// checks them before handing over.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "controller/portrait_retouch/pr_export_scope.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace zv {

class DialogRoute;
class PrElidedLabel;

struct PrExportToPickProjectConfig {
  PrExportCounts counts;
  QString projectName;  // the retouch project's name, prefilled
  // Whether the scope covers any photo (else the dialog warns and stays).
  std::function<bool(PrExportScope scope)> scopeHasPhotos;
  std::function<void(const QString& folder, PrExportScope scope, int quality, int maxSize, const QString& name)>
      onExport;
  std::function<QString()> pickFolder;  // the system picker when unset
  std::function<void()> close;
};

class PrExportToPickProjectDialog : public QWidget {
  Q_OBJECT
 public:
  explicit PrExportToPickProjectDialog(PrExportToPickProjectConfig config, QWidget* parent = nullptr);

  // Checks the input and hands over (run by the button and Enter in the name).
  void tryExport();

  QString folder() const { return folder_path_; }
  QLineEdit* nameField() const { return name_; }
  PrElidedLabel* folderLabel() const { return folder_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* cancelButton() const { return cancel_; }
  QButtonGroup* scopeGroup() const { return scope_; }
  QButtonGroup* qualityGroup() const { return quality_; }
  QButtonGroup* sizeGroup() const { return size_; }

 private:
  void selectFolder();
  void warn(const QString& title, const QString& content);

  PrExportToPickProjectConfig config_;
  QString folder_path_;
  QLineEdit* name_ = nullptr;
  PrElidedLabel* folder_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QButtonGroup* scope_ = nullptr;
  QButtonGroup* quality_ = nullptr;
  QButtonGroup* size_ = nullptr;
};

DialogRoute* showPrExportToPickProjectDialog(QWidget* context, PrExportToPickProjectConfig config);

// The last segment of a folder path, either separator style.
QString prLastPathSegment(const QString& folder);

}  // namespace zv
