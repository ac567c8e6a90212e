/*
 * Draws the card of an info bar: a severity badge, a wrapping title and content, and a close
 * button in one row. The card does not close itself; clicks are passed to the callbacks it was
 * given, and whoever made it decides what happens. An action button can be added later, and it is
 * inserted into the same row.
 */
#include "page/component/feedback/info_bar_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"

namespace zv {

namespace {

QColor severityColor(InfoBarSeverity s) {
  switch (s) {
    case InfoBarSeverity::information: return theme::kSeverityInfo;
    case InfoBarSeverity::success: return theme::kSeveritySuccess;
    case InfoBarSeverity::warning: return theme::kSeverityWarning;
    case InfoBarSeverity::error: return theme::kSeverityError;
  }
  // Reached only by a value outside the enumerators, which is then shown as an error.
  return theme::kSeverityError;
}

// The round severity badge: i, check, ! or x.
class SeverityIcon : public QWidget {
 public:
  SeverityIcon(InfoBarSeverity s, QWidget* parent) : QWidget(parent), s_(s) { setFixedSize(18, 18); }

 protected:
  // The coordinates are pixels of the fixed 18 by 18 widget. The disc is inset by 1 pixel, so its
  // smoothed edge is not cut off.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(severityColor(s_));
    p.drawEllipse(QRectF(1, 1, 16, 16));
    // The round caps turn each drawPoint below into a dot as wide as the pen, the dot of the "i"
    // and of the "!".
    QPen pen(QColor(0, 0, 0, 230), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (s_) {
      case InfoBarSeverity::information:
        p.drawLine(QPointF(9, 8), QPointF(9, 13));
        p.drawPoint(QPointF(9, 5.2));
        break;
      case InfoBarSeverity::success:
        p.drawPolyline(QPolygonF({QPointF(5.5, 9.2), QPointF(8, 11.6), QPointF(12.6, 6.6)}));
        break;
      case InfoBarSeverity::warning:
        p.drawLine(QPointF(9, 5), QPointF(9, 10));
        p.drawPoint(QPointF(9, 12.8));
        break;
      case InfoBarSeverity::error:
        p.drawLine(QPointF(6.2, 6.2), QPointF(11.8, 11.8));
        p.drawLine(QPointF(11.8, 6.2), QPointF(6.2, 11.8));
        break;
    }
  }

 private:
  InfoBarSeverity s_;
};

}  // namespace

InfoBarCard::InfoBarCard(const QString& title, const QString& content, InfoBarSeverity severity,
                         std::function<void()> close, QWidget* parent)
    : QFrame(parent), severity_(severity) {
  // paintEvent fills a rounded shape only; the corners outside it must let the window below show
  // through.
  setAttribute(Qt::WA_TranslucentBackground);
  // Its shadow is drawn by the bar around it (info_bar_shadow.h).

  auto* row = rowLayout(this, {14, 12, 10, 12}, 12);
  // Aligned to the top, the badge stays beside the first line when the texts wrap.
  row->addWidget(new SeverityIcon(severity, this), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new QLabel(title, this);
  title_->setFont(theme::font(14, 600));
  // A failure's title names files and folders: it wraps, never cut short.
  title_->setWordWrap(true);
  title_->setStyleSheet(QStringLiteral("color:#FFFFFF;background:transparent;"));
  // Hidden when empty, so that a card with content alone has no blank row above it; the content is
  // treated the same way.
  title_->setVisible(!title.isEmpty());
  content_ = new QLabel(content, this);
  content_->setFont(theme::font(14));
  content_->setWordWrap(true);
  content_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.86);background:transparent;"));
  content_->setVisible(!content.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(content_);
  // The stretch gives the texts all the spare width, which pushes the buttons to the right edge.
  row->addLayout(texts, 1);
  close_ = new QToolButton(this);
  close_->setText(QStringLiteral("✕"));
  close_->setFixedSize(28, 28);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setStyleSheet(QStringLiteral("QToolButton{color:rgba(255,255,255,0.8);background:transparent;border:none;"
                                       "border-radius:4px;font-size:12px;}"
                                       "QToolButton:hover{background:rgba(255,255,255,0.08);}"));
  // Calling an empty std::function throws, so a card made without a close action ignores the
  // click.
  connect(close_, &QToolButton::clicked, this, [close] {
    if (close) close();
  });
  row->addWidget(close_, 0, Qt::AlignTop);
}

void InfoBarCard::addAction(const QString& text, std::function<void()> onClick) {
  // A card holds one action: a second call changes neither the text nor the callback of the first.
  if (action_) return;
  action_ = new QToolButton(this);
  action_->setObjectName(QStringLiteral("InfoBarAction"));
  action_->setText(text);
  action_->setCursor(Qt::PointingHandCursor);
  action_->setStyleSheet(QStringLiteral("QToolButton{color:#00E64B;background:transparent;border:1px solid "
                                        "rgba(0,230,75,0.55);border-radius:4px;padding:3px 10px;font-size:13px;}"
                                        "QToolButton:hover{background:rgba(0,230,75,0.12);}"));
  connect(action_, &QToolButton::clicked, this, [onClick] {
    if (onClick) onClick();
  });
  // The layout is the row made in the constructor. The close button sits at index 2 after badge
  // and texts, so the action takes index 2 and the close button moves to 3.
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->insertWidget(row->indexOf(close_), action_, 0, Qt::AlignVCenter);
}

QString InfoBarCard::title() const { return title_->text(); }
QString InfoBarCard::content() const { return content_->text(); }

void InfoBarCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A pen 1 pixel wide is centred on its path, so the half pixel inset lets the border fill whole
  // pixels. At a width of 300 the path runs from 0.5 to 299.5 and the line covers 0 to 1 and 299
  // to 300.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.fillPath(path, theme::kCardBackground);
  p.setPen(QPen(theme::white(0.14), 1));
  p.drawPath(path);
}

}  // namespace zv

#include "moc_info_bar_card.cpp"
