/*
 * Shows the detection settings form in a dialog and turns a confirmed change into a new analysis
 * of the project. The body keeps the settings it was opened with, so confirm() can tell an edited
 * form from an untouched one. An edit passes from confirm() through the question to apply(), which
 * finds the controller by tag and follows the future it returns. Page and body can go away while
 * the question or the work is pending, so later steps hold them by QPointer and test them before
 * touching the route.
 */
#include "page/smart_pick/sp_detection_settings_dialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/thin_scroll_bar_style.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/smart_pick/sp_settings_form.h"
#include "service/errors/error_format.h"
#include "utils/data_errors.h"

namespace zv {

namespace {

class SpDetectionSettingsBody : public QWidget {
 public:
  SpDetectionSettingsBody(QWidget* page, DialogRoute* route, SpSmartPickSettings settings, QString tag,
                          QWidget* parent)
      : QWidget(parent), page_(page), route_(route), opened_with_(settings), tag_(std::move(tag)) {
    setObjectName(QStringLiteral("spDetectionSettingsBody"));
    auto* v = columnLayout(this, {20, 10, 20, 16});
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumSize(480, 520);
    scroll->setMinimumSize(420, 420);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form itself stays unstyled: a sheet on it reaches its check
    // boxes and hides their indicators.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}") +
                          thinScrollBarStyle());
    form_ = new SpSmartPickSettingsForm(settings, scroll->viewport());
    // The margin keeps the fields 12 pixels clear of the right edge, where the vertical scroll bar
    // stands.
    form_->setContentsMargins(0, 0, 12, 0);
    scroll->setWidget(form_);
    v->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = makeStandardButton(QStringLiteral("取消"), this);
    ok_ = makeFilledButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("spDetectionSettingsOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok_);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { route_->pop(); });
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
  }

  SpSmartPickSettingsForm* form() const { return form_; }

 private:
  void confirm() {
    // A form that does not validate ends the attempt here, with the dialog still open and the
    // input kept.
    if (!form_->validate(page_ ? page_.data() : this)) return;
    const SpSmartPickSettings result = form_->buildResult();
    // An unchanged form closes without the question, so pressing 确定 on it clears no marks and
    // starts no analysis.
    if (result == opened_with_) {
      if (isMounted(page_)) route_->pop();
      return;
    }
    // The answer arrives after confirm() has returned. The callback therefore owns a copy of
    // result and reaches the body through a guarded pointer.
    QPointer<SpDetectionSettingsBody> self(this);
    ConfirmDialogOptions question;
    question.content = QStringLiteral(
        "保存后将清除本项目中所有照片的问题标记（含手工与 AI），并按新设置重新开始 AI 挑图。是否继续？");
    question.cancelText = QStringLiteral("取消");
    question.confirmText = QStringLiteral("确定");
    showConfirmDialog(
        this, [self, result] { if (self) self->apply(result); }, QStringLiteral("确认更改检测设置"), question);
  }

  void apply(const SpSmartPickSettings& result) {
    if (!isMounted(page_)) return;
    // The lookup is made at this late point because the controller may have been unregistered
    // since the dialog opened; then nothing is applied.
    SpProjectDetailController* controller = spDetailControllers().find(tag_);
    if (!controller) return;
    QPointer<SpDetectionSettingsBody> self(this);
    // Stays off while the change is running, so a second click cannot start another run; a failure
    // turns it on again.
    ok_->setEnabled(false);
    QFuture<void> applied = controller->applyDetectionSettingsAndReanalyze(result);
    // With this as context both handlers run on the body's thread. An exception skips the first
    // handler and lands in onFailed, so a failed change leaves the dialog open for another try.
    applied
        .then(this,
              [self] {
                if (self && isMounted(self->page_)) self->route_->pop();
              })
        .onFailed(this, [self](const std::exception& e) {
          qWarning().noquote() << QStringLiteral("sp detection settings: ") + errorText(e);
          if (!self) return;
          self->ok_->setEnabled(true);
          ViewUtil::showInfoBar({.content = formatUserError(e),
                                 .title = QStringLiteral("检测设置"),
                                 .severity = InfoBarSeverity::error,
                                 .context = QPointer<QWidget>(self.data())});
        });
  }

  QPointer<QWidget> page_;
  DialogRoute* route_;
  SpSmartPickSettings opened_with_;
  QString tag_;
  SpSmartPickSettingsForm* form_;
  QPushButton* ok_;
};

}  // namespace

void showSpProjectDetectionSettingsDialog(QWidget* context, const SpSmartPickSettings& settings, const QString& tag) {
  QPointer<QWidget> page(context);
  // The outer lambda owns copies of its arguments. The inner one borrows them, route and config by
  // reference, so CommonDialog must call it before this lambda returns.
  showMyDialog(context, [page, settings, tag](DialogRoute* route) {
    CommonDialogConfig config;
    config.maxWidth = 480;
    config.maxHeight = 640;
    config.title = QStringLiteral("检测设置");
    auto* dialog = new CommonDialog(
        config,
        [&](QWidget* surface) { return new SpDetectionSettingsBody(page, route, settings, tag, surface); }, route);
    // A shadow effect renders the whole dialog again, blurred, on every
    // change of the form inside it.
    dialog->surface()->setGraphicsEffect(nullptr);
    return dialog;
  });
}

}  // namespace zv
