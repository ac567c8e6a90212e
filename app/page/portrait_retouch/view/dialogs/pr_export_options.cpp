/*
 * Builds the pieces of the export dialogs: option lists, radio rows, the folder row and the dark
 * palette. Option lists are pairs of label and value, and buildPrRadioGroup makes the value the
 * button's id, so a dialog reads the choice back with checkedId() and needs no lookup table.
 * Widgets are created without a parent and are owned once the caller puts them in a layout. The
 * folder box keeps the full path apart from the shortened text on display.
 */
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"
#include "page/component/controls/file_pickers.h"

#include "page/component/controls/app_buttons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zv {

// The enum value becomes the button id and is cast back by the dialog, so label and value must
// stay paired. A total of 12 gives "全部 (12)".
QList<QPair<QString, int>> prExportScopeOptions(const PrExportCounts& c) {
  return {{QStringLiteral("全部 (%1)").arg(c.total), int(PrExportScope::all)},
          {QStringLiteral("已选 (%1)").arg(c.selected), int(PrExportScope::selected)},
          {QStringLiteral("已修 (%1)").arg(c.edited), int(PrExportScope::edited)},
          {QStringLiteral("未修 (%1)").arg(c.unedited), int(PrExportScope::unedited)}};
}

// kPrDefaultExportQuality has to be one of these values, or no button starts checked and the
// dialog reads a quality of -1.
QList<QPair<QString, int>> prExportQualityOptions() {
  return {{QStringLiteral("最佳"), 98}, {QStringLiteral("高"), 95}, {QStringLiteral("中"), 85}, {QStringLiteral("低"), 70}};
}

// 0 stands for the photo's own size and is the default. The others carry their pixel count as id
// and label: 2000 becomes "2000·px".
QList<QPair<QString, int>> prExportSizeOptions() {
  QList<QPair<QString, int>> out{{QStringLiteral("原图"), 0}};
  for (int px : {4000, 2000, 1000}) out.append({QString::number(px) + QChar(0x00B7) + QStringLiteral("px"), px});
  return out;
}

QLabel* prCaption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("color:#cccccc;font-size:13px;"));
  return label;
}

// Qt passes the palette on to child widgets, except for roles a child has set itself, as the radio
// buttons do for Text and Base.
void applyPrDialogPalette(QWidget* root) {
  QPalette p = root->palette();
  p.setColor(QPalette::Base, QColor(0x3A, 0x3A, 0x3C));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(0x00, 0xE6, 0x4B));
  root->setPalette(p);
}

QWidget* buildPrRadioGroup(const QString& title, const QList<QPair<QString, int>>& options, int initial,
                           QButtonGroup** group, const QString& objectName) {
  auto* box = new QWidget;
  box->setObjectName(objectName);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(prCaption(title));
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  // A child of the box, so the pointer handed out through `group` is valid only as long as the
  // returned widget.
  auto* buttons = new QButtonGroup(box);
  for (const auto& [label, value] : options) {
    auto* radio = new QRadioButton(label, box);
    radio->setStyleSheet(QStringLiteral("QRadioButton{color:white;font-size:13px;}"));
    // Needs distinct values in `options`, with `initial` among them.
    radio->setChecked(value == initial);
    // The chosen option's dot in the accent, so it stands out on the dark card.
    QPalette accent = radio->palette();
    accent.setColor(QPalette::Text, QColor(0x00, 0xE6, 0x4B));
    accent.setColor(QPalette::Base, QColor(0x3A, 0x3A, 0x3C));
    radio->setPalette(accent);
    // An id of -1 would make Qt assign one of its own, so values must not be -1; 0 is fine.
    buttons->addButton(radio, value);
    row->addWidget(radio);
  }
  row->addStretch();
  column->addLayout(row);
  *group = buttons;
  return box;
}

PrFolderRow buildPrFolderRow(const QString& caption, const QString& buttonText) {
  PrFolderRow r;
  r.widget = new QWidget;
  auto* column = new QVBoxLayout(r.widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(prCaption(caption));
  auto* row = new QHBoxLayout;
  r.path = new PrElidedLabel;
  r.path->setObjectName(QStringLiteral("prFolderPath"));
  r.path->setMinimumWidth(120);
  // Ignored keeps the text's width out of the layout. Otherwise a long path would widen the
  // dialog, and each newly cut text would ask for a different width.
  r.path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  r.path->setFixedHeight(32);
  r.choose = makeStandardButton(buttonText);
  r.choose->setObjectName(QStringLiteral("prFolderChoose"));
  row->addWidget(r.path, 1);
  row->addWidget(r.choose);
  column->addLayout(row);
  return r;
}

// text() returns the cut version, so fullText() reads full_. A direct setText() would be
// overwritten at the next resize.
void PrElidedLabel::setFullText(const QString& text) {
  full_ = text;
  elide();
}

void PrElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // Cuts again from the full text, so characters come back when the label grows.
  elide();
}

void PrElidedLabel::elide() {
  // The 16 equals the two 8 px side paddings in showPrFolder's style sheet, so the two should
  // change together. With no margin, a width of 200 leaves 184, while 30 would leave 14 and is
  // raised to 20.
  const int room = std::max(20, contentsRect().width() - 2 * margin() - 16);
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
}

void showPrFolder(PrElidedLabel* label, const QString& folder, const QString& placeholder) {
  const bool none = folder.isEmpty();
  // The label may be cut, so the tooltip carries the whole path; the placeholder gets none.
  label->setToolTip(none ? QString() : folder);
  // Set before the text because the style sheet sets the font size, and the cut is measured with
  // the label's font.
  label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:#1E1E20;border:1px solid #3B3B3B;"
                                      "border-radius:4px;padding:0 8px;font-size:13px;}")
                           .arg(none ? QStringLiteral("#808080") : QStringLiteral("white")));
  label->setFullText(none ? placeholder : folder);
}

// Uses the same purpose key under which PrExportDialog remembers a confirmed folder.
QString pickFolderWithSystemDialog(QWidget* parent) {
  return pickFolder(parent, PickerPurpose::exportFolder, QStringLiteral("选择保存位置"));
}

}  // namespace zv

#include "moc_pr_export_options.cpp"
