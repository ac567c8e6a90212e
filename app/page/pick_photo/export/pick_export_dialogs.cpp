/*
 * Runs the exports of a pick: copying photos, with RAW files if asked, and writing name or table
 * lists. The two dialog bodies follow one path: a change of input calls rebuild(), which refreshes
 * the photo list and the export button, and startExport() asks for a destination, takes what it
 * needs out of the dialog, pops the route and hands over to a free function. From there the work
 * depends on copied data and guarded pointers, because the dialog may already be destroyed. Each
 * acquire of the loading overlay is paired with a release in the completion handlers or on the
 * cancel path. The pickers and the usage track are process-wide and can be replaced by tests.
 */
#include "page/pick_photo/export/pick_export_dialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/pick_photo/export/pick_export_filter_panel.h"
#include "service/errors/error_format.h"
#include "service/pick_photo/pick_photo_name_lists.h"
#include "utils/future_chain.h"

namespace zv {

namespace {

// Waited only on the success path of a list write, between the overlay's release and the "已保存"
// bar. A failure is shown at once.
constexpr int kPickSavedDelayMs = 200;

// One instance per process, handed out by reference so that the testing setter can replace it. An
// empty member means the platform's picker is used.
PickExportPickers& pickExportPickers() {
  static PickExportPickers pickers;
  return pickers;
}

PickExportTrack& pickExportTrack() {
  static PickExportTrack track;
  return track;
}

// Callers take an empty result as a cancelled picker and leave everything as it was.
QString pickChooseFolder(QWidget* parent) {
  if (pickExportPickers().folder) return pickExportPickers().folder(parent);
  return pickFolder(parent, PickerPurpose::exportFolder);
}

QString pickChooseSaveFile(QWidget* parent, const QString& suggested) {
  if (pickExportPickers().saveFile) return pickExportPickers().saveFile(parent, suggested);
  // The file type is read back from the suggested name: "已选照片_….txt" gets the text filter, any
  // other ending the spreadsheet one. A new list kind with its own extension needs a branch here.
  const bool text = suggested.endsWith(QStringLiteral(".txt"));
  return pickSaveFile(parent, text ? PickerPurpose::exportFolder : PickerPurpose::spreadsheet, suggested,
                      text ? QStringLiteral("文本文件 (*.txt)") : spreadsheetPickerFilter());
}

void pickExportBar(QWidget* context, InfoBarSeverity severity, const QString& title) {
  ViewUtil::showInfoBar({.content = std::nullopt, .title = title, .severity = severity, .context = QPointer<QWidget>(context)});
}

// Copies the fields out of the shared photos, so later edits to stars, flags or remarks don't
// reach a list already being written. The pointers must not be null.
QList<PickListRow> pickRowsOf(const QList<LocalPhotoPtr>& photos) {
  QList<PickListRow> rows;
  for (const LocalPhotoPtr& p : photos) rows.push_back({p->name, p->stars, p->flag, p->tags, p->remark});
  return rows;
}

// The returned function owns its rows or names by value, so it can run after the dialog and its
// filtered list are gone. `starMode` only matters for spreadsheets; a text list holds nothing but
// names.
std::function<QByteArray()> pickListBuilder(PickListKind kind, bool starMode, const QList<LocalPhotoPtr>& photos) {
  QList<PickListRow> rows = pickRowsOf(photos);
  if (kind == PickListKind::text) {
    QStringList names;
    for (const PickListRow& r : rows) names << r.name;
    return [names] { return pickNameListText(names); };
  }
  if (starMode) return [rows] { return pickStarModeWorkbook(rows); };
  return [rows] { return pickCheckModeWorkbook(rows); };
}

// Writes the list while the overlay (already acquired) is up; the overlay
// goes on every path, then "已保存" or what failed.
void pickWriteListReleasingOverlay(QWidget* context, const QString& path, std::function<QByteArray()> build) {
  // The page can be closed while the file is being written, so both handlers test this pointer
  // before showing a bar.
  QPointer<QWidget> where(context);
  // The application, not the page, waits: the overlay must go even when the page has gone.
  whenFinished(
      QCoreApplication::instance(), writePickListFile(path, std::move(build)),
      [where] {
        ViewUtilLoading::release();
        // This timer has no receiver to cancel it, so it fires even if the page closes during the
        // delay. That is why `where` is tested inside it and not before it is started.
        QTimer::singleShot(kPickSavedDelayMs, [where] {
          if (where) pickExportBar(where, InfoBarSeverity::success, QStringLiteral("已保存"));
        });
      },
      [where](std::exception_ptr error) {
        ViewUtilLoading::release();
        if (where) pickExportBar(where, InfoBarSeverity::error, formatUserError(QStringLiteral("导出失败: "), error));
      });
}

// Both paths travel with the item; which one is wanted is said separately, in the options'
// `useRetouched`.
PickExportItem pickExportItemOf(const LocalPhoto& p) { return {p.name, p.path, p.retouchedPath}; }

// The frame's own header is off because the bodies draw their title with pickDialogTitle().
QWidget* pickDialogFrame(QWidget* body, double maxWidth, double maxHeight) {
  CommonDialogConfig config;
  config.maxWidth = maxWidth;
  config.maxHeight = maxHeight;
  config.showHeader = false;
  return new CommonDialog(config, body);
}

QLabel* pickDialogTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setFont(theme::font(18, 600));
  title->setStyleSheet(QStringLiteral("color:white;"));
  return title;
}

// The row is returned without a parent, and the caller's addLayout() takes it over. Cancel is
// wired here, but the export button only comes back through `exportButton`, so the caller must
// connect it.
QHBoxLayout* pickDialogButtons(QWidget* parent, DialogRoute* route, QPushButton** exportButton) {
  auto* row = new QHBoxLayout;
  QPushButton* cancel = makeStandardButton(QStringLiteral("取消"), parent);
  cancel->setFixedHeight(34);
  QObject::connect(cancel, &QPushButton::clicked, parent, [route] { route->pop(); });
  *exportButton = makeFilledButton(QStringLiteral("导出"), parent);
  (*exportButton)->setObjectName(QStringLiteral("pickExportStart"));
  (*exportButton)->setFixedHeight(34);
  row->addWidget(cancel);
  row->addWidget(*exportButton);
  return row;
}

}  // namespace

