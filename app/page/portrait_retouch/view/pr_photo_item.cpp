/*
 * Draws a photo tile in three layers: its own background, a thumbnail widget at the bottom, and a
 * marks widget on top that reads the tile's inputs by reference. The children let the mouse
 * through, so the tile handles taps and the menu and reports them through the callbacks in its
 * inputs. New inputs go through setInputs, which repaints the marks when the look differs. The two
 * toolbar widgets here stand alone: one sends press and release over the event bus, the other
 * calls a callback for its right half.
 */
#include "page/portrait_retouch/view/pr_photo_item.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/feedback/view_util.h"
#include "page/component/progress/progress_ring.h"
#include "utils/event_bus.h"

#include <QConicalGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kItemButton = 26;
constexpr int kSegment = 85;

// The marks over the thumbnail: border, number, retouched badge.
class PrTileMarks : public QWidget {
 public:
  PrTileMarks(const PrPhotoItem::Inputs& in, QWidget* parent) : QWidget(parent), in_(in) {
    // Without this the marks, which cover the whole tile, would take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(theme::font(10));
    const QString number = QString::number(in_.position + 1);
    // The box is 16 px wide at least, so a single digit sits in a square; longer numbers widen it
    // to their text plus 6 px.
    const int w = std::max(16, p.fontMetrics().horizontalAdvance(number) + 6);
    const QRectF box(3, height() - 3 - 16, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(0.5));
    p.drawRoundedRect(box, 2, 2);
    p.setPen(theme::white(0.8));
    p.drawText(box, Qt::AlignCenter, number);
    if (in_.isEdited) {
      const QRectF badge(width() - 3 - 16, 3, 16, 16);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::black(0.5));
      p.drawRoundedRect(badge, 2, 2);
      // A pen: a slanted stroke with a nib.
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(badge.left() + 5, badge.bottom() - 5), QPointF(badge.right() - 4, badge.top() + 4));
      p.drawPoint(QPointF(badge.left() + 4, badge.bottom() - 4));
    }
    if (in_.border.isValid()) {
      p.setPen(QPen(in_.border, 2));
      p.setBrush(Qt::NoBrush);
      // A 2 px pen straddles its line, so the rectangle is moved in by 1 px to keep the whole
      // border inside the widget.
      p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
  }

 private:
  // Refers to the tile's own in_, so the marks see new inputs without a copy, but need an update()
  // to show them.
  const PrPhotoItem::Inputs& in_;
};

}  // namespace

PrPhotoItem::PrPhotoItem(Inputs inputs, QWidget* thumbnail, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), menu_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("prPhotoItem"));
  setFixedSize(kPhotoTileSize, kPhotoTileSize);
  placeThumbnail(thumbnail);
  marks_ = new PrTileMarks(in_, this);
  marks_->setGeometry(rect());
  marks_->raise();
  applyLook();
}

// May be given null, which leaves the bare background. setParent hides a widget, hence the show(),
// and lower() keeps a thumbnail swapped in later beneath the marks.
void PrPhotoItem::placeThumbnail(QWidget* thumbnail) {
  thumbnail_ = thumbnail;
  if (!thumbnail) return;
  thumbnail->setParent(this);
  thumbnail->setGeometry(rect());
  thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
  thumbnail->lower();
  thumbnail->show();
}

void PrPhotoItem::setThumbnail(QWidget* thumbnail) {
  // Without this test, passing the current thumbnail again would delete it and then place the
  // dangling pointer.
  if (thumbnail == thumbnail_) return;
  delete thumbnail_;
  placeThumbnail(thumbnail);
}

void PrPhotoItem::setInputs(Inputs inputs) {
  // Compared before the move replaces in_. The inputs are stored even when the look is the same,
  // so that fresh onTap and onDelete callbacks take effect.
  const bool same = in_.sameLook(inputs);
  in_ = std::move(inputs);
  if (same) return;
  applyLook();
  marks_->update();
}

