/*
 * Builds the link rows shared by the two sharing dialogs and runs their reads and writes as
 * coroutines over a PickShareLinkStore. A subclass constructor places its own rows, calls
 * buildCommonRows, then startLoad, which reads the stored state and sets loaded_. Until then the
 * validity and revoke controls do nothing, and copying depends on copiesBeforeLoad. Each coroutine
 * holds a copy of the store and a QPointer to the body, so its store calls don't need the dialog,
 * while results reach the widgets only if it still exists. State changes are drawn through the
 * virtual refresh.
 */
#include "page/pick_photo/share/pick_share_dialog_body.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/pick_photo/share/share_glyph_button.h"
#include "page/component/feedback/view_util.h"
#include "service/model/async_task.h"
#include "service/pick_server/pick_remote_token_validity.h"

namespace zv {

namespace {

// HexArgb keeps the alpha channel as #AARRGGBB, which Qt style sheets accept, so the translucent
// whites used here don't turn opaque.
QString shareCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* shareSectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:%1;font-size:14px;font-weight:600;").arg(shareCss(theme::kText)));
  return label;
}

}  // namespace

// Codes 0 to 5 index the table; another code falls back to the label of code 1, so both -1 and 9
// give "3天". Code 5 has a label but gets no radio button.
QString pickShareValidityLabel(int code) {
  static const char* const kLabels[] = {"1天", "3天", "7天", "一个月", "永久", "立即失效"};
  return code >= 0 && code <= 5 ? QString::fromUtf8(kLabels[code]) : QString::fromUtf8(kLabels[1]);
}

// Maps a stored code to one that has a radio button: 4 stays 4, while 5 (revoked) and -1 become 1.
// Only the display changes; validity_ keeps the stored code.
int pickShareShownValidity(int stored) { return stored >= 0 && stored <= 4 ? stored : 1; }

// The links the caller has already built seed both the cache and the shown text, so the box has
// content before the load step ends. No store call is made here.
PickShareDialogBody::PickShareDialogBody(qint64 projectId, QString longUrl, QString displayUrl, PickShareLinkStore store,
                                         QWidget* parent)
    : QWidget(parent),
      project_id_(projectId),
      store_(std::move(store)),
      cached_long_(longUrl),
      cached_short_(displayUrl),
      url_(displayUrl) {}

QRadioButton* PickShareDialogBody::validityButton(int code) const {
  return qobject_cast<QRadioButton*>(validity_group_->button(code));
}

