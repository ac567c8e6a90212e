/*
 * Lets the user narrow a project's photos by mark, optionally name a folder of companion files,
 * and hands the result to a callback. The check boxes edit selection_, and each change runs
 * refresh(), which derives the count, the folder row and the export button's state from the
 * current choices. exportNow() asks for the destination, filters the photos once more, closes the
 * dialog and then calls the callback. The folder pickers are passed in as functions, and system()
 * supplies the real ones.
 */
#include "page/smart_pick/sp_export_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {

// Ties a mark to its check box text. The text is UTF-16 so that the table can be constexpr, and
// becomes a QString when the box is built.
struct SpExportMarkLabel {
  SpExportMarkKind kind;
  const char16_t* label;
};
// The order here is the order of the boxes in the grid and in marks_. markBox() uses the enum's
// number as an index into that list, so this order has to match the enum's values.
constexpr SpExportMarkLabel kSpExportMarks[] = {
    {SpExportMarkKind::normal, u"正常"},          {SpExportMarkKind::closedEye, u"闭眼"},
    {SpExportMarkKind::blur, u"模糊"},            {SpExportMarkKind::overexposure, u"过曝"},
    {SpExportMarkKind::underexposure, u"欠曝"},   {SpExportMarkKind::duplicate, u"重复"},
};

QLabel* spExportText(const QString& text, QWidget* parent, const QString& color = QStringLiteral("white")) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
  return label;
}

}  // namespace

// One raw path beside one path of another kind gives the combined texts, and so does an empty
// list, since neither test finds a photo. A list of one kind is offered the other kind as
// companion.
SpCompanionTexts spCompanionTexts(const QList<SpImage>& photos) {
  const bool raw = std::any_of(photos.cbegin(), photos.cend(), [](const SpImage& p) { return isCameraRawPath(p.path); });
  const bool raster =
      std::any_of(photos.cbegin(), photos.cend(), [](const SpImage& p) { return !isCameraRawPath(p.path); });
  if (raw && !raster) return {QStringLiteral("同时导出同名 JPG 文件"), QStringLiteral("JPG 文件夹：")};
  if (raster && !raw) return {QStringLiteral("同时导出同名 Raw 文件"), QStringLiteral("Raw 文件夹：")};
  return {QStringLiteral("同时导出同名成片（RAW→JPG，JPG/PNG→RAW）"), QStringLiteral("成片文件夹：")};
}

// The initializers follow the member order of the struct: destination first, companion second.
// Swapping them would compile and exchange the two purposes.
SpExportFolderPickers SpExportFolderPickers::system() {
  return {[](QWidget* parent) { return pickFolder(parent, PickerPurpose::exportFolder); },
          [](QWidget* parent) { return pickFolder(parent, PickerPurpose::photos); }};
}

SpExportPhotosDialog::SpExportPhotosDialog(DialogRoute* route, QList<SpImage> photos, SpExportCallback onExport,
                                           SpExportFolderPickers pickers, QWidget* parent)
    : QWidget(parent),
      route_(route),
      photos_(std::move(photos)),
      on_export_(std::move(onExport)),
      pickers_(std::move(pickers)) {
  setObjectName(QStringLiteral("spExportPhotosDialog"));
  auto* v = columnLayout(this, {24, 20, 24, 20}, 14);
  auto* heading = spExportText(QStringLiteral("导出照片"), this);
  heading->setFont(theme::font(18, 600));
  v->addWidget(heading);

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("spExportMarksPanel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the background and the rounding on the panel itself; a bare declaration
  // would pass to the labels and boxes inside it.
  panel->setStyleSheet(QStringLiteral("#spExportMarksPanel{background:rgba(255,255,255,0.05);border-radius:6px;}"));
  auto* pv = columnLayout(panel, {14, 12, 14, 12});
  pv->addWidget(spExportText(QStringLiteral("可选标记："), panel));
  pv->addWidget(spExportText(QStringLiteral("至少命中一项勾选；照片上若仍有未勾选的问题类型，则不导出。"), panel,
                             QStringLiteral("#A1A7A8")));
  auto* grid = new QGridLayout;
  int i = 0;
  for (const SpExportMarkLabel& m : kSpExportMarks) {
    auto* box = new QCheckBox(QString::fromUtf16(m.label), panel);
    box->setObjectName(QStringLiteral("spExportMark%1").arg(int(m.kind)));
    box->setStyleSheet(QStringLiteral("color:white;"));
    // Set before the connection is made: toggled would otherwise call refresh() while count_,
    // companion_ and the folder row do not exist yet.
    box->setChecked(selection_.contains(m.kind));
    connect(box, &QCheckBox::toggled, this, [this, kind = m.kind](bool on) {
      if (on) selection_.insert(kind);
      else selection_.remove(kind);
      refresh();
    });
    // Three boxes a row: the fourth one, i = 3, goes to row 1, column 0.
    grid->addWidget(box, i / 3, i % 3);
    marks_ << box;
    ++i;
  }
  pv->addLayout(grid);
  count_ = new QLabel(panel);
  count_->setObjectName(QStringLiteral("spExportCount"));
  count_->setTextFormat(Qt::RichText);
  count_->setStyleSheet(QStringLiteral("color:white;"));
  pv->addWidget(count_);
  v->addWidget(panel);

  const SpCompanionTexts texts = spCompanionTexts(photos_);
  companion_ = new QCheckBox(texts.checkbox, this);
  companion_->setObjectName(QStringLiteral("spExportCompanion"));
  companion_->setStyleSheet(QStringLiteral("color:white;"));
  connect(companion_, &QCheckBox::toggled, this, [this] { refresh(); });
  v->addWidget(companion_);

  folder_row_ = new QWidget(this);
  auto* fr = rowLayout(folder_row_, {0, 0, 0, 0});
  folder_label_ = spExportText(texts.folder, folder_row_);
  // Undoes the wrapping spExportText() turns on, so the caption stays on one line beside the
  // stretching path.
  folder_label_->setWordWrap(false);
  fr->addWidget(folder_label_);
  folder_text_ = new QLabel(folder_row_);
  folder_text_->setObjectName(QStringLiteral("spExportCompanionFolder"));
  folder_text_->setFixedHeight(34);
  folder_text_->setStyleSheet(QStringLiteral("color:white;background:rgba(255,255,255,0.06);border-radius:4px;padding:0 8px;"));
  fr->addWidget(folder_text_, 1);
  choose_ = makeStandardButton(QStringLiteral("选择"), folder_row_);
  choose_->setObjectName(QStringLiteral("spExportChooseCompanion"));
  connect(choose_, &QPushButton::clicked, this, [this] {
    // An empty result, as from a picker that is not set, leaves the folder chosen earlier in
    // place.
    const QString chosen = pickers_.companion ? pickers_.companion(this) : QString();
    if (!chosen.isEmpty()) companion_folder_ = chosen;
    refresh();
  });
  fr->addWidget(choose_);
  v->addWidget(folder_row_);

  auto* buttons = new QHBoxLayout;
  auto* cancel = makeStandardButton(QStringLiteral("取消"), this);
  export_ = makeFilledButton(QStringLiteral("导出"), this);
  export_->setObjectName(QStringLiteral("spExportGo"));
  buttons->addWidget(cancel, 1);
  buttons->addWidget(export_, 1);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] { route_->pop(); });
  connect(export_, &QPushButton::clicked, this, [this] { exportNow(); });
  // Gives the count, the hidden folder row and the export button their first state, now that every
  // widget refresh() touches exists.
  refresh();
}

