/*
 * Builds the create and rename dialogs of a project list and carries out what they ask for. In the
 * create dialog the button and Return both lead to tryCreate, which checks the input, locks the
 * form and hands over to waitForList; that starts the creation once the list has loaded, and the
 * outcome either closes the dialog or unlocks the form under an error bar. Renaming takes a
 * shorter path with no locking or waiting. Both dialogs get their frame from nameDialog and report
 * failures through showProjectBar.
 */
#include "page/component/project_pane/project_name_dialogs.h"

#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/dialog/name_form.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "service/errors/error_format.h"
#include "utils/data_errors.h"

#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kListLoadingPollMs = 50;
constexpr int kAcceptWidth = 88;
constexpr int kBusyRing = 18;

// A given maxSize replaces both limits, and maxHeight is then ignored; without it the width limit
// is 368.
CommonDialog* nameDialog(DialogRoute* route, const QString& title, const std::function<QWidget*(QWidget*)>& buildBody,
                         int maxHeight = 300, std::optional<QSize> maxSize = std::nullopt) {
  CommonDialogConfig config;
  config.maxWidth = maxSize ? maxSize->width() : 368;
  config.maxHeight = maxSize ? maxSize->height() : maxHeight;
  config.title = title;
  return new CommonDialog(config, buildBody, route);
}

// The form of the create dialog. busy_ allows one creation at a time: it is set before the wait
// for the list, cleared when there is no list or the creation fails, and left set on success.
class ProjectCreateBody : public QWidget {
 public:
  ProjectCreateBody(DialogRoute* route, ProjectCreateDialogSetup setup, QWidget* parent)
      : QWidget(parent), route_(route), setup_(std::move(setup)) {
    setObjectName(setup_.names.body);
    const NameForm form = buildNameForm(this, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), kCreate);
    name_ = form.field;
    name_->setObjectName(setup_.names.field);
    name_->setText(setup_.initialName);
    cancel_ = form.cancel;
    create_ = form.accept;
    create_->setObjectName(setup_.names.accept);
    ring_ = new ProgressRing(kBusyRing, 2, create_);
    // The button has not been laid out yet, so the ring is centred by the expected width and the
    // size hint: (88 - 18) / 2 puts it 35 from the left.
    ring_->setGeometry((kAcceptWidth - kBusyRing) / 2, (create_->sizeHint().height() - kBusyRing) / 2, kBusyRing,
                       kBusyRing);
    ring_->hide();
    if (!setup_.optionLabel.isEmpty() && setup_.option) addOptionBox();
    if (setup_.extraFields) addExtraFields();
    if (setup_.extra) addExtra();
    connect(cancel_, &QPushButton::clicked, this, [this] { route_->pop(); });
    connect(create_, &QPushButton::clicked, this, [this] { tryCreate(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { tryCreate(); });
  }

 private:
  inline static const QString kCreate = QStringLiteral("创建");

  // Under the field, 15 below it; the label dims while unchecked.
  void addOptionBox() {
    option_ = new QCheckBox(setup_.optionLabel, this);
    option_->setObjectName(setup_.names.body + QStringLiteral("Option"));
    // The box starts from the value behind setup_.option, and each toggle is written back there at
    // once, so the choice needs no collecting when the creation starts.
    option_->setChecked(*setup_.option);
    auto restyle = [this] {
      option_->setStyleSheet(option_->isChecked() ? QStringLiteral("color:white;")
                                                  : QStringLiteral("color:rgba(255,255,255,0.5);"));
    };
    restyle();
    connect(option_, &QCheckBox::toggled, this, [this, restyle](bool on) {
      *setup_.option = on;
      restyle();
    });
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
      // Places count from the name field: with the field at index 2, the spacing goes to 3 and the
      // box to 4.
      const int afterField = column->indexOf(name_) + 1;
      column->insertSpacing(afterField, 15);
      column->insertWidget(afterField + 1, option_);
    }
  }

