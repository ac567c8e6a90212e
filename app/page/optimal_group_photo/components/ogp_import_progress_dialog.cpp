/*
 * Shows a running import and turns its close button into a confirmed cancel. The page's hooks open
 * the dialog on a route and hand back a handle with a future and a close function. The
 * controller's changed signal leads to refresh, which copies the items into rows that paint
 * themselves from their stored copy. The first paint, or an earlier close, finishes the future, so
 * a caller can wait until the dialog has really appeared. The dialog does not own the controller
 * and watches it through a QPointer.
 */
#include "page/optimal_group_photo/components/ogp_import_progress_dialog.h"

#include "constants/theme.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/optimal_group_photo/components/ogp_import_row_text.h"
#include "page/optimal_group_photo/ogp_screen_services.h"
#include "service/optimal_group_photo/import/ogp_import_progress_controller.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace zv::ogp {

namespace {

constexpr int kBodyWidth = 520;
// Seven rows need 392 pixels and still fit; from the eighth on the list scrolls.
constexpr int kListMaxHeight = 420;
const QColor kSecondaryText(255, 255, 255, 128);

// One photo's row: name, "· " hint, status, and the bar under them.
class OgpImportRow : public QWidget {
 public:
  OgpImportRow(const OgpImportImageItem& item, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ogpImportRow"));
    // The same 36 is used in the content height in refresh; change both together.
    setFixedHeight(36);
    setItem(item);
  }
  // Stores the new state and asks for a repaint. Several calls before the next paint are merged by
  // Qt into one, so frequent progress is cheap.
  void setItem(const OgpImportImageItem& item) {
    item_ = item;
    text_ = ogpImportRowText(item);
    setToolTip(item.path);
    update();
  }
  const OgpImportRowText& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int line = 20;
    p.setFont(theme::font(13, 500));
    p.setPen(text_.waiting ? kSecondaryText : QColor(Qt::white));
    const QString name = QFileInfo(item_.path).fileName();
    // A long name is cut at 150 pixels, so the hint still gets room beside it.
    const QString shownName = p.fontMetrics().elidedText(name, Qt::ElideRight, 150);
    const int nameWidth = p.fontMetrics().horizontalAdvance(shownName);
    p.drawText(QRect(0, 0, nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    const int statusLeft = width() - 52;
    if (!text_.hint.isEmpty()) {
      p.setFont(theme::font(12));
      p.setPen(kSecondaryText);
      // Fills what is left between name and status, 6 pixels after the one and 8 before the other.
      // In a row 490 wide with a 150-pixel name that is 438 − 8 − 150 − 6 = 274.
      const QRect hintBox(nameWidth + 6, 0, statusLeft - 8 - nameWidth - 6, line);
      p.drawText(hintBox, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(QStringLiteral("· ") + text_.hint, Qt::ElideRight, hintBox.width()));
    }
    p.setFont(theme::font(12));
    p.setPen(text_.statusColour);
    p.drawText(QRect(statusLeft, 0, 52, line), Qt::AlignCenter, text_.status);
    // The bar spans 30 to 34 of the row's 36 pixels, below the text line.
    const QRectF track(0, line + 10, width(), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(0.08));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(item_.failed ? QColor(0xFF6E6E) : QColor(0x00E64B));
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * text_.percent / 100.0, 4), 2, 2);
  }

 private:
  OgpImportImageItem item_;
  OgpImportRowText text_;
};

}  // namespace