void PrPhotoItem::applyLook() {
  setCursor(in_.busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // The ring exists just while the photo regenerates, and an existing one is kept so that repeated
  // calls don't restart it. With an 80 px tile it sits at 80 - 4 - 14 = 62, the bottom right
  // corner, raised over the marks.
  if (in_.isRegenerating && !ring_) {
    ring_ = new ProgressRing(14, 2, this);
    ring_->setObjectName(QStringLiteral("prTileRegenerating"));
    ring_->setGeometry(kPhotoTileSize - 4 - 14, kPhotoTileSize - 4 - 14, 14, 14);
    ring_->raise();
    ring_->show();
  } else if (!in_.isRegenerating && ring_) {
    delete ring_;
    ring_ = nullptr;
  }
}

// Names a number when this tile belongs to a selection of two or more: with 3 selected, a
// highlighted tile asks about "3 张照片", while a tile outside the selection asks about "该照片".
QString PrPhotoItem::deleteQuestion() const {
  const QString what = in_.highlighted && in_.selectedCount >= 2
                           ? QString::number(in_.selectedCount) + QStringLiteral(" 张照片")
                           : QStringLiteral("该照片");
  return QStringLiteral("确定要删除 ") + what + QStringLiteral(" 吗？删除后无法撤销。");
}

QMenu* PrPhotoItem::showContextMenu(const QPoint& globalPos) {
  if (in_.busy) return nullptr;
  const QString path = in_.photo.path;
  QList<MenuEntry> entries;
  entries << MenuEntry::item(QStringLiteral("打开所在文件夹"), [path] { ViewUtil::revealFile(path); });
  // The menu action may run after the strip has dropped this tile, so it goes through a guarded
  // pointer.
  QPointer<PrPhotoItem> self(this);
  entries << MenuEntry::item(QStringLiteral("删除"), [self] {
    if (!self) return;
    ConfirmDialogOptions options;
    options.content = self->deleteQuestion();
    // Copied out of the tile, so that confirming still works, and with the same index, if the tile
    // has gone or got new inputs while the dialog was open.
    auto onDelete = self->in_.onDelete;
    const int index = self->in_.index;
    showConfirmDialog(self, [onDelete, index] {
      if (onDelete) onDelete(index);
    }, QStringLiteral("确认删除"), options);
  });
  QMenu* menu = buildMenuFlyout(entries, this);
  connect(menu, &QMenu::triggered, menu_, &AppFlyoutController::dismissIfOpen);
  menu_->showFlyout(menu, globalPos);
  return menu;
}

void PrPhotoItem::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the tile and released outside counts as no tap and opens no menu.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton) {
    if (!in_.busy && in_.onTap) in_.onTap(event->modifiers());
  } else if (event->button() == Qt::RightButton) {
    showContextMenu(event->globalPosition().toPoint());
  }
}

void PrPhotoItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::white(0.05));
}

PrShowOriginalButton::PrShowOriginalButton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("prShowOriginalButton"));
  setFixedSize(kItemButton, kItemButton);
  setToolTip(QStringLiteral("按住查看原图"));
  setCursor(Qt::PointingHandCursor);
}

void PrShowOriginalButton::setDisabledLook(bool disabled) {
  // The widget stays enabled for Qt: hover and press go on changing its look, and emitShow holds
  // back the bus event.
  disabled_ = disabled;
  setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

void PrShowOriginalButton::emitShow(bool value) {
  pressed_ = value;
  update();
  if (!disabled_) bus().emitEvent(QString::fromLatin1(events::kPrShowOriginal), value);
}

void PrShowOriginalButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emitShow(true);
}
void PrShowOriginalButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emitShow(false);
}
void PrShowOriginalButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void PrShowOriginalButton::leaveEvent(QEvent*) {
  // Sends false even when nothing was pressed, so listeners have to accept a false without a true
  // before it.
  hovered_ = false;
  emitShow(false);
}

void PrShowOriginalButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!pressed_) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::white(hovered_ ? 0.15 : 0.1));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
  }
  const QPixmap icon = IconFont::pixmap(IconNames::qiehuanyuantu, hovered_ ? QStringLiteral("#FFFFFF") : QStringLiteral("#CCCCCC"),
                                        14, devicePixelRatioF());
  p.drawPixmap(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), icon);
}

PrEffectModeBar::PrEffectModeBar(std::function<void()> onRealtimeSelected, QWidget* parent)
    : QWidget(parent), on_realtime_(std::move(onRealtimeSelected)) {
  setObjectName(QStringLiteral("prEffectModeBar"));
  setFixedSize(2 * kSegment, kItemButton);
}

void PrEffectModeBar::mouseReleaseEvent(QMouseEvent* event) {
  // The right half starts at x = 85: a release at 84 does nothing, one at 85 calls the callback.
  // The left half has no action.
  if (event->button() == Qt::LeftButton && event->position().x() >= kSegment && rect().contains(event->position().toPoint()) &&
      on_realtime_) {
    on_realtime_();
  }
}

void PrEffectModeBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::black(0.35));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  const QRectF first(0, 0, kSegment, height());
  const QRectF second(kSegment, 0, kSegment, height());
  p.setBrush(theme::white(0.12));
  p.drawRoundedRect(first.adjusted(1, 1, -1, -1), 3, 3);
  p.setFont(theme::font(12));
  // "全效果": a filled dot; "实时调色": a dot swept through the hues.
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(first.left() + 16, first.center().y()), 4, 4);
  QConicalGradient sweep(QPointF(second.left() + 16, second.center().y()), 0);
  // Seven stops, 60 degrees of hue apart; the modulo turns the last one, 360, back into 0, so the
  // sweep closes without a seam.
  for (int i = 0; i <= 6; ++i) sweep.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 200, 255));
  p.setBrush(sweep);
  p.drawEllipse(QPointF(second.left() + 16, second.center().y()), 5, 5);
  p.setPen(Qt::white);
  p.drawText(first.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("全效果"));
  p.setPen(theme::white(0.5));
  p.drawText(second.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("实时调色"));
}

}  // namespace zv

#include "moc_pr_photo_item.cpp"