  void addExtraFields() {
    QWidget* extra = setup_.extraFields(this, name_);
    // A builder may decline by returning null; then not even the spacing is added.
    if (!extra) return;
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
      // Goes directly under the name field, which pushes an option box added earlier further down.
      const int afterField = column->indexOf(name_) + 1;
      column->insertSpacing(afterField, 15);
      column->insertWidget(afterField + 1, extra);
    }
  }

  void addExtra() {
    extra_ = setup_.extra(this);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
      // With an option box the extra part goes below it; without one it goes directly under the
      // name field, above anything addExtraFields has put there.
      QWidget* above = option_ ? static_cast<QWidget*>(option_) : name_;
      const int after = column->indexOf(above) + 1;
      column->insertSpacing(after, 15);
      // Stretch 1 lets the extra part grow into the dialog's spare height.
      column->insertWidget(after + 1, extra_, 1);
    }
  }

  void setBusy(bool busy) {
    busy_ = busy;
    if (setup_.setExtraBusy) setup_.setExtraBusy(busy);
    if (option_) option_->setEnabled(!busy);
    if (extra_) extra_->setEnabled(!busy);
    name_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    create_->setEnabled(!busy);
    // The ring is a child of the button and shows on top of it, so the caption is emptied while it
    // turns.
    create_->setText(busy ? QString() : kCreate);
    ring_->setVisible(busy);
  }

  void tryCreate() {
    if (busy_) return;
    const QString name = name_->text().trimmed();
    // The checks run in order, and the first refusal leaves the form editable. An empty name is
    // refused only by setup_.check, so a setup without one passes it on to create.
    if (setup_.check) {
      if (const std::optional<ProjectBarText> warning = setup_.check(name)) {
        showProjectBar(this, *warning, warning->severity);
        return;
      }
    }
    if (setup_.validateExtra && !setup_.validateExtra(this)) return;
    // Locked before the wait, not after it, so that a second click during the polling cannot start
    // another chain of timers and another project.
    setBusy(true);
    waitForList(name);
  }

  // Creation waits while the list loads; the timer dies with the dialog.
  void waitForList(const QString& name) {
    // Tested again on each round of the polling. Without a list nothing is created and the form is
    // unlocked.
    if (!setup_.list) return setBusy(false);
    if (setup_.listLoading && setup_.listLoading()) {
      // A list that takes 120 ms to load is asked again after about 50, 100 and 150 ms, and the
      // creation starts on the last round with the name as first entered.
      QTimer::singleShot(kListLoadingPollMs, this, [this, name] { waitForList(name); });
      return;
    }
    QPointer<ProjectCreateBody> self(this);
    QPointer<DialogRoute> route(route_);
    // Copied out of the setup so that a failure can be logged before the check on whether the form
    // still exists.
    const QString logPrefix = setup_.logPrefix;
    setup_.create(name)
        .then(this,
              [self, route](const std::function<void()>& afterClose) {
                if (!self) return;
                // Busy until it is gone: the made project may come back before
                // the key that asked for it is done, and a Return into the
                // closing dialog must not make a second.
                if (route) route->pop();
                // Runs after the pop and uses nothing of the form, which may be gone by then.
                if (afterClose) afterClose();
              })
        .onFailed(this, [self, logPrefix](const std::exception& e) {
          qDebug().noquote() << logPrefix + errorText(e);
          if (!self) return;
          // The typed name stays in the field, so the user can correct it and try again.
          self->setBusy(false);
          showProjectBar(self, {QStringLiteral("创建失败"), formatUserError(e)}, InfoBarSeverity::error);
        });
  }

  DialogRoute* route_;
  ProjectCreateDialogSetup setup_;
  QLineEdit* name_;
  QPushButton* cancel_;
  QPushButton* create_;
  ProgressRing* ring_;
  QCheckBox* option_ = nullptr;
  QWidget* extra_ = nullptr;
  bool busy_ = false;
};

}  // namespace

void showProjectBar(QWidget* context, const ProjectBarText& text, InfoBarSeverity severity) {
  // Empty content is passed on as no content at all, which leaves the title alone.
  ViewUtil::showInfoBar({.content = text.content.isEmpty() ? std::nullopt : std::optional(text.content),
                         .title = text.title,
                         .severity = severity,
                         .context = QPointer<QWidget>(context)});
}

std::function<std::optional<ProjectBarText>(const QString&)> refuseBlankName(ProjectBarText warning) {
  // Relies on the caller to trim, as tryCreate does: a name of two spaces arrives here empty and
  // is refused.
  return [warning](const QString& trimmedName) -> std::optional<ProjectBarText> {
    if (trimmedName.isEmpty()) return warning;
    return std::nullopt;
  };
}

void showProjectCreateDialog(QWidget* context, ProjectCreateDialogSetup setup) {
  showMyDialog(context, [setup](DialogRoute* route) {
    return nameDialog(
        route, setup.title, [&](QWidget* surface) { return new ProjectCreateBody(route, setup, surface); },
        setup.maxHeight, setup.maxSize);
  });
}

void showProjectRenameDialog(QWidget* context, ProjectRenameDialogSetup setup) {
  showMyDialog(context, [setup](DialogRoute* route) {
    return nameDialog(route, QStringLiteral("重命名项目"), [&](QWidget* surface) {
      auto* body = new QWidget(surface);
      body->setObjectName(setup.names.body);
      const NameForm form =
          buildNameForm(body, QStringLiteral("项目名称"), QStringLiteral("输入项目名称"), QStringLiteral("确定"));
      form.field->setObjectName(setup.names.field);
      form.accept->setObjectName(setup.names.accept);
      form.field->setText(setup.currentName);
      // The route is the context object of both connections, so they end with it.
      QObject::connect(form.cancel, &QPushButton::clicked, route, [route] { route->pop(); });
      QLineEdit* field = form.field;
      QObject::connect(form.accept, &QPushButton::clicked, route, [route, field, setup] {
        const QString name = field->text().trimmed();
        // Nothing to rename also counts as done: with the current name A, typing A with spaces
        // around it trims to the same name and just closes the dialog.
        if (name.isEmpty() || name == setup.currentName || !setup.list) return route->pop();
        QPointer<DialogRoute> open(route);
        const QString logPrefix = setup.logPrefix;
        // Only success closes the dialog; after a failure it stays open with the typed name, and
        // the bar is shown from the field.
        setup.rename(name)
            .then(route,
                  [open] {
                    if (open) open->pop();
                  })
            .onFailed(route, [field, logPrefix](const std::exception& e) {
              qWarning().noquote() << logPrefix + errorText(e);
              showProjectBar(field, {QStringLiteral("错误"), formatUserError(e)}, InfoBarSeverity::error);
            });
      });
      return body;
    });
  });
}

}  // namespace zv