// Creates the widgets that refresh and validityButton dereference without a null check, so it must
// run before either of them and before startLoad.
void PickShareDialogBody::buildCommonRows(QVBoxLayout* column, const QString& linkTitle) {
  column->addWidget(shareSectionTitle(linkTitle, this));
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("shareLinkBox"));
  box->setStyleSheet(QStringLiteral("#shareLinkBox{background:%1;border-radius:8px;}").arg(shareCss(theme::white(0.06))));
  auto* boxRow = rowLayout(box, {12, 8, 6, 8});
  auto* linkIcon = new ShareGlyphButton(ShareGlyphButton::Glyph::link, box);
  linkIcon->setFixedSize(20, 20);
  linkIcon->setFocusPolicy(Qt::NoFocus);
  // The link glyph is a button class used as a plain picture: without focus and transparent to the
  // mouse, it can't be clicked or tabbed to.
  linkIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  boxRow->addWidget(linkIcon);
  url_label_ = new QLabel(box);
  url_label_->setObjectName(QStringLiteral("shareLinkText"));
  url_label_->setStyleSheet(QStringLiteral("color:%1;").arg(shareCss(theme::kText)));
  url_label_->setMinimumWidth(60);
  // Ignored makes the layout disregard the text's own width. A long link then can't widen the
  // dialog, and the label's width stays a sound basis for cutting the text.
  url_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  url_label_->installEventFilter(this);
  boxRow->addWidget(url_label_, 1);
  copy_icon_ = new ShareGlyphButton(ShareGlyphButton::Glyph::copy, box);
  copy_icon_->setObjectName(QStringLiteral("shareCopyIcon"));
  copy_icon_->setToolTip(QStringLiteral("复制"));
  copy_icon_->setFixedSize(30, 30);
  connect(copy_icon_, &QPushButton::clicked, this, [this] { copyLink(false); });
  boxRow->addWidget(copy_icon_);
  column->addWidget(box);
  copy_long_ = new QPushButton(QStringLiteral("复制完整链接（不经短链服务）"), this);
  copy_long_->setObjectName(QStringLiteral("shareCopyLongLink"));
  copy_long_->setCursor(Qt::PointingHandCursor);
  copy_long_->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;text-align:left;padding:0;}"
                                           "QPushButton:hover{color:white;}")
                                .arg(shareCss(theme::kValueText)));
  connect(copy_long_, &QPushButton::clicked, this, [this] {
    // Same gates as copyLink, but it takes the long link even when the box shows another one.
    // mayCopy comes after the load check because it may show a message.
    if ((!loaded_ && !copiesBeforeLoad()) || !mayCopy() || !cached_long_) return;
    QApplication::clipboard()->setText(*cached_long_);
    info(QStringLiteral("已复制"), true);
  });
  column->addWidget(copy_long_);

  column->addWidget(shareSectionTitle(QStringLiteral("链接有效期"), this));
  auto* radios = new QHBoxLayout;
  radios->setSpacing(10);
  validity_group_ = new QButtonGroup(this);
  for (int code = 0; code <= 4; ++code) {
    auto* r = new QRadioButton(pickShareValidityLabel(code), this);
    r->setObjectName(QStringLiteral("shareValidity%1").arg(code));
    r->setStyleSheet(QStringLiteral("QRadioButton{color:%1;}QRadioButton:disabled{color:%2;}")
                         .arg(shareCss(theme::kText), shareCss(theme::white(0.35))));
    // The validity code doubles as the button id, so idClicked delivers it directly and refresh
    // can find the button by code.
    validity_group_->addButton(r, code);
    radios->addWidget(r);
  }
  radios->addStretch();
  // idClicked fires for user clicks only, not for setChecked, so refresh can select a button
  // without starting a write.
  connect(validity_group_, &QButtonGroup::idClicked, this, [this](int code) { onValidityChanged(code); });
  column->addLayout(radios);
  column->addSpacing(6);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  invalidate_ = new QPushButton(QStringLiteral("失效链接"), this);
  invalidate_->setObjectName(QStringLiteral("shareInvalidate"));
  invalidate_->setFixedSize(120, 38);
  invalidate_->setCursor(Qt::PointingHandCursor);
  invalidate_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border-radius:6px;}"
                                            "QPushButton:disabled{color:%2;}")
                                 .arg(shareCss(theme::white(0.1)), shareCss(theme::white(0.35))));
  connect(invalidate_, &QPushButton::clicked, this, &PickShareDialogBody::invalidateLink);
  copy_ = new QPushButton(QStringLiteral("复制链接"), this);
  copy_->setObjectName(QStringLiteral("shareCopyLink"));
  copy_->setFixedHeight(38);
  copy_->setCursor(Qt::PointingHandCursor);
  copy_->setStyleSheet(QStringLiteral("QPushButton{color:#000;background:%1;border-radius:6px;font-weight:600;}"
                                      "QPushButton:disabled{background:%2;color:%3;}")
                           .arg(shareCss(theme::kAccentGreen), shareCss(theme::white(0.12)), shareCss(theme::white(0.4))));
  connect(copy_, &QPushButton::clicked, this, [this] { copyLink(true); });
  buttons->addWidget(invalidate_);
  buttons->addWidget(copy_, 1);
  column->addLayout(buttons);
}

// Redraws everything from the fields and can be called repeatedly. It runs from startLoad, after a
// load or a validity change, and on label resizes.
void PickShareDialogBody::refresh() {
  // The text is cut from the full url_ and not from the label's current text, so a label that
  // grows again regains what was cut. The floor of 60 matches the label's minimum width.
  const QString shown = url_label_->fontMetrics().elidedText(url_, Qt::ElideRight, std::max(60, url_label_->width()));
  url_label_->setText(shown);
  url_label_->setToolTip(url_);
  if (QAbstractButton* b = validity_group_->button(pickShareShownValidity(validity_))) b->setChecked(true);
  for (QAbstractButton* b : validity_group_->buttons()) b->setEnabled(loaded_);
  invalidate_->setEnabled(loaded_);
  copy_icon_->setEnabled(loaded_ || copiesBeforeLoad());
  copy_->setEnabled(loaded_ || copiesBeforeLoad());
  // The separate long-link button appears only if it would copy something else than the box shows;
  // when both links are equal it stays hidden.
  copy_long_->setVisible(cached_long_ && !cached_long_->isEmpty() && *cached_long_ != url_);
  copy_long_->setEnabled(loaded_ || copiesBeforeLoad());
}

// Handles the link label and any label a subclass registers. The call to refresh is virtual, so a
// resize recuts the subclass's text too, and the event is still passed on.
bool PickShareDialogBody::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && qobject_cast<QLabel*>(watched)) refresh();
  return QWidget::eventFilter(watched, event);
}

