/*
 * Shows a list of invite codes with their state and creation time, and a button that generates
 * more. The view follows from loading_, generating_ and items_: load and onGenerate change these
 * and call rebuild, which recreates the list and updates the button. Both requests go through the
 * given InviteCodeSource and finish asynchronously, so their callbacks check that the dialog still
 * exists. A successful generation leads to a new load, and failures are reported in an info bar.
 */
#include "page/app/invite_codes_dialog.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_buttons.h"
#include "page/component/controls/thin_scroll_bar_style.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "service/api/backend_address.h"
#include "utils/exception_text.h"
#include "utils/future_chain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace zv {

namespace {

// Also the gap left in rows without a copy button.
constexpr int kCopyButtonSide = 24;

// Two overlapping sheets: the copy action.
class CopyGlyphButton : public QAbstractButton {
 public:
  CopyGlyphButton() {
    setFixedSize(kCopyButtonSide, kCopyButtonSide);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the colour chosen by underMouse
    // depends on.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::white(underMouse() ? 1.0 : 0.7), 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9.5, 5.5, 9, 10), 2, 2);
    // The front sheet is drawn second with an opaque fill, so it covers the part of the back
    // sheet's outline that lies beneath it.
    p.setBrush(QColor(0x27, 0x27, 0x29));
    p.drawRoundedRect(QRectF(5.5, 9.5, 9, 10), 2, 2);
  }
};

QLabel* smallDim(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(theme::font(12));
  label->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  return label;
}

// Reports against the top-level window of the context, so the bar does not depend on a row or
// dialog inside it. A null context leaves the option at its default.
void showBar(QWidget* context, InfoBarSeverity severity, const QString& text) {
  InfoBarOptions options;
  options.content = text;
  options.severity = severity;
  if (context) options.context = QPointer<QWidget>(context->window());
  ViewUtil::showInfoBar(options);
}

}  // namespace

InviteCodeSource InviteCodeSource::onlineService() {
  // Both functions share one service, which lives as long as either of them does.
  auto service = std::make_shared<InviteService>(backendBaseUrl());
  return {[service] { return service->listCodes(); }, [service] { return service->generateCodes(); }};
}

InviteCodeDialog::InviteCodeDialog(InviteCodeSource source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
  setFixedSize(520, 560 - 44);  // below the common dialog's header
  auto* column = columnLayout(this, {20, 8, 20, 20}, 10);
  column->addWidget(smallDim(QStringLiteral("每日最多新建 3 条；未使用邀请码最多保留 3 条。")));

  auto* headings = new QHBoxLayout;
  // The stretches 2, 1 and 2 are repeated in each row of rebuild; they must stay equal for the
  // columns to line up with their headings.
  headings->addWidget(smallDim(QStringLiteral("邀请码")), 2);
  headings->addWidget(smallDim(QStringLiteral("状态")), 1);
  QLabel* time = smallDim(QStringLiteral("生成时间"));
  time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  headings->addWidget(time, 2);
  column->addLayout(headings);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") + thinScrollBarStyle());
  listArea_ = new QWidget;
  listArea_->setObjectName(QStringLiteral("inviteList"));
  listArea_->setStyleSheet(QStringLiteral("#inviteList{background:transparent;}"));
  listLayout_ = columnLayout(listArea_, {0, 0, 0, 0}, 0);
  scroll->setWidget(listArea_);
  column->addWidget(scroll, 1);

  generate_ = makeFilledButton(QStringLiteral("生成邀请码"));
  generate_->setObjectName(QStringLiteral("inviteGenerate"));
  generate_->setFixedHeight(40);
  // The ring sits in a layout on the button itself and takes the place of the text while codes are
  // being generated.
  auto* ringBox = rowLayout(generate_, {0, 0, 0, 0});
  generateRing_ = new ProgressRing(20, 2.5);
  generateRing_->setProgress(std::nullopt);
  ringBox->addWidget(generateRing_, 0, Qt::AlignCenter);
  connect(generate_, &QPushButton::clicked, this, &InviteCodeDialog::onGenerate);
  column->addWidget(generate_);

  // Must come last, since load calls rebuild at once, which uses the list layout, the button and
  // the ring.
  load();
}

