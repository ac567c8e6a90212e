// "导出设置" of a best-group-photo project: where, in which format, which
// photos, what quality and size. The result goes to `onConfirm`; the opener
// closes the dialog.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "controller/portrait_retouch/pr_export_scope.h"

class QButtonGroup;
class QPushButton;

namespace zv {
class DialogRoute;
class PrElidedLabel;
}  // namespace zv

namespace zv::ogp {

struct OgpExportDialogConfig {
  PrExportCounts counts;
  QString folderName = QStringLiteral("最佳合照结果");  // sub-folder of the chosen one
  PrExportScope initialScope = PrExportScope::edited;
  std::optional<QString> initialFolder;
  // Target folder (the chosen one joined with `folderName`), scope, format,
  // JPEG quality (passed for every format), longest side (0: own size).
  std::function<void(const QString& target, PrExportScope scope, OgpExportFormat format, int quality, int maxSide)>
      onConfirm;
  // The folder picker; empty when cancelled. The system picker when unset.
  std::function<QString()> pickFolder;
  std::function<void()> close;
};

class OgpExportDialog : public QWidget {
  Q_OBJECT
 public:
  explicit OgpExportDialog(OgpExportDialogConfig config, QWidget* parent = nullptr);

  QString folder() const { return folder_path_; }
  OgpExportFormat format() const;
  PrExportScope scope() const;
  int quality() const;
  int maxSide() const;

  QPushButton* chooseButton() const { return choose_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  QButtonGroup* formatGroup() const { return format_; }
  QButtonGroup* scopeGroup() const { return scope_; }
  QButtonGroup* qualityGroup() const { return quality_; }
  QButtonGroup* sizeGroup() const { return size_; }
  QWidget* qualityRow() const { return quality_row_; }

 private:
  void selectDirectory();
  void handleConfirm();
  void showFolder(const QString& folder);

  OgpExportDialogConfig config_;
  QString folder_path_;
  PrElidedLabel* folder_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QButtonGroup* format_ = nullptr;
  QButtonGroup* scope_ = nullptr;
  QButtonGroup* quality_ = nullptr;
  QButtonGroup* size_ = nullptr;
  QWidget* quality_row_ = nullptr;
};

// Opens the dialog modally over `context`'s window; `config.close` pops it.
DialogRoute* showOgpExportDialog(QWidget* context, OgpExportDialogConfig config);

}  // namespace zv::ogp
