/*
 * Builds the dialog that turns a list of photos into PDF files: the photo grid on one side, the
 * page settings and export button on the other. The controller holds the state. Widgets pass what
 * the user does to it, its changed signal runs sync(), and sync() writes the state back into the
 * widgets. The sort menu and the enlarged preview are built anew each time they open. While an
 * export runs, sync() locks the controls and the closing of the dialog.
 */
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/desktop_image_drop_target.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/tools/tool_photo_grid.h"
#include "page/tools/tool_photo_panel.h"
#include "page/tools/tool_run_controls.h"
#include "page/tools/tool_settings_widgets.h"
#include "service/photo_cache/photo_decode.h"

namespace zv {

namespace {

// Longest side, in pixels, of the enlarged preview: a 6000 × 4000 photo is decoded at 2400 × 1600.
constexpr int kPdfPreviewDecodeSide = 2400;

// The position in this list is the sort key handed to the controller, so the order must match the
// controller's numbering.
const QStringList& pdfSortLabels() {
  static const QStringList labels{QStringLiteral("默认"),     QStringLiteral("文件名"), QStringLiteral("创建时间"),
                                  QStringLiteral("修改时间"), QStringLiteral("大小"),   QStringLiteral("类型")};
  return labels;
}

QString pdfRadioStyle() {
  return QStringLiteral("QRadioButton { color: rgba(255,255,255,128); font-size: 13px; }"
                        "QRadioButton:checked { color: white; }");
}

// "[caption]", then two exclusive choices side by side in [column]; the
// second is named [secondName].
void addPdfChoicePair(QVBoxLayout* column, QWidget* settings, const QString& caption, const QString& firstText,
                      const QString& secondText, const QString& secondName, QRadioButton** first,
                      QRadioButton** second) {
  column->addWidget(toolFieldLabel(caption, settings));
  auto* row = new QHBoxLayout;
  *first = new QRadioButton(firstText, settings);
  *second = new QRadioButton(secondText, settings);
  (*second)->setObjectName(secondName);
  // Radio buttons with the same parent exclude each other by default, and both pairs of this
  // dialog sit in the same settings panel. A group of its own for each pair keeps a click on the
  // orientation from clearing the export mode.
  auto* group = new QButtonGroup(settings);
  for (QRadioButton* b : {*first, *second}) {
    b->setStyleSheet(pdfRadioStyle());
    group->addButton(b);
    row->addWidget(b);
  }
  column->addLayout(row);
}

// The enlarged photo: decoded on a worker at a bounded size.
class PdfPreviewBody : public QWidget {
 public:
  PdfPreviewBody(const QString& path, QWidget* parent) : QWidget(parent), slot_(new CachedPhotoSlot(this)) {
    auto* column = columnLayout(this, {0, 0, 0, 0});
    viewport_ = new ZoomableViewport(this);
    viewport_->setObjectName(QStringLiteral("pdfPreviewViewport"));
    column->addWidget(viewport_);
    failed_ = new QLabel(QStringLiteral("无法加载图片"), this);
    failed_->setAlignment(Qt::AlignCenter);
    failed_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    failed_->hide();
    column->addWidget(failed_);
    // Connected before the request below, so the handler is in place however soon the picture
    // arrives. A null image means the decode failed, and the label then takes the viewport's
    // place.
    QObject::connect(slot_, &CachedPhotoSlot::arrived, this, [this, path] {
      if (slot_->image().isNull()) {
        viewport_->hide();
        failed_->show();
        return;
      }
      viewport_->setImage(slot_->image(), path);
    });
    // The prefix keeps this decode apart from others keyed by the same path. The job captures only
    // the path and touches no widget, so it does not depend on the box still being open.
    slot_->request(QStringLiteral("pdfpreview|") + path, [path] {
      // A photo whose size cannot be read gives a null image, which the handler above shows as the
      // failure text.
      QSize size = uprightPhotoSize(path);
      if (!size.isValid()) return QImage();
      // Photos are only ever shrunk: 3000 × 6000 becomes 1200 × 2400, while 1200 × 800 keeps its
      // size.
      if (std::max(size.width(), size.height()) > kPdfPreviewDecodeSide) {
        size.scale(kPdfPreviewDecodeSide, kPdfPreviewDecodeSide, Qt::KeepAspectRatio);
      }
      return decodeUprightAt(path, size);
    });
  }