void PickShareDialogBody::info(const QString& text, bool success) {
  InfoBarOptions o;
  o.content = text;
  o.severity = success ? InfoBarSeverity::success : InfoBarSeverity::warning;
  o.context = QPointer<QWidget>(window());
  ViewUtil::showInfoBar(o);
}

// Must be the last step of a subclass constructor: refresh and readExtra are virtual and, called
// from there, reach the subclass's overrides, which need its widgets to exist.
void PickShareDialogBody::startLoad() {
  refresh();
  // The lambda captures nothing, because its closure is gone after this statement while the
  // coroutine may be suspended. Parameters are copied into the coroutine's frame and live as long
  // as it does.
  load_ = [](QPointer<PickShareDialogBody> self, PickShareLinkStore store, std::optional<QString> cachedLong,
             std::optional<QString> cachedShort) -> AsyncTask<void> {
    QFuture<QVariant> extra = self->readExtra();
    const QVariant extraValue = co_await extra;
    QFuture<int> readCode = store.readValidity();
    const int code = co_await readCode;
    QFuture<QString> link = store.guestUrl();
    const QString longUrl = co_await link;
    QFuture<QString> resolved = store.resolveShareUrl(longUrl, cachedLong, cachedShort);
    const QString shown = co_await resolved;
    // Nothing is assigned before this point, so the body takes over the whole loaded set at once
    // or, if it was destroyed during a wait, none of it.
    if (!self) co_return;
    self->takeExtra(extraValue);
    self->validity_ = code;
    self->cached_long_ = longUrl;
    self->cached_short_ = shown;
    self->url_ = shown;
    // Set before refresh, which reads it to enable the controls.
    self->loaded_ = true;
    self->refresh();
  }(QPointer<PickShareDialogBody>(this), store_, cached_long_, cached_short_);
}

void PickShareDialogBody::copyLink(bool closeAfter) {
  if (!loaded_ && !copiesBeforeLoad()) return;
  if (!mayCopy()) return;
  // Copies the full url_, since the label may hold a shortened text ending in an ellipsis.
  QApplication::clipboard()->setText(url_);
  if (closeAfter) {
    info(QStringLiteral("已复制链接"), true);
    emit done();
  } else {
    info(QStringLiteral("已复制"), true);
  }
}

void PickShareDialogBody::onValidityChanged(int code) {
  if (!loaded_) return;
  [](QPointer<PickShareDialogBody> self, PickShareLinkStore store, int code, std::optional<QString> cachedLong,
     std::optional<QString> cachedShort) -> AsyncTask<void> {
    // The code is stored before the link is built again and read back last, so the selected button
    // reflects what the store holds and not merely what was clicked.
    QFuture<void> stored = store.writeValidity(code);
    co_await stored;
    QFuture<void> expiry = store.writeExpiry(PickRemoteTokenValidity::expiresAtMs(code, QDateTime::currentDateTime()));
    co_await expiry;
    QFuture<QString> link = store.guestUrl();
    const QString longUrl = co_await link;
    QFuture<QString> resolved = store.resolveShareUrl(longUrl, cachedLong, cachedShort);
    const QString shown = co_await resolved;
    QFuture<int> readBack = store.readValidity();
    const int back = co_await readBack;
    if (!self) co_return;
    self->validity_ = back;
    self->cached_long_ = longUrl;
    self->cached_short_ = shown;
    self->url_ = shown;
    self->refresh();
  }(QPointer<PickShareDialogBody>(this), store_, code, cached_long_, cached_short_);
}

// Stores the revoked code first, then clears the token together with its expiry. The body is
// needed only for the closing message and the done signal; the writes go through the copied store.
void PickShareDialogBody::invalidateLink() {
  if (!loaded_) return;
  [](QPointer<PickShareDialogBody> self, PickShareLinkStore store) -> AsyncTask<void> {
    const std::optional<qint64> expiry =
        PickRemoteTokenValidity::expiresAtMs(PickRemoteTokenValidity::kRevoked, QDateTime::currentDateTime());
    QFuture<void> code = store.writeValidity(PickRemoteTokenValidity::kRevoked);
    co_await code;
    QFuture<void> cleared = store.clearToken(expiry);
    co_await cleared;
    if (!self) co_return;
    self->info(QStringLiteral("链接已失效"), true);
    emit self->done();
  }(QPointer<PickShareDialogBody>(this), store_);
}

}  // namespace zv

#include "moc_pick_share_dialog_body.cpp"
