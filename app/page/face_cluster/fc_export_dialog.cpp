/*
 * Builds the dialog that collects export settings for face clusters and hands them to a callback.
 * options_ holds the choices: the controls write into it through lambdas, and redraw() then sets
 * radio states, row visibility, labels and the confirm button from it together with params_,
 * directory_ and current_max_faces_. Picking persons can lower the face limit through an
 * asynchronous lookup, which also pulls the minimum-faces value down. handleConfirm() copies
 * options_, adds the output path and calls the callback, which showFcExportDialog() wraps so that
 * the dialog closes before the caller's action runs.
 */
#include "page/face_cluster/fc_export_dialog.h"

#include "constants/theme.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_dialog_parts.h"
#include "page/component/face_cluster/person_selector_dialog.h"
#include "utils/export_name.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace zv::fc {

// The suffix is appended after sanitizing, so it always reaches the path unchanged; the result is
// one subfolder directly inside the folder the user picked.
QString fcExportPath(const QString& folder, const QString& projectName) {
  return QDir(folder).filePath(sanitizeExportName(projectName, QString()) + QStringLiteral("_人脸分片"));
}

// Text that is empty or too large for an int fails to parse and counts as 2. The outer max is
// applied last, so 2 wins even over a smaller limit: with a limit of 5, "7" gives 5 and "0" gives
// 2, while a limit of 1 still gives 2.
int fcMinFacesFromText(const QString& text, int maxFaceCount) {
  bool ok = false;
  int v = text.toInt(&ok, 10);
  if (!ok) v = 2;
  return std::max(2, std::min(v, maxFaceCount));
}