 private:
  CachedPhotoSlot* slot_;
  ZoomableViewport* viewport_ = nullptr;
  QLabel* failed_ = nullptr;
};

// Reports its fixed size as the hint too; otherwise the hint would come from the layout inside,
// and whoever sizes the box by it would get another value.
class PdfPreviewBox : public QWidget {
 public:
  explicit PdfPreviewBox(QSize size) { setFixedSize(size); }
  QSize sizeHint() const override { return size(); }
};

}  // namespace

// Wires the real pickers and exporter. Callers may swap single members, as each is a plain
// function object.
ImageToPdfDialogServices defaultImageToPdfDialogServices() {
  ImageToPdfDialogServices s;
  s.exportPdf = [](const QStringList& paths, const QString& output, const ImageToPdfParams& params) {
    return exportImagesToPdfWithProgress(paths, output, params);
  };
  s.pickImages = toolPhotoPicker();
  // A merged export writes one document and so asks for a file name; one PDF per image needs only
  // a folder.
  s.pickDestination = [](QWidget* parent, bool merged) {
    if (merged) {
      return pickSaveFile(parent, PickerPurpose::exportFolder, QStringLiteral("图片合集.pdf"), QStringLiteral("PDF (*.pdf)"),
                          QStringLiteral("保存 PDF"));
    }
    // The folder picker is itself a function, made here with its title and called at once.
    return toolExportFolderPicker(QStringLiteral("选择导出位置"))(parent);
  };
  return s;
}

ImageToPdfDialog::ImageToPdfDialog(QSize window, ImageToPdfDialogServices services, QWidget* parent)
    : ToolPhotoListDialog(QStringLiteral("图片转 PDF"), std::move(services), parent) {
  setObjectName(QStringLiteral("imageToPdfDialog"));
  setWindowShare(window, 0.9);
  // The destination callback is kept by the controller, so it holds the dialog weakly. With the
  // dialog gone, or no picker supplied, it returns an empty string, the same answer as a cancelled
  // picker.
  QPointer<ImageToPdfDialog> self(this);
  // Made before the widgets, because the connections below need it as receiver and sync() reads
  // from it.
  controller_ = new ImageToPdfToolController(
      services_.exportPdf,
      [self](bool merged) {
        return self && self->services_.pickDestination ? self->services_.pickDestination(self, merged) : QString();
      },
      toolRunHooks(this), this);
  flyout_ = new AppFlyoutController(this);

  auto* photos = new QWidget(this);
  auto* photoColumn = columnLayout(photos, {20, 12, 20, 14});
  auto* toolbar = new QHBoxLayout;
  toolbar->addWidget(makeCountLabel(photos, QStringLiteral("pdfCount")));
  toolbar->addStretch(1);
  sort_ = toolPlainButton(QStringLiteral("⇅ 排序"), photos);
  sort_->setObjectName(QStringLiteral("pdfSort"));
  clear_ = toolPlainButton(QStringLiteral("清空"), photos);
  clear_->setObjectName(QStringLiteral("pdfClear"));
  add_ = toolFilledButton(QStringLiteral("添加图片"), photos);
  add_->setObjectName(QStringLiteral("pdfAdd"));
  add_->setFixedSize(96, 32);
  toolbar->addWidget(sort_);
  toolbar->addWidget(clear_);
  toolbar->addWidget(add_);
  photoColumn->addLayout(toolbar);
  connect(sort_, &QPushButton::clicked, this, &ImageToPdfDialog::openSortMenu);
  connect(clear_, &QPushButton::clicked, controller_, &ImageToPdfToolController::clearAll);
  connect(add_, &QPushButton::clicked, this, [this] { pickImages(); });

  ToolPhotoGridOptions gridOptions;
  gridOptions.columns = 6;
  gridOptions.spacing = 8;
  gridOptions.hoverButtons = true;
  addPhotoStack(photos, photoColumn, QStringLiteral("拖拽 JPG / PNG 到此处，或点击添加"), 200, gridOptions);
  connect(grid_, &ToolPhotoGrid::removeRequested, controller_, &ImageToPdfToolController::removeAt);
  connect(grid_, &ToolPhotoGrid::previewRequested, this, &ImageToPdfDialog::showPreview);

  QWidget* settings = nullptr;
  // The call fills in settings, the panel that becomes the parent of the controls added to column.
  QVBoxLayout* column = toolSplitBody(this, photos, &settings);
  column->addWidget(toolHeading(QStringLiteral("输出设置"), settings));
  column->addWidget(toolFieldLabel(QStringLiteral("纸张大小"), settings));
  // The index is the paper value given to the controller: 0 is A4, 1 is A3, 2 the photo's own
  // size. Reordering the entries would change their meaning.
  paper_ = toolComboBox({QStringLiteral("A4  210×297 mm"), QStringLiteral("A3  297×420 mm"), QStringLiteral("原图尺寸")},
                        settings);
  paper_->setObjectName(QStringLiteral("pdfPaper"));
  column->addWidget(paper_);
  // The activated signal fires only for the user's choice. When sync() sets the index in code,
  // nothing goes back to the controller, so there is no loop; clicked on the radio buttons below
  // serves the same end.
  connect(paper_, &QComboBox::activated, controller_, &ImageToPdfToolController::setPaper);
  addPdfChoicePair(column, settings, QStringLiteral("方向"), QStringLiteral("纵向"), QStringLiteral("横向"),
                   QStringLiteral("pdfLandscape"), &portrait_, &landscape_);
  connect(portrait_, &QRadioButton::clicked, this, [this] { controller_->setOrientation(0); });
  connect(landscape_, &QRadioButton::clicked, this, [this] { controller_->setOrientation(1); });
  column->addWidget(toolFieldLabel(QStringLiteral("页面边距"), settings));
  // As with the paper, the index is the value: 0 wide, 1 narrow, 2 none.
  margin_ = toolComboBox({QStringLiteral("宽边距"), QStringLiteral("窄边距"), QStringLiteral("无边距")}, settings);
  margin_->setObjectName(QStringLiteral("pdfMargin"));
  column->addWidget(margin_);
  connect(margin_, &QComboBox::activated, controller_, &ImageToPdfToolController::setMargin);
  addPdfChoicePair(column, settings, QStringLiteral("导出方式"), QStringLiteral("合并导出"), QStringLiteral("逐个导出"),
                   QStringLiteral("pdfPerImage"), &merged_, &perImage_);
  connect(merged_, &QRadioButton::clicked, this, [this] { controller_->setMergeExport(true); });
  connect(perImage_, &QRadioButton::clicked, this, [this] { controller_->setMergeExport(false); });
  column->addStretch(1);
  progress_ = toolProgressBox(settings, false, true);
  progress_.text->setObjectName(QStringLiteral("pdfProgressText"));
  progress_.text->setWordWrap(true);
  // The text wraps, so the cap keeps a long message from pushing the export button around.
  progress_.text->setMaximumHeight(36);
  column->addWidget(progress_.box);
  export_ = addRunButton(column, settings, QStringLiteral("导出"), QStringLiteral("pdfExport"), 0,
                         [this] { return controller_->runExport(); });

  setListCloseQuestion(QStringLiteral("关闭「图片转 PDF」？"),
                       QStringLiteral("列表里的图片只是暂存在本窗口中，关闭后会被清空；若还没导出 PDF，需要重新添加图片。"));
  connect(controller_, &ImageToPdfToolController::changed, this, &ImageToPdfDialog::sync);
  // No change has been signalled yet, so the first call fills the widgets from the controller's
  // starting values.
  sync();
}

// Closes an open sort menu while the dialog is still whole; the flyout controller is a child and
// is destroyed only after this body has run.
ImageToPdfDialog::~ImageToPdfDialog() { flyout_->dismissIfOpen(); }

// Builds a fresh menu from the controller's current sort key and direction, so the marks need no
// updating in place. Choosing an entry applies it and opens the menu again.
void ImageToPdfDialog::openSortMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pdfSortMenu"));
  menu->setStyleSheet(QStringLiteral("QMenu { color: white; background: #2A2A2D; } QMenu::item:selected { background: #3A3A3D; }"));
  auto* keys = new QActionGroup(menu);
  for (int i = 0; i < pdfSortLabels().size(); ++i) {
    QAction* a = menu->addAction(pdfSortLabels()[i]);
    a->setCheckable(true);
    a->setChecked(controller_->sortKey == i);
    keys->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
      controller_->setSortKey(i);
      // The zero timer lets the old menu finish handling its click before a new one is built. With
      // the dialog as context, the call is dropped if the dialog is destroyed first.
      QTimer::singleShot(0, this, &ImageToPdfDialog::openSortMenu);  // the menu stays up with the new marks
    });
  }
  menu->addSeparator();
  // A second group, so that one sort key and one direction can be marked at the same time.
  auto* directions = new QActionGroup(menu);
  for (bool ascending : {true, false}) {
    QAction* a = menu->addAction(ascending ? QStringLiteral("递增") : QStringLiteral("递减"));
    a->setCheckable(true);
    a->setChecked(controller_->sortAscending == ascending);
    directions->addAction(a);
    connect(a, &QAction::triggered, this, [this, ascending] {
      controller_->setSortAscending(ascending);
      QTimer::singleShot(0, this, &ImageToPdfDialog::openSortMenu);
    });
  }
  // The menu's top left corner goes to the button's bottom left, in screen coordinates.
  flyout_->showFlyout(menu, sort_->mapToGlobal(QPoint(0, sort_->height())));
}

