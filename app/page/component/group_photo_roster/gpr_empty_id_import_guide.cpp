/*
 * Draws a three-step flow of cards joined by pulsing arrows, with a box of written instructions
 * beneath it. One looping animation supplies the phase; its value signal only asks the arrows to
 * repaint, and each arrow then reads its opacity from the guide. The cards likewise hold a pointer
 * to the guide's enabled flag and read it while painting, so a state change needs a repaint but no
 * copying. Clicks on the cards are caught by the guide's event filter and passed to the tap
 * callback.
 */
#include "page/component/group_photo_roster/gpr_empty_id_import_guide.h"

#include "page/component/common/box_layouts.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zv {

namespace {

// A full cycle: 1600 ms of brightening followed by 1600 ms of dimming.
constexpr int kGuideCycleMs = 3200;
// Slightly below the pulse's lowest value of 0.28, so resting arrows are dimmer than moving ones
// at any phase.
constexpr double kGuideRestOpacity = 0.25;

enum class GuideGlyph { group, portraits, list };

// One card of the flow: a glyph over its text, solid or dashed.
class GprFlowCard : public QWidget {
 public:
  // The enabled pointer refers to a flag owned by the guide and must stay valid as long as the
  // card can paint. Whoever changes the flag has to call update() on the card, since nothing here
  // watches it.
  GprFlowCard(GuideGlyph glyph, QString text, bool dashed, const bool* enabled, QWidget* parent)
      : QWidget(parent), glyph_(glyph), text_(std::move(text)), dashed_(dashed), enabled_(enabled) {
    setFixedSize(84, 76);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double a = *enabled_ ? 0.85 : 0.38;
    // The border scales with the same opacity as the glyph: 0.85 × 0.35 is about 0.30 when
    // enabled, 0.38 × 0.35 about 0.13 when disabled.
    QPen border(QColor::fromRgbF(1, 1, 1, a * 0.35), 1, dashed_ ? Qt::DashLine : Qt::SolidLine);
    p.setPen(border);
    p.setBrush(dashed_ ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgbF(1, 1, 1, 0.05)));
    // The half-pixel inset centres the one-pixel border on pixel centres, which keeps it crisp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QPointF c(width() / 2.0, 28);
    const QColor ink = QColor::fromRgbF(1, 1, 1, a);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    switch (glyph_) {
      case GuideGlyph::group:
        // With the card 84 wide the centre is x = 42, so the three heads sit at 30, 42 and 54. Arc
        // angles are in sixteenths of a degree: 180 * 16 draws the upper half of the ellipse as
        // shoulders.
        for (int i = -1; i <= 1; ++i) {
          p.drawEllipse(QPointF(c.x() + i * 12, c.y() - 5), 4, 4);
          p.drawArc(QRectF(c.x() + i * 12 - 7, c.y() + 1, 14, 12), 0, 180 * 16);
        }
        break;
      case GuideGlyph::portraits:
        for (int i = 0; i < 2; ++i) {
          const QRectF frame(c.x() - 22 + i * 16, c.y() - 12, 13, 18);
          p.drawRoundedRect(frame, 2, 2);
          p.drawEllipse(QPointF(frame.center().x(), frame.top() + 7), 3, 3);
        }
        // The plus sign is centred at (c.x + 21, c.y - 3), level with the middle of the two
        // frames. Disabled, it keeps nearly the same green at the reduced opacity of the other
        // strokes.
        p.setPen(QPen(*enabled_ ? QColor(0xFF00E64B) : QColor::fromRgbF(0, 0.9, 0.29, 0.38), 2));
        p.drawLine(QPointF(c.x() + 16, c.y() - 3), QPointF(c.x() + 26, c.y() - 3));
        p.drawLine(QPointF(c.x() + 21, c.y() - 8), QPointF(c.x() + 21, c.y() + 2));
        break;
      case GuideGlyph::list:
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(c.x() - 10, c.y() - 8 + i * 7), QPointF(c.x() + 12, c.y() - 8 + i * 7));
        break;
    }
    p.setPen(QColor::fromRgbF(1, 1, 1, *enabled_ ? 0.5 : 0.3));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRectF(0, 48, width(), 20), Qt::AlignCenter, text_);
  }

 private:
  GuideGlyph glyph_;
  QString text_;
  bool dashed_;
  const bool* enabled_;
};

class GprFlowArrow : public QWidget {
 public:
  GprFlowArrow(const GprEmptyIdImportGuide* guide, QWidget* parent) : QWidget(parent), guide_(guide) {
    setFixedSize(18, 76);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity is fetched on each paint, so an arrow keeps no animation state and both arrows
    // show the same phase.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, guide_->arrowOpacity()), 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(width() / 2.0, height() / 2.0 - 4);
    p.drawLine(c + QPointF(-3, -6), c + QPointF(3, 0));
    p.drawLine(c + QPointF(3, 0), c + QPointF(-3, 6));
  }

 private:
  const GprEmptyIdImportGuide* guide_;
};

QLabel* guideSubsection(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,217); font-size: 12px; font-weight: 600;"));
  return label;
}

