// "导出设置": where, which photos, what quality and size a local export
// writes. The result goes to `onConfirm`; the opener closes the dialog.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "controller/portrait_retouch/pr_export_scope.h"

class QButtonGroup;
class QPushButton;

namespace zv {

class DialogRoute;
class PrElidedLabel;

struct PrExportDialogConfig {
  PrExportCounts counts;
  QString folderName = QStringLiteral("初修结果");  // sub-folder of the chosen one
  PrExportScope initialScope = PrExportScope::all;
  // Output folder (the chosen one joined with `folderName`), scope,
  // quality, longest side (0: the photo's own size).
  std::function<void(const QString& folder, PrExportScope scope, int quality, int maxSize)> onConfirm;
  // The folder picker; empty when cancelled. The system picker when unset.
  std::function<QString()> pickFolder;
  std::function<void()> close;
  // The folder of the last export, chosen already when it still exists.
  QString initialFolder;
};

class PrExportDialog : public QWidget {
  Q_OBJECT
 public:
  explicit PrExportDialog(PrExportDialogConfig config, QWidget* parent = nullptr);

  QString selectedDir() const { return selected_dir_; }
  PrExportScope scope() const;
  int quality() const;
  int maxSize() const;

  QPushButton* chooseButton() const { return choose_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  QButtonGroup* scopeGroup() const { return scope_; }
  QButtonGroup* qualityGroup() const { return quality_; }
  QButtonGroup* sizeGroup() const { return size_; }
  PrElidedLabel* folderLabel() const { return folder_; }

 private:
  void selectDirectory();
  void handleConfirm();

  PrExportDialogConfig config_;
  QString selected_dir_;
  PrElidedLabel* folder_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QButtonGroup* scope_ = nullptr;
  QButtonGroup* quality_ = nullptr;
  QButtonGroup* size_ = nullptr;
};

// Opens the dialog modally over `context`'s window (no barrier dismiss);
// `config.close` is set to pop it.
DialogRoute* showPrExportDialog(QWidget* context, PrExportDialogConfig config);

// `folder` joined with `name` in the platform's separators.
QString prJoinFolder(const QString& folder, const QString& name);

}  // namespace zv