// The face limit is read from params_, not from the argument that was just moved from, so params_
// has to be declared before current_max_faces_ in the class. The child widgets must all exist
// before the closing redraw(), which dereferences them without checks.
FcExportDialog::FcExportDialog(FcExportDialogParams params, std::function<void(const FcExportOptions&)> onConfirm,
                               std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      on_confirm_(std::move(onConfirm)),
      close_(std::move(close)),
      current_max_faces_(params_.maxFaceCount) {
  setObjectName(QStringLiteral("fcExportDialog"));
  setMaximumWidth(480);
  // Has to come before the named_cover_ checkbox is built, because that takes its initial state
  // from this option.
  options_.useNamedAvatarAsCover = params_.isFileNameAutoNamed;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("导出分片结果"));
  title->setFont(theme::font(18, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  head->addWidget(title, 0, Qt::AlignBottom);
  head->addStretch();
  count_ = fcSectionLabel(QString());
  count_->setObjectName(QStringLiteral("fcExportPersonCount"));
  head->addWidget(count_, 0, Qt::AlignBottom);
  select_persons_ = new QPushButton(QStringLiteral("选择人物 ›"));
  select_persons_->setObjectName(QStringLiteral("fcExportSelectPersons"));
  select_persons_->setFlat(true);
  select_persons_->setCursor(Qt::PointingHandCursor);
  select_persons_->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;text-decoration:underline;"
                                                "font-size:12px;background:transparent;padding:0;}")
                                     .arg(theme::kAccentGreen.name()));
  head->addWidget(select_persons_, 0, Qt::AlignBottom);
  column->addLayout(head);

  column->addWidget(fcSectionLabel(QStringLiteral("选择保存位置")));
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(8);
  folder_ = new QLabel;
  folder_->setObjectName(QStringLiteral("fcExportFolder"));
  folder_->setFixedHeight(40);
  folder_->setMinimumWidth(200);
  folder_->setTextFormat(Qt::PlainText);
  choose_folder_ = makeStandardButton(QStringLiteral("选择位置"));
  choose_folder_->setObjectName(QStringLiteral("fcExportChooseFolder"));
  choose_folder_->setFixedHeight(40);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(choose_folder_);
  column->addLayout(folderRow);
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
  column->addSpacing(10);
  column->addWidget(divider);
  column->addSpacing(10);

  column->addWidget(fcSectionLabel(QStringLiteral("同时导出头像")));
  auto* hint = new QLabel(QStringLiteral("ⓘ 若要用卓维克选片，建议选「需要」"));
  hint->setFont(theme::font(12));
  hint->setStyleSheet(QStringLiteral("color:#8FE3A8;background:transparent;"));
  column->addWidget(radioRow({{QStringLiteral("需要"), QStringLiteral("fcAvatarsYes"), [this] { options_.exportAvatars = true; },
                               [this] { return options_.exportAvatars; }},
                              {QStringLiteral("不需要"), QStringLiteral("fcAvatarsNo"), [this] { options_.exportAvatars = false; },
                               [this] { return !options_.exportAvatars; }}},
                             hint));

  // The rows for scenes, group photos and minimum faces each get a container widget, so redraw()
  // can show or hide a caption and its controls in one call.
  scene_rows_ = new QWidget;
  auto* sceneColumn = new QVBoxLayout(scene_rows_);
  sceneColumn->setContentsMargins(0, 0, 0, 0);
  sceneColumn->setSpacing(10);
  sceneColumn->addWidget(fcSectionLabel(QStringLiteral("按场景拆分子文件夹")));
  sceneColumn->addWidget(radioRow(
      {{QStringLiteral("需要"), QStringLiteral("fcScenesYes"), [this] { options_.sceneSubfolders = true; },
        [this] { return options_.sceneSubfolders; }},
       {QStringLiteral("不需要"), QStringLiteral("fcScenesNo"), [this] { options_.sceneSubfolders = false; },
        [this] { return !options_.sceneSubfolders; }}}));
  column->addWidget(scene_rows_);

  group_rows_ = new QWidget;
  auto* groupColumn = new QVBoxLayout(group_rows_);
  groupColumn->setContentsMargins(0, 0, 0, 0);
  groupColumn->setSpacing(10);
  groupColumn->addWidget(fcSectionLabel(QStringLiteral("合照导出方式")));
  // The stored modes are 1 for following the person and 2 for a separate folder; redraw() tests
  // for 2 to decide whether the minimum-faces row applies.
  groupColumn->addWidget(radioRow(
      {{QStringLiteral("跟随人物"), QStringLiteral("fcGroupFollow"), [this] { options_.groupPhotoMode = 1; },
        [this] { return options_.groupPhotoMode == 1; }},
       {QStringLiteral("单独文件夹"), QStringLiteral("fcGroupSeparate"), [this] { options_.groupPhotoMode = 2; },
        [this] { return options_.groupPhotoMode == 2; }}}));
  column->addWidget(group_rows_);

  min_faces_row_ = new QWidget;
  auto* minRow = new QHBoxLayout(min_faces_row_);
  minRow->setContentsMargins(0, 0, 0, 0);
  minRow->setSpacing(10);
  minRow->addWidget(fcSectionLabel(QStringLiteral("每张合照至少包含")));
  min_faces_ = new QLineEdit(QStringLiteral("2"));
  min_faces_->setObjectName(QStringLiteral("fcMinFaces"));
  min_faces_->setFixedWidth(54);
  min_faces_->setAlignment(Qt::AlignCenter);
  min_faces_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), min_faces_));
  min_faces_->setStyleSheet(QStringLiteral("QLineEdit{color:white;background:rgba(255,255,255,0.06);border:1px solid "
                                           "rgba(255,255,255,0.15);border-radius:4px;height:28px;}"));
  minRow->addWidget(min_faces_);
  minRow->addWidget(fcSectionLabel(QStringLiteral("人")));
  min_faces_hint_ = fcSectionLabel(QString());
  min_faces_hint_->setFont(theme::font(10));
  minRow->addWidget(min_faces_hint_);
  minRow->addStretch();
  column->addWidget(min_faces_row_);
  // textEdited fires for typing but not for setText(), so corrections made in code don't come back
  // here. The option is clamped on each keystroke while the visible text is left alone: with a
  // limit of 20, typing "12" stores 2 after the "1" and then 12, without the field changing under
  // the cursor.
  connect(min_faces_, &QLineEdit::textEdited, this, [this](const QString& text) {
    options_.minGroupPhotoFaces = fcMinFacesFromText(text, current_max_faces_);
  });
  connect(min_faces_, &QLineEdit::editingFinished, this, [this] {
    // Hiding the row takes the focus away; the hidden value stays as it was.
    if (!min_faces_row_->isVisible()) return;
    // Once editing ends, the field is rewritten to show the value actually stored. The validator
    // accepts an empty field, so clearing it ends up here and puts back 2.
    options_.minGroupPhotoFaces = fcMinFacesFromText(min_faces_->text(), current_max_faces_);
    min_faces_->setText(QString::number(options_.minGroupPhotoFaces));
  });

  named_cover_ = new QCheckBox(QStringLiteral("将命名头像作为封面"));
  named_cover_->setObjectName(QStringLiteral("fcNamedCover"));
  named_cover_->setMinimumHeight(24);
  named_cover_->setStyleSheet(QStringLiteral("QCheckBox{color:white;}"));
  named_cover_->setChecked(options_.useNamedAvatarAsCover);
  connect(named_cover_, &QCheckBox::toggled, this, [this](bool on) { options_.useNamedAvatarAsCover = on; });
  column->addWidget(named_cover_);

  column->addWidget(fcSectionLabel(QStringLiteral("选择导出尺寸")));
  QList<std::tuple<QString, QString, std::function<void()>, std::function<bool()>>> sizes;
  // The first entry is spelled out as a std::pair to fix the element type, which lets the others
  // be plain braces. The number serves both as maxSize and as part of the object name, giving
  // fcSize0 for the first entry and fcSize4000 for the second.
  for (const auto& [caption, value] : {std::pair{"原图", 0}, {"4000.px", 4000}, {"2000.px", 2000}, {"1000.px", 1000}}) {
    const int v = value;
    sizes.append({QString::fromUtf8(caption), QStringLiteral("fcSize%1").arg(v), [this, v] { options_.maxSize = v; },
                  [this, v] { return options_.maxSize == v; }});
  }
  column->addWidget(radioRow(sizes));

  column->addSpacing(10);
  confirm_ = fcDialogActions(column, QStringLiteral("确定"), close_);
  confirm_->setObjectName(QStringLiteral("fcExportConfirm"));
  connect(confirm_, &QPushButton::clicked, this, &FcExportDialog::handleConfirm);
  connect(select_persons_, &QPushButton::clicked, this, &FcExportDialog::selectPersons);
  connect(choose_folder_, &QPushButton::clicked, this, [this] {
    if (!params_.pickFolder) return;
    // The dialog may be gone by the time the picker returns, so the guard is tested before any
    // member is touched. An empty path leaves the earlier folder in place.
    QPointer<FcExportDialog> self(this);
    const QString path = params_.pickFolder();
    if (!self || path.isEmpty()) return;
    directory_ = path;
    redraw();
  });
  redraw();
}