// Passing an empty struct brings the platform's pickers back. The setting outlives the caller, so
// whatever the functions capture must stay alive until they are replaced.
void setPickExportPickersForTesting(PickExportPickers pickers) { pickExportPickers() = std::move(pickers); }
void setPickExportTrackForTesting(PickExportTrack track) { pickExportTrack() = std::move(track); }

// Copies the photos into plain items before the work starts, so a later change of the selection
// doesn't alter a running export. The outcome is passed through unchanged to whoever holds the
// returned future.
QFuture<PickExportOutcome> runPickExportWithOverlay(QWidget* context, const QList<LocalPhotoPtr>& photos,
                                                    PickExportOptions options) {
  QList<PickExportItem> items;
  for (const LocalPhotoPtr& p : photos) items << pickExportItemOf(*p);
  ViewUtilLoading::acquire(QStringLiteral("正在导出..."));
  QPointer<QWidget> where(context);
  // The continuation belongs to the application object, so the overlay is released even if
  // `context` is destroyed during the copy. Only the info bar depends on the widget.
  return runPickPhotoExport(std::move(items), std::move(options), pickExportTrack())
      .then(QCoreApplication::instance(), [where](PickExportOutcome outcome) {
        ViewUtilLoading::release();
        // A stopped export ends silently. Otherwise a failure arrives as text inside the outcome,
        // not as an exception.
        if (where && !outcome.stopped) {
          if (outcome.error) {
            pickExportBar(where, InfoBarSeverity::error, QStringLiteral("导出失败: ") + *outcome.error);
          } else {
            pickExportBar(where, InfoBarSeverity::success, pickExportDoneText(outcome));
          }
        }
        return outcome;
      });
}

