// "导出照片" of a smart-pick project: the marks to take, the live count of
// the photos they match, and the companion files of the same name from
// another folder; the destination is chosen last.
#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "data/smart_pick/smart_pick_records.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zv {

class DialogRoute;

// The texts of the companion switch and folder row by the photos' kinds.
struct SpCompanionTexts {
  QString checkbox;
  QString folder;
};
SpCompanionTexts spCompanionTexts(const QList<SpImage>& photos);

// The matching photos, the destination, the companion switch and folder.
using SpExportCallback =
    std::function<QFuture<void>(QList<SpImage> photos, QString destination, bool withCompanions, QString companionFolder)>;

struct SpExportFolderPickers {
  std::function<QString(QWidget*)> destination;
  std::function<QString(QWidget*)> companion;
  static SpExportFolderPickers system();
};

class SpExportPhotosDialog : public QWidget {
  Q_OBJECT
 public:
  SpExportPhotosDialog(DialogRoute* route, QList<SpImage> photos, SpExportCallback onExport,
                       SpExportFolderPickers pickers, QWidget* parent = nullptr);

  const QSet<SpExportMarkKind>& selection() const { return selection_; }
  QList<SpImage> matching() const;
  QCheckBox* markBox(SpExportMarkKind kind) const;
  QCheckBox* companionBox() const { return companion_; }
  QLabel* countLabel() const { return count_; }
  QLabel* companionFolderLabel() const { return folder_text_; }
  QPushButton* chooseFolderButton() const { return choose_; }
  QPushButton* exportButton() const { return export_; }
  QWidget* companionRow() const { return folder_row_; }

 private:
  void refresh();
  void exportNow();

  DialogRoute* route_;
  QList<SpImage> photos_;
  SpExportCallback on_export_;
  SpExportFolderPickers pickers_;
  QSet<SpExportMarkKind> selection_{SpExportMarkKind::normal};
  std::optional<QString> companion_folder_;
  QList<QCheckBox*> marks_;
  QLabel* count_;
  QCheckBox* companion_;
  QWidget* folder_row_;
  QLabel* folder_label_;
  QLabel* folder_text_;
  QPushButton* choose_;
  QPushButton* export_;
};

// Opens the dialog over the window of [context].
void showSpExportPhotosDialog(QWidget* context, QList<SpImage> photos, SpExportCallback onExport,
                              SpExportFolderPickers pickers = SpExportFolderPickers::system());

}  // namespace zv
