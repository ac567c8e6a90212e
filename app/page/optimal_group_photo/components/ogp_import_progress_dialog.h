// The modal dialog of an import into a group-photo project: one row per
// photo with its name, what the engine does with it, a percentage and a
// bar, the phase line, and a close button that asks once and cancels.
#pragma once

#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "page/optimal_group_photo/components/ogp_import_row_text.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zv::ogp {

class OgpImportProgressController;

class OgpImportProgressDialog : public QWidget {
  Q_OBJECT
 public:
  OgpImportProgressDialog(OgpImportProgressController* progress, std::function<void()> onCancel,
                          QWidget* parent = nullptr);
  // The close button: asks "取消导入" unless a cancel was already asked for.
  void handleClose();
  // What the rows show, in order.
  const QList<OgpImportRowText>& shownRows() const { return shown_rows_; }
  QString headingText() const;
  QString phaseText() const;

 signals:
  void firstPainted();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QPointer<OgpImportProgressController> progress_;
  std::function<void()> on_cancel_;
  QLabel* heading_;
  QLabel* phase_;
  QScrollArea* list_;
  QWidget* rows_;
  QVBoxLayout* rows_layout_;
  QLabel* preparing_;
  bool painted_ = false;
  QList<OgpImportRowText> shown_rows_;
  QList<QWidget*> row_widgets_;
};

// The import hooks of a page: the progress dialog over [page]'s window and
// its info bars. Nothing opens once the page is gone.
OgpImportUiHooks ogpImportUiHooksFor(QWidget* page);

}  // namespace zv::ogp