// Builds one layout for both modes: star mode gets the filter panel, check mode the summary label,
// and the other pointer stays null. The route and the controller are borrowed, not owned.
PickExportPhotosBody::PickExportPhotosBody(DialogRoute* route, PickPhotoController* controller, bool starMode)
    : route_(route), controller_(controller), star_mode_(starMode), filter_(std::make_unique<PickStarExportFilter>()) {
  setObjectName(starMode ? QStringLiteral("starExportDialog") : QStringLiteral("exportPhotosDialog"));
  setMinimumWidth(440);
  auto* column = columnLayout(this, {24, 24, 24, 24}, 16);
  column->addWidget(pickDialogTitle(QStringLiteral("导出选片"), this));
  if (starMode) {
    // The panel reports a changed filter, which is stored here first. rebuild() then queries with
    // it and shows it back on the panel together with the new count.
    filter_panel_ = new PickExportFilterPanel(
        [this](const PickStarExportFilter& f) {
          *filter_ = f;
          rebuild();
        },
        this);
    column->addWidget(filter_panel_);
  } else {
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("pickExportSummary"));
    summary_->setTextFormat(Qt::RichText);
    summary_->setAttribute(Qt::WA_StyledBackground);
    summary_->setStyleSheet(QStringLiteral("QLabel{color:white;background:rgba(255,255,255,0.05);border-radius:8px;padding:12px;}"));
    summary_->setText(QStringLiteral("当前已选 <span style=\"color:#00E64B\">%1</span> 张照片").arg(controller_->getSelectedCount()));
    column->addWidget(summary_);
  }
  type_row_ = new QWidget(this);
  auto* typeLayout = rowLayout(type_row_, {0, 0, 0, 0});
  auto* typeLabel = new QLabel(QStringLiteral("照片类型："), type_row_);
  typeLabel->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
  typeLayout->addWidget(typeLabel);
  retouched_ = new QRadioButton(QStringLiteral("初修"), type_row_);
  original_ = new QRadioButton(QStringLiteral("原图"), type_row_);
  for (QRadioButton* r : {retouched_, original_}) r->setStyleSheet(QStringLiteral("color:white;"));
  auto* group = new QButtonGroup(type_row_);
  group->addButton(retouched_);
  group->addButton(original_);
  retouched_->setChecked(true);
  typeLayout->addWidget(retouched_);
  typeLayout->addWidget(original_);
  typeLayout->addStretch();
  // Without a preset the row is hidden but still exists, with "初修" checked, so startExport() then
  // sends `useRetouched` as true.
  type_row_->setVisible(controller_->project().presetId.has_value());
  column->addWidget(type_row_);
  raw_ = new QCheckBox(QStringLiteral("同时导出同名 Raw 文件"), this);
  raw_->setObjectName(QStringLiteral("pickExportRaw"));
  raw_->setStyleSheet(QStringLiteral("color:white;"));
  column->addWidget(raw_);
  raw_row_ = new QWidget(this);
  auto* rawLayout = rowLayout(raw_row_, {0, 0, 0, 0});
  auto* rawLabel = new QLabel(QStringLiteral("Raw 文件夹："), raw_row_);
  rawLabel->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
  rawLayout->addWidget(rawLabel);
  raw_folder_label_ = new QLabel(raw_row_);
  raw_folder_label_->setObjectName(QStringLiteral("pickExportRawFolder"));
  raw_folder_label_->setFixedHeight(34);
  raw_folder_label_->setMinimumWidth(10);
  // The label ignores its text's width, so a long folder path can't widen the dialog. rebuild()
  // shortens the path to the width the layout gives.
  raw_folder_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  raw_folder_label_->setStyleSheet(QStringLiteral("QLabel{color:white;background:rgba(255,255,255,0.05);border-radius:4px;padding:0 8px;}"));
  rawLayout->addWidget(raw_folder_label_, 1);
  raw_choose_ = makeStandardButton(QStringLiteral("选择"), raw_row_);
  raw_choose_->setObjectName(QStringLiteral("pickExportRawChoose"));
  raw_choose_->setFixedHeight(34);
  rawLayout->addWidget(raw_choose_);
  raw_row_->setVisible(false);
  column->addWidget(raw_row_);
  connect(raw_, &QCheckBox::toggled, this, [this] { rebuild(); });
  QPointer<PickExportPhotosBody> self(this);
  // The body may be deleted while the picker is open, so the handler holds a guarded pointer and
  // tests it before touching any member. An empty answer keeps the folder chosen earlier.
  connect(raw_choose_, &QPushButton::clicked, this, [self] {
    const QString chosen = pickChooseFolder(self);
    if (!self || chosen.isEmpty()) return;
    self->raw_folder_ = chosen;
    self->rebuild();
  });
  // Sets `export_`, so it has to come before the connect below and before the first rebuild(),
  // which enables or disables that button.
  column->addLayout(pickDialogButtons(this, route_, &export_));
  connect(export_, &QPushButton::clicked, this, [this] { startExport(); });
  rebuild();
}