// Each spec holds a caption, an object name, a setter for the option and a test for whether the
// option currently has that value. The setter runs on a click and the test runs in redraw(), so
// options_, not the button, decides what appears selected.
QWidget* FcExportDialog::radioRow(
    const QList<std::tuple<QString, QString, std::function<void()>, std::function<bool()>>>& specs, QWidget* trailing) {
  QList<QRadioButton*> buttons;
  for (const auto& [caption, name, set, isOn] : specs) {
    QRadioButton* b = fcRadio(caption);
    b->setObjectName(name);
    // Pressing a selected button sets the same value again.
    connect(b, &QRadioButton::clicked, this, [this, set] {
      set();
      redraw();
    });
    // redraw() goes through these raw pointers on every pass, so a button must not be deleted
    // while its entry is still in the list.
    radios_.append({b, isOn});
    buttons << b;
  }
  return fcRadioGroupRow(buttons, trailing);
}

// Finds a button by the object name from its spec, such as "fcSize2000"; the caller must handle
// nullptr for an unknown name.
QRadioButton* FcExportDialog::radio(const QString& objectName) const {
  for (const auto& entry : radios_) {
    if (entry.first->objectName() == objectName) return entry.first;
  }
  return nullptr;
}

// Safe to repeat, since it only derives the display from current state; call it after changing
// anything it reads. Hiding a row does not reset its option, so the value is still there when the
// row comes back and is still part of what gets confirmed.
void FcExportDialog::redraw() {
  // An unset selection and an empty one differ: without a value the label gives only the total,
  // whereas a chosen empty list reads as 0 selected out of the total.
  const auto& ids = options_.selectedClusterIds;
  count_->setText(ids ? QStringLiteral("已选 %1 / %2 个人物").arg(ids->size()).arg(params_.clusterCount)
                      : QStringLiteral("共 %1 个人物").arg(params_.clusterCount));
  const QString folderStyle =
      QStringLiteral("QLabel{color:%1;background:rgba(255,255,255,0.06);border-radius:4px;padding:0 10px;}");
  const QString shown = directory_.value_or(QStringLiteral("未选择保存位置"));
  folder_->setStyleSheet(folderStyle.arg(directory_ ? QStringLiteral("white") : theme::kValueText.name()));
  // The 20 pixels taken off match the 10 pixels of padding on either side, so a label 300 wide
  // elides its text at 280. The tooltip keeps the full path.
  folder_->setText(folder_->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(80, folder_->width() - 20)));
  folder_->setToolTip(directory_.value_or(QString()));
  for (const auto& [button, isOn] : radios_) {
    button->setChecked(isOn());
    fcStyleRadio(button);
  }
  scene_rows_->setVisible(params_.isSceneSplit);
  group_rows_->setVisible(current_max_faces_ > 1);
  min_faces_row_->setVisible(current_max_faces_ > 1 && options_.groupPhotoMode == 2);
  min_faces_hint_->setText(QStringLiteral("(当前最大可选%1人)").arg(current_max_faces_));
  named_cover_->setVisible(params_.isFileNameAutoNamed && options_.exportAvatars);
  confirm_->setEnabled(directory_ && !directory_->isEmpty());
}

