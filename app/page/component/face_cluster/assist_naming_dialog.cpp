/*
 * Offers export and import of a naming workbook in a modal dialog, with the controller holding all
 * progress and busy state. Clicks call the controller, and its changed signal leads back to
 * refresh(), which redraws both halves from that state. The controller reaches the dialog through
 * hooks built on guarded pointers, since it can outlive the route. The route is therefore created
 * first, then the hooks, the controller and the panel, and it is shown last.
 */
#include "page/component/face_cluster/assist_naming_dialog.h"
#include "page/component/controls/file_pickers.h"

#include "constants/theme.h"
#include "controller/face_cluster/fc_project_detail_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/face_cluster/fc_screen_services.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

QLabel* note(const QString& s) {
  auto* label = new QLabel(s);
  label->setWordWrap(true);
  label->setFont(theme::font(13));
  label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);"));
  return label;
}


}  // namespace

QString AssistNamingDialog::exportProgressLine(const QString& status, double fraction) {
  const QString percent = QString::number(std::clamp(fraction * 100, 0.0, 100.0), 'f', 1);
  // A fraction of 0.125 gives "12.5" and 1.2 is held at "100.0". The arg overload with two strings
  // fills both places in one pass, so a status that itself contains "%1" is not substituted again.
  return status.isEmpty() ? QStringLiteral("处理中 %1%").arg(percent) : QStringLiteral("%1 (%2%)").arg(status, percent);
}

AssistNamingDialog::AssistNamingDialog(fc::FcAssistNamingController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("assistNamingDialog"));
  auto* column = columnLayout(this, {20, 16, 20, 16}, 12);
  column->addWidget(note(QStringLiteral("导出头像到Excel文件，由对方在Excel中填写姓名。")));
  export_ = makeFilledButton(QString(), this);
  export_->setObjectName(QStringLiteral("assistExportButton"));
  column->addWidget(export_);
  bar_ = new QProgressBar(this);
  // A thousand steps match the single decimal of the text line: 0.125 sets the bar to 125.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(4);
  column->addWidget(bar_);
  export_line_ = new QLabel(this);
  export_line_->setObjectName(QStringLiteral("assistExportLine"));
  export_line_->setFont(theme::font(12));
  export_line_->setStyleSheet(QStringLiteral("color:#A1A7A8;"));
  column->addWidget(export_line_);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
  column->addWidget(line);
  column->addWidget(note(QStringLiteral("导入已填写姓名的Excel文件，系统将批量更新人物姓名。")));
  import_ = makeFilledButton(QString(), this);
  import_->setObjectName(QStringLiteral("assistImportButton"));
  column->addWidget(import_);
  connect(export_, &QPushButton::clicked, controller_, [this] { controller_->exportExcel(); });
  connect(import_, &QPushButton::clicked, controller_, [this] { controller_->importExcel(); });
  // The dialog is the receiver here, so Qt drops the connection when it is destroyed and a
  // controller still running no longer calls refresh().
  connect(controller_, &fc::FcAssistNamingController::changed, this, &AssistNamingDialog::refresh);
  connect(controller_, &fc::FcAssistNamingController::notice, this,
          [this](const fc::FcNotice& n) { fc::showFcNotice(window(), n); });
  // Sets the first state by hand, since no change has been signalled yet; the buttons were created
  // with empty texts and get their labels here.
  refresh();
}

// Calls release() rather than delete, because an export or import still in progress needs the
// controller.
AssistNamingDialog::~AssistNamingDialog() { controller_->release(); }

// Reads everything anew from the controller, so it can run at any time and in any order. Each
// button depends on its own run alone, so an import can start while an export is going.
void AssistNamingDialog::refresh() {
  const bool exporting = controller_->isExporting();
  export_->setEnabled(!exporting);
  export_->setText(exporting ? QStringLiteral("导出中...") : QStringLiteral("⇪ 导出Excel"));
  bar_->setVisible(exporting);
  export_line_->setVisible(exporting);
  bar_->setValue(int(std::clamp(controller_->exportProgress(), 0.0, 1.0) * 1000));
  export_line_->setText(exportProgressLine(controller_->exportStatus(), controller_->exportProgress()));
  const bool importing = controller_->isImporting();
  import_->setEnabled(!importing);
  import_->setText(importing ? QStringLiteral("导入中...") : QStringLiteral("⇩ 导入Excel"));
}

void showAssistNamingDialog(QWidget* context, AssistNamingDialogSetup setup) {
  DialogOptions options;  // 80 % black barrier
  auto* route = new DialogRoute(context ? context->window() : nullptr, options);
  QPointer<DialogRoute> r(route);
  fc::FcAssistNamingHooks hooks;
  // False both after the route is destroyed, when the guarded pointer is null, and in the time
  // between its pop and its deletion.
  hooks.isShown = [r] { return r && !r->isPopped(); };
  hooks.close = [r] {
    if (r && !r->isPopped()) r->pop();
  };
  QPointer<fc::FcProjectDetailController> detail = setup.detail;
  // The guarded pointer yields null once the project's page is gone, even if that happens while
  // this dialog is open.
  hooks.detailController = [detail] { return detail.data(); };
  // The platform chooser returns its path directly, so it is wrapped in a finished future to fit
  // the same signature as the host's chooser, which may answer later.
  hooks.pickSavePath = setup.pickSavePath ? setup.pickSavePath : [r](const QString& suggested) {
    return QtFuture::makeReadyFuture(
        pickSaveFile(r, PickerPurpose::spreadsheet, suggested, spreadsheetPickerFilter(), QStringLiteral("导出 Excel")));
  };
  hooks.pickOpenPath = setup.pickOpenPath ? setup.pickOpenPath : [r] {
    return QtFuture::makeReadyFuture(
        pickOpenFile(r, PickerPurpose::spreadsheet, spreadsheetPickerFilter(true), QStringLiteral("导入 Excel")));
  };
  // The hooks are moved into the controller, so they must be complete by now; setup.pickSavePath
  // and setup.pickOpenPath were copied into them.
  auto* controller = new fc::FcAssistNamingController(setup.projectId, setup.services, std::move(hooks));
  auto* body = new AssistNamingDialog(controller);
  auto* cancel = makeStandardButton(QStringLiteral("取消"), body);
  cancel->setObjectName(QStringLiteral("assistCancelButton"));
  // Added after the constructor has filled the column, so the cancel button lands below the import
  // button.
  body->layout()->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, route, [r] {
    if (r && !r->isPopped()) r->pop();
  });
  CommonDialogConfig config;
  config.maxWidth = 420;
  config.maxHeight = 520;
  config.title = QStringLiteral("协助命名");
  route->setContent(new CommonDialog(config, body));
  // A route made here is shown here; showMyDialog does the same.
  route->show();
  route->raise();
}

}  // namespace zv

#include "moc_assist_naming_dialog.cpp"