// Defined here because the header only forward-declares PickStarExportFilter, and unique_ptr needs
// the complete type to delete it.
PickExportPhotosBody::~PickExportPhotosBody() = default;

// Star mode returns the list cached by the last rebuild(), the same one the panel counted. Check
// mode asks the controller at each call.
QList<LocalPhotoPtr> PickExportPhotosBody::exportPhotos() const {
  return star_mode_ ? filtered_ : controller_->selectedPhotoList();
}

// Brings the widgets in line with the state. Call it after a change to the filter, the RAW box or
// the RAW folder; it needs the constructor's widgets to exist.
void PickExportPhotosBody::rebuild() {
  raw_row_->setVisible(raw_->isChecked());
  const QFontMetrics metrics(raw_folder_label_->font());
  // The 16 is the 8px style padding on both sides. A label 300 wide elides at 284, while one 10
  // wide would give -6 and falls back to 40. The full path stays readable in the tooltip.
  raw_folder_label_->setText(metrics.elidedText(raw_folder_, Qt::ElideMiddle, std::max(40, raw_folder_label_->width() - 16)));
  raw_folder_label_->setToolTip(raw_folder_);
  if (star_mode_) {
    filtered_ = controller_->getExportPhotos(filter_->flag, filter_->comparison, filter_->stars);
    filter_panel_->show(*filter_, int(filtered_.size()));
    export_->setEnabled(!filtered_.isEmpty());
  } else {
    export_->setEnabled(controller_->getSelectedCount() > 0);
  }
}

// A cancelled picker leaves the dialog open with its choices. After that the order matters: the
// options, photos and host window are read while the body still exists, then the route is popped,
// and only locals are used from there on.
void PickExportPhotosBody::startExport() {
  QPointer<PickExportPhotosBody> self(this);
  const QString target = pickChooseFolder(this);
  if (!self || target.isEmpty()) return;
  PickExportOptions options;
  options.target = target;
  options.useRetouched = retouched_->isChecked();
  options.withRaw = raw_->isChecked();
  // Passed on even when the RAW box is off; `withRaw` carries the decision.
  options.rawFolder = raw_folder_;
  options.formatTag = star_mode_ ? QStringLiteral("star_mode") : QStringLiteral("check_mode");
  const QList<LocalPhotoPtr> photos = exportPhotos();
  QWidget* window = route_->parentWidget();
  route_->pop();
  runPickExportWithOverlay(window, photos, options);
}

// The same filter dialog serves both list kinds; `kind` changes only the object name, the title
// and, later, the file that is written.
PickStarListBody::PickStarListBody(DialogRoute* route, PickPhotoController* controller, PickListKind kind)
    : route_(route), controller_(controller), kind_(kind), filter_(std::make_unique<PickStarExportFilter>()) {
  setObjectName(kind == PickListKind::text ? QStringLiteral("starExportTxtDialog") : QStringLiteral("starExportExcelDialog"));
  setMinimumWidth(420);
  auto* column = columnLayout(this, {24, 24, 24, 24}, 16);
  column->addWidget(pickDialogTitle(kind == PickListKind::text ? QStringLiteral("导出TXT") : QStringLiteral("导出Excel"), this));
  filter_panel_ = new PickExportFilterPanel(
      [this](const PickStarExportFilter& f) {
        *filter_ = f;
        rebuild();
      },
      this);
  column->addWidget(filter_panel_);
  column->addLayout(pickDialogButtons(this, route_, &export_));
  connect(export_, &QPushButton::clicked, this, [this] { startExport(); });
  rebuild();
}