// The selector opens with the current choice, or with an empty list if none was made yet. Its
// result arrives later, hence the guarded pointer.
void FcExportDialog::selectPersons() {
  QPointer<FcExportDialog> self(this);
  showPersonSelectorDialog(this, options_.selectedClusterIds.value_or(QList<qint64>()), params_.loadPersons)
      .then(this, [self](const std::optional<QList<qint64>>& ids) {
        if (self) self->applySelectedPersons(ids);
      });
}

// No value means the selection stays as it is. Otherwise the first redraw() shows the new count at
// once, and a second one follows when the face limit for these persons is known. Without a lookup
// function the previous limit stays in force.
void FcExportDialog::applySelectedPersons(std::optional<QList<qint64>> ids) {
  if (!ids) return;
  options_.selectedClusterIds = *ids;
  redraw();
  if (!params_.maxFaceCountFor) return;
  QPointer<FcExportDialog> self(this);
  params_.maxFaceCountFor(options_.selectedClusterIds).then(this, [self](int most) {
    if (!self) return;
    self->current_max_faces_ = most;
    // Lowers the minimum to the new limit: a minimum of 6 with a limit of 4 becomes 4. A limit of
    // 1 or less leaves it alone, as the group rows are hidden then. Both the option and the field
    // are set because setText() does not trigger textEdited.
    if (most > 1 && most < self->options_.minGroupPhotoFaces) {
      self->options_.minGroupPhotoFaces = most;
      self->min_faces_->setText(QString::number(most));
    }
    self->redraw();
  });
}

// Repeats the condition that enables the button, so a path is never built from a missing folder.
// The output path goes into the copy only, leaving options_ as the user set it.
void FcExportDialog::handleConfirm() {
  if (!directory_ || directory_->isEmpty()) return;
  FcExportOptions out = options_;
  out.outputDir = fcExportPath(*directory_, params_.projectName);
  // The action closes the dialog, which may delete it.
  const auto confirm = on_confirm_;
  // The callable and its argument are both locals, so they outlive the dialog during this call; no
  // member may be used after it.
  if (confirm) confirm(out);
}

void showFcExportDialog(QWidget* context, FcExportDialogParams params,
                        std::function<void(const FcExportOptions&)> onConfirm) {
  // The builder captures params and onConfirm by value, so it does not depend on the caller's
  // arguments still existing when it runs.
  showMyDialog(context, [params, onConfirm](DialogRoute* route) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 520;
    config.showHeader = false;
    const auto closer = fcRouteCloser(route);
    // The page's action closes the dialog first.
    auto confirm = [closer, onConfirm](const FcExportOptions& options) {
      closer();
      if (onConfirm) onConfirm(options);
    };
    return new CommonDialog(config, new FcExportDialog(params, confirm, closer));
  });
}

}  // namespace zv::fc

#include "moc_fc_export_dialog.cpp"