// Brings the whole view in line with the state and has to be called after each change of it. The
// list shows one of three things: a ring while loading, a note when there are no codes, or the
// rows. Generating affects only the button, so the rows stay visible meanwhile.
void InviteCodeDialog::rebuild() {
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so each is deleted separately; stretch
    // items have no widget.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  generate_->setEnabled(!loading_ && !generating_);
  generate_->setText(generating_ ? QString() : QStringLiteral("生成邀请码"));
  generateRing_->setVisible(generating_);

  if (loading_) {
    auto* ring = new ProgressRing(36, 3);
    ring->setObjectName(QStringLiteral("inviteLoading"));
    ring->setProgress(std::nullopt);
    listLayout_->addStretch(1);
    listLayout_->addWidget(ring, 0, Qt::AlignCenter);
    listLayout_->addStretch(1);
    return;
  }
  if (items_.isEmpty()) {
    auto* empty = smallDim(QStringLiteral("暂无邀请码"));
    empty->setObjectName(QStringLiteral("inviteEmpty"));
    listLayout_->addStretch(1);
    listLayout_->addWidget(empty, 0, Qt::AlignCenter);
    listLayout_->addStretch(1);
    return;
  }
  for (const InviteCodeItem& item : items_) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("inviteRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#inviteRow{background:transparent;border:none;"
                                      "border-bottom:1px solid rgba(255,255,255,0.08);}"));
    auto* line = rowLayout(row, {0, 12, 0, 12});
    auto* codeBox = new QHBoxLayout;
    auto* code = new QLabel;
    code->setFont(theme::font(14, 700));
    code->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
    // Only the shown text is cut to 150 pixels; the copy button takes the full code from the item.
    code->setText(code->fontMetrics().elidedText(item.code, Qt::ElideRight, 150));
    codeBox->addWidget(code);
    // A used code cannot be copied; its row keeps the space of the button instead.
    if (!item.used) {
      auto* copy = new CopyGlyphButton;
      copy->setObjectName(QStringLiteral("inviteCopy"));
      copy->setToolTip(QStringLiteral("复制"));
      // Becomes null if a rebuild has deleted the row, which copyCode then takes as a sign to show
      // no message.
      QPointer<QWidget> rowRef(row);
      connect(copy, &QAbstractButton::clicked, this, [this, code = item.code, rowRef] { copyCode(code, rowRef); });
      codeBox->addWidget(copy);
    } else {
      codeBox->addSpacing(kCopyButtonSide);
    }
    codeBox->addStretch(1);
    line->addLayout(codeBox, 2);
    auto* status = new QLabel(item.used ? QStringLiteral("已使用") : QStringLiteral("未使用"));
    status->setObjectName(QStringLiteral("inviteStatus"));
    status->setFont(theme::font(13));
    status->setStyleSheet(item.used ? QStringLiteral("color:rgba(255,255,255,0.45);background:transparent;")
                                    : QStringLiteral("color:#00E64B;background:transparent;"));
    line->addWidget(status, 1);
    auto* created = new QLabel(item.createTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    created->setFont(theme::font(13));
    created->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    created->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);background:transparent;"));
    line->addWidget(created, 2);
    listLayout_->addWidget(row);
  }
  // Takes the spare height so that a few rows stay at the top instead of spreading out.
  listLayout_->addStretch(1);
}

// Fetches the codes and replaces items_. Both kinds of failure, a reply that is not ok and an
// exception, empty the list, so codes from an earlier load do not stay on screen.
void InviteCodeDialog::load() {
  loading_ = true;
  rebuild();
  // The reply may arrive after the dialog has been closed and deleted; the pointer is then null
  // and the callback returns.
  QPointer<InviteCodeDialog> self(this);
  whenFinished(
      this, source_.listCodes(),
      [self](ApiResult<QList<InviteCodeItem>> reply) {
        if (!self) return;
        self->loading_ = false;
        if (reply.ok()) {
          // A successful reply without data counts as an empty list.
          self->items_ = reply.data.value_or(QList<InviteCodeItem>{});
          self->rebuild();
          return;
        }
        self->items_.clear();
        self->rebuild();
        showBar(self, InfoBarSeverity::warning, reply.message);
      },
      [self](std::exception_ptr error) {
        if (!self) return;
        self->loading_ = false;
        self->items_.clear();
        self->rebuild();
        showBar(self, InfoBarSeverity::warning, exceptionText(error));
      });
}

// Does nothing while a load or another generation is running, the same condition under which
// rebuild disables the button.
void InviteCodeDialog::onGenerate() {
  if (loading_ || generating_) return;
  generating_ = true;
  rebuild();
  QPointer<InviteCodeDialog> self(this);
  whenFinished(
      this, source_.generateCodes(),
      [self](QJsonObject reply) {
        if (!self) return;
        self->generating_ = false;
        self->rebuild();
        const QJsonValue code = reply.value(QStringLiteral("code"));
        // Accepts the code as a JSON string or number: 7 and "7" both become the text 7, and a
        // missing code becomes an empty text.
        const QString codeText = code.isString() ? code.toString() : code.toVariant().toString();
        if (codeText == QLatin1String(kCodeSuccess)) {
          showBar(self, InfoBarSeverity::success, QStringLiteral("已生成邀请码"));
          // The reply is not searched for the new codes; the list is fetched again. generating_ is
          // already false here, so the button shows its text again but stays disabled until the
          // load ends.
          self->load();
          return;
        }
        // Going through QVariant also turns a message that is not a string, such as a number, into
        // text.
        showBar(self, InfoBarSeverity::error, reply.value(QStringLiteral("message")).toVariant().toString());
      },
      [self](std::exception_ptr error) {
        if (!self) return;
        self->generating_ = false;
        self->rebuild();
        showBar(self, InfoBarSeverity::error, exceptionText(error));
      });
}

// The clipboard is set in either case; the row only decides whether the confirmation appears.
void InviteCodeDialog::copyCode(const QString& code, QWidget* row) {
  QGuiApplication::clipboard()->setText(code);
  if (row) showBar(this, InfoBarSeverity::success, QStringLiteral("已复制到剪贴板"));
}

// Opens the dialog and gives a future that finishes with it, dropping the dialog's result.
QFuture<void> showInviteCodeDialog(QWidget* context, InviteCodeSource source) {
  auto future = showMyDialog(context, [source](DialogRoute*) -> QWidget* {
    CommonDialogConfig config;
    config.maxWidth = 520;
    // Matches the fixed size of the content: 516 pixels below a header of 44 make 560.
    config.maxHeight = 560;
    config.title = QStringLiteral("邀请码");
    return new CommonDialog(config, new InviteCodeDialog(source));
  });
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv

#include "moc_invite_codes_dialog.cpp"