// Builds the fixed widgets once and leaves everything that depends on progress to refresh. A null
// controller is accepted: the dialog then keeps its initial, unfilled state.
OgpImportProgressDialog::OgpImportProgressDialog(OgpImportProgressController* progress, std::function<void()> onCancel,
                                                 QWidget* parent)
    : QWidget(parent), progress_(progress), on_cancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("ogpImportProgressDialog"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#ogpImportProgressDialog{background:#1E1E22;border-radius:10px;}"));
  // The 40 are the left and right margins of 20, so the body keeps its full width.
  setFixedWidth(kBodyWidth + 40);
  setMaximumHeight(620);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("正在导入照片"), this);
  title->setFont(theme::font(18, 600));
  title->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  auto* close = new QPushButton(QStringLiteral("✕"), this);
  close->setObjectName(QStringLiteral("ogpImportClose"));
  close->setFixedSize(28, 28);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton{color:rgba(255,255,255,0.55);background:transparent;border:none;"
                                      "font-size:12px;}QPushButton:hover{color:white;}"));
  connect(close, &QPushButton::clicked, this, &OgpImportProgressDialog::handleClose);
  titleRow->addWidget(title);
  titleRow->addStretch();
  titleRow->addWidget(close);
  column->addLayout(titleRow);
  column->addSpacing(16);

  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("ogpImportHeading"));
  heading_->setFont(theme::font(14, 500));
  heading_->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
  column->addWidget(heading_);
  phase_ = new QLabel(this);
  phase_->setObjectName(QStringLiteral("ogpImportPhase"));
  phase_->setFont(theme::font(12));
  phase_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;margin-top:8px;"));
  column->addWidget(phase_);
  column->addSpacing(14);

  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("ogpImportList"));
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMaximumHeight(kListMaxHeight);
  list_->setStyleSheet(QStringLiteral("#ogpImportList{background:#0A0A0C;border:1px solid rgba(255,255,255,0.06);"
                                      "border-radius:10px;}"));
  rows_ = new QWidget;
  rows_->setStyleSheet(QStringLiteral("background:transparent;"));
  rows_layout_ = new QVBoxLayout(rows_);
  rows_layout_->setContentsMargins(14, 14, 14, 16);
  rows_layout_->setSpacing(18);
  // Made as a child of rows_ but not yet in the layout; refresh puts it there while there are no
  // photos.
  preparing_ = new QLabel(QStringLiteral("正在准备…"), rows_);
  preparing_->setAlignment(Qt::AlignCenter);
  preparing_->setFont(theme::font(12));
  preparing_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);padding:28px 14px;"));
  list_->setWidget(rows_);
  column->addWidget(list_);

  if (progress_) connect(progress_, &OgpImportProgressController::changed, this, &OgpImportProgressDialog::refresh);
  // The signal reports later changes only, so the present state is fetched once here.
  refresh();
}

// Brings the widgets in line with the controller. Rows are matched by position, not by photo: row
// i is given item i, so a changed order needs no moving of widgets.
void OgpImportProgressDialog::refresh() {
  if (!progress_) return;
  heading_->setText(ogpImportHeading(*progress_));
  phase_->setVisible(!progress_->phaseMessage().isEmpty());
  phase_->setText(progress_->phaseMessage());
  // Each photo keeps its row and only repaints it: a burst reports many
  // times a second, and rebuilt rows would wait a turn for their places.
  const QList<OgpImportImageItem> items = progress_->itemsInOrder();
  preparing_->setVisible(items.isEmpty());
  // indexOf gives −1 when the label is not in the layout, which keeps it from being added twice.
  const bool preparingListed = rows_layout_->indexOf(preparing_) >= 0;
  if (items.isEmpty() && !preparingListed) rows_layout_->addWidget(preparing_);
  // Taken out as well as hidden, so the layout holds nothing but rows; the label stays a child of
  // rows_ and can come back.
  if (!items.isEmpty() && preparingListed) rows_layout_->removeWidget(preparing_);
  while (row_widgets_.size() > items.size()) delete row_widgets_.takeLast();
  // Adds the missing rows at the end; existing ones are kept.
  while (row_widgets_.size() < items.size()) {
    auto* row = new OgpImportRow(items[row_widgets_.size()], rows_);
    rows_layout_->addWidget(row);
    // A widget added to a parent that is already visible stays hidden until it is shown.
    row->show();
    row_widgets_ << row;
  }
  shown_rows_.clear();
  for (qsizetype i = 0; i < items.size(); ++i) {
    // row_widgets_ is declared with plain QWidget pointers because the row class is local to this
    // source; the cast holds since just the loop above fills the list.
    auto* row = static_cast<OgpImportRow*>(row_widgets_[i]);
    row->setItem(items[i]);
    shown_rows_ << row->text();
  }
  // Repeats the layout's numbers: margins 14 and 16, rows of 36, gaps of 18. Three rows give 30 +
  // 108 + 36 = 174. Changing the margins or spacing in the constructor means changing this sum.
  const int content = items.isEmpty() ? 80 : 14 + 16 + int(items.size()) * 36 + (int(items.size()) - 1) * 18;
  // The extra 2 are the list's one-pixel border at top and bottom.
  list_->setFixedHeight(std::min(kListMaxHeight, content + 2));
  // The rows take their places now, whatever the scroll area does later.
  rows_->setMinimumHeight(content);
  if (rows_->height() < content) rows_->resize(rows_->width(), content);
  // Runs the layout immediately instead of at the next event loop turn.
  rows_layout_->activate();
}