// Shows one photo enlarged in a modal box over the dialog, with its file name and a close button
// above it.
void ImageToPdfDialog::showPreview(const QString& path) {
  const QSize win = toolWindowSize(this);
  DialogOptions options;
  options.barrierColor = QColor(0, 0, 0, qRound(0.48 * 255));
  showMyDialog(this, [&](DialogRoute*) -> QWidget* {
    // Nine tenths of the window within fixed bounds: a 1200 × 800 window gives 980 × 720, since
    // 1080 is over the width limit. In a very small window the lower bounds win and the box can be
    // larger than the window.
    auto* box = new PdfPreviewBox(QSize(std::clamp(int(win.width() * 0.9), 520, 980),
                                        std::clamp(int(win.height() * 0.9), 420, 860)));
    box->setObjectName(QStringLiteral("pdfPreviewBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("background: #1F1F21;"));
    auto* column = columnLayout(box, {0, 0, 0, 0}, 0);
    auto* title = new QWidget(box);
    title->setFixedHeight(44);
    auto* titleRow = rowLayout(title, {14, 0, 0, 0});
    auto* name = new QLabel(toolFileNameOf(path), title);
    name->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    titleRow->addWidget(name, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), title);
    close->setFixedSize(44, 44);
    close->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
    connect(close, &QPushButton::clicked, box, [box] { popCurrentRoute(box); });
    titleRow->addWidget(close);
    column->addWidget(title);
    column->addWidget(toolDivider(false, box));
    auto* picture = new PdfPreviewBody(path, box);
    picture->setStyleSheet(QStringLiteral("background: black;"));
    // The stretch gives the picture all the height left under the title bar and divider.
    column->addWidget(picture, 1);
    return box;
  }, options);
}

// Copies the controller's state into the widgets and never the other way, so it can run after any
// change, however small.
void ImageToPdfDialog::sync() {
  const auto& c = *controller_;
  const bool idle = !c.exporting;
  syncPhotoList(QStringLiteral("共 %1 张").arg(c.photos.size()), idle);
  // Sorting and clearing also need at least one photo, while adding needs only that no export
  // runs.
  sort_->setEnabled(idle && !c.photos.isEmpty());
  clear_->setEnabled(idle && !c.photos.isEmpty());
  add_->setEnabled(idle);
  paper_->setCurrentIndex(c.paper);
  margin_->setCurrentIndex(c.margin);
  // An exclusive group ignores unchecking its checked button. Going from portrait to landscape,
  // the first line therefore does nothing and the second switches both; going back, the first line
  // does the work. Setting both buttons covers either direction.
  portrait_->setChecked(c.orientation == 0);
  landscape_->setChecked(c.orientation == 1);
  merged_->setChecked(c.mergeExport);
  perImage_->setChecked(!c.mergeExport);
  for (QWidget* w : std::initializer_list<QWidget*>{paper_, margin_, portrait_, landscape_, merged_, perImage_}) {
    w->setEnabled(idle);
  }
  syncToolProgress(progress_, c.exporting, c.progressPercent, {}, c.progressText);
  syncToolRunButton(export_, c.exporting, QStringLiteral("导出"), QStringLiteral("导出中…"), idle);
  // Closing is blocked during an export and allowed again by the sync() that follows its end.
  setCloseEnabled(idle);
}

}  // namespace zv