QWidget* guideRequirement(const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = rowLayout(row, {0, 0, 0, 0}, 6);
  auto* check = new QLabel(QStringLiteral("✓"), row);
  check->setStyleSheet(QStringLiteral("color: #00E64B; font-size: 12px;"));
  check->setAlignment(Qt::AlignTop);
  auto* body = new QLabel(text, row);
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px;"));
  // Top alignment keeps the tick beside the first line when the text wraps.
  h->addWidget(check, 0, Qt::AlignTop);
  h->addWidget(body, 1);
  return row;
}

}  // namespace

double GprEmptyIdImportGuide::pulseAt(double phase) {
  const double half = phase < 0.5 ? phase * 2 : 2 - phase * 2;
  return 0.28 + (1.0 - 0.28) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(half);
}

GprEmptyIdImportGuide::GprEmptyIdImportGuide(CardTap onCardTap, QWidget* parent)
    : QWidget(parent), on_card_tap_(std::move(onCardTap)) {
  setObjectName(QStringLiteral("gprEmptyIdImportGuide"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 16);
  auto* flow = new QHBoxLayout;
  flow->setSpacing(4);
  flow->addStretch();
  cards_[0] = new GprFlowCard(GuideGlyph::group, QStringLiteral("合影"), false, &enabled_, this);
  cards_[1] = new GprFlowCard(GuideGlyph::portraits, QStringLiteral("导入单人照"), true, &enabled_, this);
  cards_[2] = new GprFlowCard(GuideGlyph::list, QStringLiteral("匹配名单"), false, &enabled_, this);
  arrows_[0] = new GprFlowArrow(this, this);
  arrows_[1] = new GprFlowArrow(this, this);
  flow->addWidget(cards_[0]);
  flow->addWidget(arrows_[0]);
  flow->addWidget(cards_[1]);
  flow->addWidget(arrows_[1]);
  flow->addWidget(cards_[2]);
  flow->addStretch();
  for (int i = 0; i < 3; ++i) {
    cards_[i]->setObjectName(QStringLiteral("gprGuideCard%1").arg(i));
    cards_[i]->installEventFilter(this);
  }
  column->addLayout(flow);

  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("gprGuideInstructions"));
  box->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the background off the labels inside the box.
  box->setStyleSheet(QStringLiteral("#gprGuideInstructions{background: rgba(255,255,255,0.04); border-radius: 8px;}"));
  auto* lines = columnLayout(box, {14, 12, 14, 12}, 6);
  auto* header = new QLabel(QStringLiteral("ⓘ 单人照导入说明"), box);
  header->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230); font-size: 13px; font-weight: 600;"));
  lines->addWidget(header);
  lines->addWidget(guideSubsection(QStringLiteral("方式一：按文件名"), box));
  lines->addWidget(guideRequirement(QStringLiteral("文件名即姓名，如「张三.jpg」→「张三」"), box));
  lines->addWidget(guideSubsection(QStringLiteral("方式二：OCR命名"), box));
  lines->addWidget(guideRequirement(QStringLiteral("拍摄带有名牌的照片：姓名可手写（推荐打印）"), box));
  lines->addWidget(guideSubsection(QStringLiteral("方式三：命名Excel"), box));
  lines->addWidget(guideRequirement(
      QStringLiteral("使用标题栏「协助命名」导出表格，对方填姓名后在此选「命名Excel」导入"), box));
  lines->addWidget(guideSubsection(QStringLiteral("其他要求"), box));
  lines->addWidget(guideRequirement(QStringLiteral("单人照避免戴墨镜或口罩、避免大角度侧脸或遮挡"), box));
  column->addWidget(box);

  pulse_.setDuration(kGuideCycleMs);
  pulse_.setStartValue(0.0);
  pulse_.setEndValue(1.0);
  // A loop count of -1 repeats until stop() is called.
  pulse_.setLoopCount(-1);
  connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] {
    for (QWidget* arrow : arrows_) arrow->update();
  });
  // Runs the common path once so that the cursors are set and the pulse starts; without it the
  // arrows would stand still until the first call from outside.
  setGuideEnabled(true);
}

double GprEmptyIdImportGuide::arrowOpacity() const {
  if (!enabled_) return kGuideRestOpacity;
  return pulseAt(pulse_.currentValue().toDouble());
}

// The flag is set first because the repaints requested below read it. Stopping before starting
// makes each enabling call begin the cycle anew, even if the guide was already enabled.
void GprEmptyIdImportGuide::setGuideEnabled(bool enabled) {
  enabled_ = enabled;
  pulse_.stop();
  if (enabled) {
    pulse_.start();
  } else {
    // Rewinds the stopped animation to phase 0; the arrows meanwhile use the fixed rest opacity,
    // not this value.
    pulse_.setCurrentTime(0);
  }
  for (QWidget* c : cards_) {
    c->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    c->update();
  }
  for (QWidget* arrow : arrows_) arrow->update();
}

bool GprEmptyIdImportGuide::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (QWidget* c : cards_) {
      // Only a left-button release on a card is consumed, and only while enabled with a callback
      // set. Other events fall through to the base class.
      if (watched == c && enabled_ && on_card_tap_ &&
          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        on_card_tap_(c);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "moc_gpr_empty_id_import_guide.cpp"