QString OgpImportProgressDialog::headingText() const { return heading_->text(); }

// isVisibleTo looks at the label relative to the dialog, so the text is also returned while the
// dialog itself is not on screen.
QString OgpImportProgressDialog::phaseText() const { return phase_->isVisibleTo(this) ? phase_->text() : QString(); }

void OgpImportProgressDialog::handleClose() {
  // Once a cancel has been asked for, further clicks do nothing.
  if (!progress_ || progress_->cancelRequested()) return;
  ConfirmDialogOptions o;
  o.content = QStringLiteral("照片尚未完全导入，是否确定取消？");
  o.confirmText = QStringLiteral("确定取消");
  o.cancelText = QStringLiteral("继续导入");
  // The answer comes later, and the dialog may be gone by then, so the callback holds a guarded
  // pointer.
  QPointer<OgpImportProgressDialog> self(this);
  showConfirmDialog(
      this,
      [self] {
        // State is checked again at the time of the answer: the import may have ended, or a cancel
        // may have been requested, while the question was open.
        if (self && self->on_cancel_ && self->progress_ && !self->progress_->cancelRequested()) self->on_cancel_();
      },
      QStringLiteral("取消导入"), o);
}

void OgpImportProgressDialog::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // exchange returns the old value and sets the flag in one step, so the signal goes out on the
  // first paint and not on repaints.
  if (!std::exchange(painted_, true)) emit firstPainted();
}

OgpImportUiHooks ogpImportUiHooksFor(QWidget* page) {
  // The hooks may outlive the page; the guarded pointer turns null with it, and both of them test
  // it first.
  QPointer<QWidget> p(page);
  OgpImportUiHooks hooks;
  hooks.openImportDialog = [p](OgpImportProgressController* progress,
                               std::function<void()> onCancel) -> std::optional<OgpImportDialogHandle> {
    if (!p) return std::nullopt;
    // QPromise can be moved but not copied, while std::function needs copyable closures, so the
    // closures share one through a pointer.
    auto built = std::make_shared<QPromise<void>>();
    built->start();
    // Filled in by the builder below and read by handle.close. The inner QPointer turns null if
    // the route is destroyed, the outer pointer is what both closures share.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    DialogOptions options;
    // Esc would close the dialog without the question that handleClose asks.
    options.dismissWithEsc = false;
    showMyDialog(
        p,
        [progress, onCancel, built, route](DialogRoute* r) {
          *route = r;
          auto* dialog = new OgpImportProgressDialog(progress, onCancel);
          QObject::connect(dialog, &OgpImportProgressDialog::firstPainted, dialog, [built] {
            // The promise can be finished from here or from handle.close, whichever comes first.
            if (!built->future().isFinished()) built->finish();
          });
          return dialog;
        },
        options);
    OgpImportDialogHandle handle;
    handle.built = built->future();
    handle.close = [route, built] {
      // Closing before the first paint would otherwise leave a caller waiting on built for good.
      if (!built->future().isFinished()) built->finish();
      // Skips a route that was never created, is already gone, or has been popped by other means.
      if (*route && !(*route)->isPopped()) (*route)->pop();
    };
    return handle;
  };
  hooks.showNotice = [p](const OgpNotice& notice) {
    if (p) showOgpNotice(p, notice);
  };
  return hooks;
}

}  // namespace zv::ogp

#include "moc_ogp_import_progress_dialog.cpp"