// Filters afresh on each call and keeps the order of photos_. With no mark selected the result is
// empty without asking matchesExportSelection().
QList<SpImage> SpExportPhotosDialog::matching() const {
  QList<SpImage> out;
  if (selection_.isEmpty()) return out;
  for (const SpImage& p : photos_) {
    if (SpImageExportMarks::matchesExportSelection(p, selection_)) out << p;
  }
  return out;
}

QCheckBox* SpExportPhotosDialog::markBox(SpExportMarkKind kind) const { return marks_.value(int(kind)); }

// Holds no state of its own, so it can be called after any change, in any order. It must run after
// each change of selection_, companion_ or companion_folder_, or the dialog shows old values.
void SpExportPhotosDialog::refresh() {
  const qsizetype n = matching().size();
  count_->setText(QStringLiteral("符合条件：<b style=\"color:#00E64B\">%1</b> 张").arg(n));
  folder_row_->setVisible(companion_->isChecked());
  const QString folder = companion_folder_.value_or(QString());
  // The 16 pixels are the label's left and right padding of 8 each: a label 200 wide gets a text
  // of at most 184. The floor of 80 covers the time before the layout has given the label its
  // width.
  folder_text_->setText(folder.isEmpty()
                            ? QStringLiteral("未选择")
                            : folder_text_->fontMetrics().elidedText(folder, Qt::ElideMiddle, std::max(80, folder_text_->width() - 16)));
  // With 3 matching photos and the companion switch on, the button stays off until a folder is
  // chosen; with the switch off, the 3 photos are enough.
  export_->setEnabled(n > 0 && (!companion_->isChecked() || !folder.isEmpty()));
}

void SpExportPhotosDialog::exportNow() {
  const QString destination = pickers_.destination ? pickers_.destination(this) : QString();
  // No destination means no export, and the dialog stays open with its choices.
  if (destination.isEmpty()) return;
  const QList<SpImage> photos = matching();
  const bool withCompanions = companion_->isChecked();
  // A folder chosen before the switch was turned off again is not passed on.
  const QString companion = withCompanions ? companion_folder_.value_or(QString()) : QString();
  // Closing the route may delete this dialog, so all the callback needs is copied to locals first
  // and no member is read after pop().
  SpExportCallback callback = on_export_;
  route_->pop();
  if (callback) callback(photos, destination, withCompanions, companion);
}

void showSpExportPhotosDialog(QWidget* context, QList<SpImage> photos, SpExportCallback onExport,
                              SpExportFolderPickers pickers) {
  showMyDialog(context, [photos, onExport, pickers](DialogRoute* route) {
    CommonDialogConfig config;
    config.maxWidth = 440;
    config.maxHeight = 620;
    // The body draws its own heading, so the dialog's header would show a second one.
    config.showHeader = false;
    return new CommonDialog(
        config,
        [&](QWidget* surface) {
          auto* body = new SpExportPhotosDialog(route, photos, onExport, pickers, surface);
          body->setFixedWidth(int(config.maxWidth));
          return body;
        },
        route);
  });
}

}  // namespace zv

#include "moc_sp_export_dialog.cpp"
