/*
 * Shows the tags of one image file in a table and copies them as text. pickAndLoad() clears the
 * old result, starts the read on the worker pool and stores either the entries or an error text
 * once it ends. All display goes through sync(), which derives each widget's state from the path,
 * the entries, the error and the loading flag, and hands the entries to the table model. A
 * generation number keeps a read that has been overtaken by a newer one from changing the dialog.
 */
#include "page/tools/exif_viewer/exif_viewer_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QStackedWidget>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/feedback/view_util.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/errors/error_format.h"
#include "utils/exif/exif_tag_zh.h"
#include "service/tools/tool_work_pool.h"

namespace zv {

namespace {

// Limits only what the value column and its tooltip show. copyExif() works on the entries
// themselves, which stay at full length.
constexpr int kExifShownValueLimit = 1200;
}

// The rows are made as they scroll into view: a RAW file holds hundreds of
// tags, too many to build as widgets at once on the interface thread.
class ExifTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // The list may only change between the begin and end calls, because the attached view drops its
  // indexes and asks for the row count again at the end. The reset also clears the selection.
  void setEntries(const QList<ExifTableEntry>& entries) {
    beginResetModel();
    entries_ = entries;
    endResetModel();
  }
  // The table is flat: only the invalid root index has rows and columns, and a cell reports none
  // below it.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(entries_.size()); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= entries_.size()) return {};
    const ExifTableEntry& e = entries_[index.row()];
    if (role == Qt::FontRole && index.column() == 0) {
      // Only the weight is set on this font, so the view fills in the rest, such as the 12px size,
      // from its own font.
      QFont bold;
      bold.setWeight(QFont::DemiBold);
      return bold;
    }
    // The tooltip gives the same text as the cell, so an entry cut off by a narrow column can be
    // read by hovering over it.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
      case 0: return e.name;
      case 1: return zhExifTagDescription(e.name);
      default: return truncateExifValue(e.value, kExifShownValueLimit);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList titles{QStringLiteral("标签"), QStringLiteral("描述"), QStringLiteral("值")};
    // value() returns an empty string for a section outside the three titles, where an index
    // operator would not be valid.
    return titles.value(section);
  }

 private:
  QList<ExifTableEntry> entries_;
};

ExifViewerDialogServices defaultExifViewerDialogServices() {
  ExifViewerDialogServices s;
  s.pickImage = [](QWidget* parent) {
    return pickOpenFile(parent, PickerPurpose::photos,
                        photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                           QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".webp"),
                                           QStringLiteral(".heic"), QStringLiteral(".heif")}),
                        QStringLiteral("选择图片"));
  };
  // The path is copied into the task, since the reference passed in may be gone by the time a
  // worker thread picks the task up.
  s.read = [](const QString& path) { return QtConcurrent::run(toolWorkPool(), [path] { return readExifTable(path); }); };
  s.copy = [](const QString& text) { QApplication::clipboard()->setText(text); };
  return s;
}

ExifViewerDialog::ExifViewerDialog(QSize window, ExifViewerDialogServices services, QWidget* parent)
    : ToolDialogFrame(QStringLiteral("查看图片 EXIF"), parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("exifViewerDialog"));
  const int width = std::clamp(window.width() - 48, 520, 880);
  const int bodyHeight = std::clamp(int(window.height() * 0.62), 420, 720);
  // The 0.9 share of the window height wins over the minimum body height. For a window 500 high,
  // 0.62 gives 310, which is raised to 420; with 51 added that is 471, and the cap brings it down
  // to 450.
  setFrameSize(QSize(width, std::min(bodyHeight + 51, int(window.height() * 0.9))));

  repick_ = toolPlainButton(QStringLiteral("重选图片"), header());
  repick_->setObjectName(QStringLiteral("exifRepick"));
  // The cast is unchecked, so the header's layout has to be a QHBoxLayout. Index 2 places the
  // button after the first two items there.
  static_cast<QHBoxLayout*>(header()->layout())->insertWidget(2, repick_);
  connect(repick_, &QPushButton::clicked, this, [this] {
    if (!loading_) pickAndLoad();
  });

  // sync() selects these pages by number: 0 before a file has been picked, 1 afterwards.
  stack_ = new QStackedWidget(this);
  auto* empty = new QWidget(stack_);
  auto* emptyColumn = columnLayout(empty, {20, 14, 20, 20});
  emptyColumn->addWidget(toolFieldLabel(QStringLiteral("JPEG、PNG、TIFF、WebP、HEIC 等（以实际解析为准）"), empty));
  emptyColumn->addWidget(toolEmptyDropSquare(QString(), 220, [this] { pickAndLoad(); }, empty), 1);
  stack_->addWidget(empty);

  auto* withFile = new QWidget(stack_);
  auto* column = columnLayout(withFile, {20, 14, 20, 16}, 10);
  auto* card = new QWidget(withFile);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("background: #2A2A2D; border-radius: 8px;"));
  auto* cardRow = new QHBoxLayout(card);
  auto* names = new QVBoxLayout;
  fileName_ = new QLabel(card);
  fileName_->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
  filePath_ = new QLabel(card);
  filePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  filePath_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  names->addWidget(fileName_);
  names->addWidget(filePath_);
  cardRow->addLayout(names, 1);
  copy_ = toolFilledButton(QStringLiteral("复制EXIF"), card);
  copy_->setObjectName(QStringLiteral("exifCopy"));
  copy_->setFixedWidth(100);
  cardRow->addWidget(copy_);
  connect(copy_, &QPushButton::clicked, this, &ExifViewerDialog::copyExif);
  column->addWidget(card);
  banner_ = new QLabel(withFile);
  banner_->setObjectName(QStringLiteral("exifBanner"));
  banner_->setWordWrap(true);
  banner_->setStyleSheet(QStringLiteral("color: white; background: rgba(255,140,0,30); border-left: 3px solid #FF8C00; "
                                        "padding: 8px; font-size: 12px;"));
  column->addWidget(banner_);

  // Again chosen by number in sync(): page 0 is the message for an empty list, page 1 the table.
  tableStack_ = new QStackedWidget(withFile);
  auto* none = new QLabel(QStringLiteral("当前文件未解析到 EXIF 标签"), tableStack_);
  none->setAlignment(Qt::AlignCenter);
  none->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 14px;"));
  tableStack_->addWidget(none);
  auto* tableBox = new QWidget(tableStack_);
  auto* tableColumn = columnLayout(tableBox, {0, 0, 0, 0});
  tableCount_ = toolFieldLabel(QString(), tableBox);
  tableCount_->setAlignment(Qt::AlignRight);
  tableColumn->addWidget(tableCount_);
  table_ = new QTableView(tableBox);
  table_->setObjectName(QStringLiteral("exifTable"));
  // setModel() does not take ownership, so the table is made the model's parent and deletes it.
  model_ = new ExifTableModel(table_);
  table_->setModel(model_);
  // Fixed rows of 30 pixels spare the view from measuring cell contents, which would undo the
  // benefit of making rows only as they scroll into view.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(30);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The widths have to follow setModel(), because the header has no columns to resize until a
  // model supplies them. The last column takes the remaining width.
  table_->setColumnWidth(0, 200);
  table_->setColumnWidth(1, 168);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setStyleSheet(QStringLiteral("QTableView { color: white; background: #1F1F21; alternate-background-color: #262628; "
                                       "border: none; gridline-color: transparent; font-size: 12px; }"
                                       "QHeaderView::section { color: rgba(255,255,255,150); background: #1F1F21; border: none; "
                                       "padding: 4px; }"));
  tableColumn->addWidget(table_, 1);
  tableStack_->addWidget(tableBox);
  column->addWidget(tableStack_, 1);
  stack_->addWidget(withFile);
  body()->addWidget(stack_, 1);
  // Styled once here, not in the first frame after the picker closes.
  withFile->ensurePolished();
  sync();
}