PickStarListBody::~PickStarListBody() = default;

// Keeps the shown count, the button state and the list to be written on one query result, so the
// file holds just the photos that were counted.
void PickStarListBody::rebuild() {
  filtered_ = controller_->getExportPhotos(filter_->flag, filter_->comparison, filter_->stars);
  filter_panel_->show(*filter_, int(filtered_.size()));
  export_->setEnabled(!filtered_.isEmpty());
}

void PickStarListBody::startExport() {
  const QString suggested = pickListSuggestedName(QStringLiteral("星标照片_"),
                                                  kind_ == PickListKind::text ? QStringLiteral(".txt") : QStringLiteral(".xlsx"));
  QPointer<PickStarListBody> self(this);
  const QString path = pickChooseSaveFile(this, suggested);
  if (!self || path.isEmpty()) return;
  std::function<QByteArray()> build = pickListBuilder(kind_, true, filtered_);
  // Taken before the pop, because the info bars need a widget that stays after the dialog is gone.
  QWidget* window = route_->parentWidget();
  route_->pop();
  // Acquired only once a path is known, so a cancelled picker has nothing to release.
  // pickWriteListReleasingOverlay() gives it back.
  ViewUtilLoading::acquire();
  pickWriteListReleasingOverlay(window, path, std::move(build));
}

void showExportPhotosDialog(QWidget* context, PickPhotoController* controller, bool starMode) {
  if (!controller) return;
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(context, [guarded, starMode](DialogRoute* route) -> QWidget* {
    // The maximum width equals the body's minimum of 440, so only the height, up to 550, is left
    // to the content.
    return pickDialogFrame(new PickExportPhotosBody(route, guarded, starMode), 440, 550);
  });
}

void showStarListExportDialog(QWidget* context, PickPhotoController* controller, PickListKind kind) {
  if (!controller) return;
  QPointer<PickPhotoController> guarded(controller);
  showMyDialog(context, [guarded, kind](DialogRoute* route) -> QWidget* {
    return pickDialogFrame(new PickStarListBody(route, guarded, kind), 420, 400);
  });
}

// An empty selection ends in a warning before the question is asked. Otherwise the work happens in
// the confirm callback, which tests the page and the controller again since either may have gone
// by then.
void exportPickedList(QWidget* context, PickPhotoController* controller, PickListKind kind) {
  if (!controller) return;
  if (controller->getSelectedCount() == 0) {
    pickExportBar(context, InfoBarSeverity::warning, QStringLiteral("尚未选择任何照片"));
    return;
  }
  const bool text = kind == PickListKind::text;
  ConfirmDialogOptions options;
  options.titleSize = 20;
  options.content = text ? QStringLiteral("仅将已选照片的文件名导出到txt文件中")
                         : QStringLiteral("将已选照片的文件名、标签、备注导出到Excel文件中");
  QPointer<QWidget> where(context);
  QPointer<PickPhotoController> guarded(controller);
  showConfirmDialog(
      context,
      [where, guarded, kind, text] {
        if (!where || !guarded) return;
        // Here the overlay goes up before the picker, unlike in the star dialogs, so each way out
        // below must release it: the cancel branch does so itself, the writer does it for the
        // rest.
        ViewUtilLoading::acquire();
        const QString path = pickChooseSaveFile(
            where, pickListSuggestedName(QStringLiteral("已选照片_"), text ? QStringLiteral(".txt") : QStringLiteral(".xlsx")));
        if (path.isEmpty() || !where || !guarded) {
          ViewUtilLoading::release();
          return;
        }
        // The selection is read after the picker closes, so the file holds what is picked at that
        // moment.
        pickWriteListReleasingOverlay(where, path, pickListBuilder(kind, false, guarded->selectedPhotoList()));
      },
      text ? QStringLiteral("确定将已选照片导出到TXT吗？") : QStringLiteral("确定将已选照片导出到Excel吗？"), options);
}

}  // namespace zv

#include "moc_pick_export_dialogs.cpp"