// A cancelled choice returns a finished future and leaves the shown file untouched. Otherwise the
// state is reset and shown before the read starts, so the old file's tags never appear under the
// new name.
QFuture<void> ExifViewerDialog::pickAndLoad() {
  const QString path = services_.pickImage ? services_.pickImage(this) : QString();
  if (path.isEmpty()) return QtFuture::makeReadyFuture();
  loading_ = true;
  errorText_.reset();
  currentPath_ = path;
  entries_.clear();
  sync();
  // Each read remembers its own number. If read 1 ends after read 2 has started, it finds 2 in
  // generation_ and leaves the entries, the error and the loading flag to read 2.
  const quint64 generation = ++generation_;
  // Shared because the continuation must finish the same promise whose future is returned below,
  // and a QPromise cannot be copied.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QPointer<ExifViewerDialog> self(this);
  // Passing this as the context runs the continuation on the dialog's thread, where widgets may be
  // touched. It takes the future instead of the list so that it also runs after a failed read;
  // result() then rethrows the failure inside the try block.
  services_.read(path).then(this, [self, generation, done](QFuture<QList<ExifTableEntry>> f) {
    if (self && generation == self->generation_) {
      try {
        self->entries_ = f.result();
        // A read that succeeds without finding tags is also reported in the banner, with its own
        // text.
        if (self->entries_.isEmpty()) {
          self->errorText_ = QStringLiteral("未解析到 EXIF 标签（可能无 EXIF 或格式不受支持）");
        }
      } catch (...) {
        self->entries_.clear();
        // The reader's failures carry their Chinese reason, also when the
        // worker's future wrapped them.
        self->errorText_ = QStringLiteral("读取失败：") + formatUserFailure(QString(), std::current_exception());
      }
      self->loading_ = false;
      self->sync();
    }
    // Outside the generation check, so the caller of an overtaken read is released too. For the
    // current read it comes after sync(), so a waiting caller finds the table already filled.
    done->finish();
  });
  return done->future();
}

void ExifViewerDialog::copyExif() {
  if (entries_.isEmpty()) return;
  if (services_.copy) services_.copy(exifTableClipboardText(entries_));
  InfoBarOptions bar;
  bar.content = QStringLiteral("已复制 EXIF");
  bar.severity = InfoBarSeverity::success;
  bar.context = QPointer<QWidget>(this);
  ViewUtil::showInfoBar(bar);
}

// Can be called at any time once the constructor has built the widgets, as it only reads the state
// fields.
void ExifViewerDialog::sync() {
  stack_->setCurrentIndex(currentPath_ ? 1 : 0);
  repick_->setVisible(currentPath_.has_value());
  repick_->setEnabled(!loading_);
  repick_->setText(loading_ ? QStringLiteral("读取中…") : QStringLiteral("重选图片"));
  if (currentPath_) {
    fileName_->setText(QFileInfo(*currentPath_).fileName());
    filePath_->setText(*currentPath_);
  }
  // Also off during a read, because pickAndLoad() empties the entries before it starts.
  copy_->setEnabled(!entries_.isEmpty());
  banner_->setVisible(errorText_.has_value());
  banner_->setText(errorText_.value_or(QString()));
  tableStack_->setCurrentIndex(entries_.isEmpty() ? 0 : 1);
  tableCount_->setText(QStringLiteral("%1 项").arg(entries_.size()));
  model_->setEntries(entries_);
}

}  // namespace zv
