/*
 * Builds a scrolling page of clickable cards and connects them to the dialogs they open. A static
 * spec list supplies the cards; a click runs a lambda in ToolsPane that first records the usage
 * event, then looks up an opener by kind. Openers and tracker are process-wide and read at click
 * time, so they can be set before or after a pane exists. Hover and press changes go through one
 * animation that drives both the icon and a cached picture of the card. Card positions are
 * computed by hand, again whenever the scroll viewport resizes.
 */
#include "page/tools/tools_pane.h"

#include <QDebug>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "constants/my_colors.h"
#include "iconfont/icon_font.h"
#include "page/app/app_shell.h"
#include "page/component/common/box_layouts.h"
#include "page/tools/batch_compress/batch_compress_dialog.h"
#include "page/tools/exif_viewer/exif_viewer_dialog.h"
#include "page/tools/image_split/image_split_tool_dialog.h"
#include "page/tools/image_to_pdf/image_to_pdf_dialog.h"
#include "page/tools/jigsaw/jigsaw_tool_dialog.h"
#include "page/tools/raw_embedded_jpg/raw_embedded_jpg_dialog.h"
#include "page/tools/tool_dialog_frame.h"
#include "page/tools/watermark/watermark_tool_dialog.h"
#include "service/tracking/tracking_service.h"

namespace zv {

namespace {

constexpr int kToolsPaneIndex = 6;
constexpr int kCardWidth = 300;
// Height of the drawn card; the widget is 8 pixels taller so that the lift and the shadow have
// room inside its bounds.
constexpr int kCardHeight = 116;
constexpr int kCardGap = 20;
constexpr int kIconTileWidth = 76;
const QColor kToolAccent(0x00, 0xE6, 0x4B);

QMap<ToolCardKind, ToolDialogOpener>& toolOpeners() {
  static QMap<ToolCardKind, ToolDialogOpener> openers;
  return openers;
}

// A std::exception from the tracking service is logged and swallowed here, so a failed record
// doesn't keep the click from going on to open the tool.
ToolCardTracker& toolTracker() {
  static ToolCardTracker tracker = [](const QString& event, const QString& module) {
    try {
      TrackingService::instance().track(event, module);
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("track ") + event + QStringLiteral(" ") + QString::fromUtf8(e.what());
    }
  };
  return tracker;
}

// Straight interpolation of the four channels, alpha included: t = 0 gives a, t = 1 gives b. The
// card's edge goes from alpha 0.06 to 0.55 and stands at 0.305 halfway.
QColor toolMix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor toolAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

const QList<ToolCardSpec>& toolCardSpecs() {
  // List order is card order on the page. moduleCode also goes into the card's object name.
  static const QList<ToolCardSpec> specs{
      {ToolCardKind::jigsaw, IconNames::pintu, 40, QStringLiteral("拼图排版"),
       QStringLiteral("将多张照片拼接为长图或者不规则的大图"), QStringLiteral("jigsaw_enter"), QStringLiteral("jigsaw")},
      {ToolCardKind::batchCompress, IconNames::yasuo_tool, 34, QStringLiteral("批量压缩"),
       QStringLiteral("批量缩小 JPG/PNG 尺寸与体积，可设目标文件大小"), QStringLiteral("batch_compress_enter"),
       QStringLiteral("batch_compress")},
      {ToolCardKind::watermark, IconNames::shuiyin_1, 40, QStringLiteral("批量水印"),
       QStringLiteral("文字或图片水印，九宫格、自定义位置或平铺，批量导出"), QStringLiteral("watermark_enter"),
       QStringLiteral("watermark")},
      {ToolCardKind::imageSplit, IconNames::zuoyoufanzhuan_huaban_1, 40, QStringLiteral("图片分割"),
       QStringLiteral("纵向、横向或宫格切分，平均或按固定像素宽导出多张 JPG"), QStringLiteral("image_split_enter"),
       QStringLiteral("image_split")},
      {ToolCardKind::rawEmbeddedJpg, IconNames::xuantupian, 40, QStringLiteral("快速Raw转JPG"),
       QStringLiteral("快速从 Raw 文件中提取内嵌的 JPG 预览图"), QStringLiteral("raw_embedded_jpg_enter"),
       QStringLiteral("raw_embedded_jpg")},
      {ToolCardKind::imageToPdf, IconNames::xuanwenjianjia, 40, QStringLiteral("图片转PDF"),
       QStringLiteral("多页合并或逐张导出，支持 A4/A3、边距与横纵向"), QStringLiteral("image_to_pdf_enter"),
       QStringLiteral("image_to_pdf")},
      {ToolCardKind::exifViewer, IconNames::sousuofangda, 40, QStringLiteral("查看EXIF"),
       QStringLiteral("选择一张图片，查看 EXIF 标签与可打印值，支持复制"), QStringLiteral("exif_viewer_enter"),
       QStringLiteral("exif_viewer")},
  };
  return specs;
}

// An empty opener removes the entry instead of being stored, which lets hasToolDialogOpener test
// for the key alone. Setting a kind twice keeps the later opener.
void setToolDialogOpener(ToolCardKind kind, ToolDialogOpener opener) {
  if (opener) {
    toolOpeners().insert(kind, std::move(opener));
  } else {
    toolOpeners().remove(kind);
  }
}

bool hasToolDialogOpener(ToolCardKind kind) { return toolOpeners().contains(kind); }

void setToolCardTracker(ToolCardTracker tracker) { toolTracker() = std::move(tracker); }

ToolEntryCard::ToolEntryCard(const ToolCardSpec& spec, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), spec_(spec), onClick_(std::move(onClick)), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("toolCard_") + spec.moduleCode);
  setFixedSize(kCardWidth, kCardHeight + 8);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  animation_->setDuration(180);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  // Hover and press travel as the x and y of one point, so they share a clock and a curve. The
  // lambda uses icon_, assigned further down; that works because an input event is what first
  // starts the animation, after construction.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const QPointF p = v.toPointF();
    hover_ = p.x();
    press_ = p.y();
    icon_->setColor(hover_ > 0.5 ? QStringLiteral("#00E64B") : QStringLiteral("#FFFFFF"));
    // The icon rides with the card's lift.
    const double lift = 3 * hover_ * (1 - press_);
    // Must use the same lift as drawCard, or icon and card drift apart. At rest a 40 pixel icon
    // sits at x = (76 - 40) / 2 = 18 and y = 4 + 38 = 42; fully hovered, the lift of 3 puts it at
    // 39.
    icon_->move(int((kIconTileWidth - spec_.iconSize) / 2), int(8 - lift - 4 + (kCardHeight - spec_.iconSize) / 2));
    update();
  });
  icon_ = new IconFont(spec.icon, QStringLiteral("#FFFFFF"), spec.iconSize, this);
  // Lets a press on the icon reach the card's own handlers; the labels below need the same.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* title = new QLabel(spec.title, this);
  title->setObjectName(QStringLiteral("toolCardTitle"));
  title->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold;"));
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* description = new QLabel(spec.description, this);
  description->setWordWrap(true);
  description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  description->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int textLeft = kIconTileWidth + 14, textWidth = kCardWidth - textLeft - 14;
  title->setGeometry(textLeft, 8 + 20, textWidth, 28);
  description->setGeometry(textLeft, 8 + 20 + 28 + 8, textWidth, 36);
  icon_->move(int((kIconTileWidth - spec.iconSize) / 2), int(8 - 4 + (kCardHeight - spec.iconSize) / 2));
}

// Starts from the values now on screen, so a change of direction midway carries on from there
// without a jump.
void ToolEntryCard::animateTo(double hover, double press) {
  animation_->stop();
  animation_->setStartValue(QPointF(hover_, press_));
  animation_->setEndValue(QPointF(hover, press));
  animation_->start();
}

void ToolEntryCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  animateTo(1, pressed_ ? 1 : 0);
}

void ToolEntryCard::leaveEvent(QEvent*) {
  hovered_ = false;
  // A release that arrives after the pointer has left then no longer counts as a click.
  pressed_ = false;
  animateTo(0, 0);
}

void ToolEntryCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  animateTo(1, 1);
}

void ToolEntryCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  animateTo(hovered_ ? 1 : 0, 0);
  // Releasing outside the card cancels the click, though the pressed look is already undone. The
  // callback comes last, so the card's state is settled before a dialog opens.
  if (rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

void ToolEntryCard::paintEvent(QPaintEvent*) {
  const double dpr = devicePixelRatioF();
  const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  // Redraws when pixel size, screen scale or animation state differs from the cached picture.
  // drawnState_ starts at (-1, -1), outside the 0 to 1 range, so the first paint draws.
  if (drawn_.size() != pixels || drawn_.devicePixelRatio() != dpr || drawnState_ != QPointF(hover_, press_)) {
    drawn_ = QPixmap(pixels);
    // Set before painting so that drawCard can work in logical pixels. At a ratio of 1.5 the 300
    // by 124 widget gets a 450 by 186 pixmap.
    drawn_.setDevicePixelRatio(dpr);
    drawn_.fill(Qt::transparent);
    QPainter card(&drawn_);
    drawCard(card);
    drawnState_ = QPointF(hover_, press_);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, drawn_);
}

void ToolEntryCard::drawCard(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  const double lift = 3 * hover_ * (1 - press_);
  // The half-pixel inset puts the 1 pixel outline on whole pixels. The top is at 4.5 at rest, 1.5
  // hovered, and 4.5 again when pressed, because press cancels the lift.
  const QRectF card(0.5, 8 - lift + 0.5 - 4, kCardWidth - 1, kCardHeight - 1);
  // Shadow: a few widening rounded rectangles of falling alpha.
  const double shadowAlpha = 0.16 + 0.10 * hover_;
  const double blur = 10 + 8 * hover_, offset = 4 + 4 * hover_;
  // Overlapping layers darken towards the card. At rest blur is 10, so grow runs 5, 3.3, 1.7, and
  // each layer has alpha int(255 * 0.16 / 3) = 13.
  for (int i = 3; i >= 1; --i) {
    const double grow = blur * i / 6.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * shadowAlpha / 3)));
    p.drawRoundedRect(card.translated(0, offset * 0.5).adjusted(-grow / 2, -grow / 4, grow / 2, grow / 2), 12 + grow / 2,
                      12 + grow / 2);
  }
  // Gives 0.82 at rest, 0.95 hovered and 0.82 + 0.13 - 0.20 = 0.75 pressed, since a press runs
  // with hover at 1.
  const double fill = 0.82 + (0.95 - 0.82) * hover_ + (0.75 - 0.95) * press_;
  p.setBrush(toolAlpha(QColor(0x27, 0x27, 0x29), fill));
  p.setPen(QPen(toolMix(toolAlpha(Qt::white, 0.06), toolAlpha(kToolAccent, 0.55), hover_), 1));
  p.drawRoundedRect(card, 12, 12);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(card.left(), card.top(), kIconTileWidth, card.height()), 12, 12);
  QPainterPath leftOnly;
  leftOnly.addRect(QRectF(card.left(), card.top(), kIconTileWidth, card.height()));
  p.save();
  p.setClipPath(leftOnly);
  p.fillPath(tile, toolMix(toolAlpha(Qt::white, 0.04), toolAlpha(kToolAccent, 0.14), hover_));
  p.restore();
  p.fillRect(QRectF(card.left() + kIconTileWidth - 1, card.top(), 1, card.height()),
             toolMix(toolAlpha(Qt::white, 0.07), toolAlpha(kToolAccent, 0.32), hover_));
}

ToolsPane::ToolsPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolsPane"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
  auto* heading = new QWidget(this);
  auto* headingColumn = columnLayout(heading, {20, 14, 20, 14}, 6);
  auto* title = new QLabel(QStringLiteral("其他工具"), heading);
  title->setStyleSheet(QStringLiteral("color: white; font-size: 20pt; font-weight: bold;"));
  auto* subtitle = new QLabel(QStringLiteral("实用小工具，帮你更高效处理图片"), heading);
  subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
  headingColumn->addWidget(title);
  headingColumn->addWidget(subtitle);
  column->addWidget(heading);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("toolsPaneScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  cardArea_ = new QWidget;
  cardArea_->setStyleSheet(QStringLiteral("background: transparent;"));
  // The scroll area takes ownership of cardArea_ but isn't told to resize it, so layoutCards sets
  // its size by hand.
  scroll_->setWidget(cardArea_);
  column->addWidget(scroll_, 1);
  scroll_->viewport()->installEventFilter(this);
  for (const ToolCardSpec& spec : toolCardSpecs()) {
    auto* card = new ToolEntryCard(
        spec,
        [this, spec] {
          if (toolTracker()) toolTracker()(spec.eventName, spec.moduleCode);
          // value() returns a copy, so the running opener stays alive even if its registry entry
          // is replaced meanwhile. A kind without an opener yields an empty function, and the
          // click just records its event.
          const auto opener = toolOpeners().value(spec.kind);
          if (opener) opener(this);
        },
        cardArea_);
    cards_ << card;
  }
  layoutCards();
}

// The cards wrap to the scroll area's own width, known once it is resized.
bool ToolsPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layoutCards();
  return QWidget::eventFilter(watched, event);
}

void ToolsPane::layoutCards() {
  const int width = std::max(kCardWidth, scroll_->viewport()->width() - 40);
  // n cards need n * 300 + (n - 1) * 20 pixels, hence the gap added before dividing. A 700 pixel
  // viewport leaves 660, and 680 / 320 gives 2. The lower bounds keep one column in a narrow pane.
  const int perRow = std::max(1, (width + kCardGap) / (kCardWidth + kCardGap));
  const int rowHeight = kCardHeight + 8;
  for (int i = 0; i < cards_.size(); ++i) {
    cards_[i]->move(20 + (i % perRow) * (kCardWidth + kCardGap), (i / perRow) * (rowHeight - 8 + kCardGap));
  }
  const int rows = (int(cards_.size()) + perRow - 1) / perRow;
  // Rows advance by 136 pixels, the widget's extra 8 counting as part of the gap. Seven cards in
  // two columns make 4 rows, so the height is 4 * 136 + 8 = 552.
  cardArea_->resize(scroll_->viewport()->width(), rows * (rowHeight - 8 + kCardGap) + 8);
}

// Fills the registry for the seven kinds and replaces openers set earlier, so a substitute has to
// be installed after this call.
void registerToolsPane() {
  setToolDialogOpener(ToolCardKind::jigsaw, [](QWidget* context) {
    // Measured at click time and captured by value, so the builder carries its own copy. The other
    // openers follow the same pattern.
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new jigsaw::JigsawToolDialog(window, jigsaw::defaultJigsawDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::batchCompress, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new BatchCompressDialog(window, defaultBatchCompressDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::imageToPdf, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new ImageToPdfDialog(window, defaultImageToPdfDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::rawEmbeddedJpg, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new RawEmbeddedJpgDialog(window, defaultRawEmbeddedJpgDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::exifViewer, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new ExifViewerDialog(window, defaultExifViewerDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::watermark, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new WatermarkToolDialog(window, defaultWatermarkToolDialogServices(), route); });
  });
  setToolDialogOpener(ToolCardKind::imageSplit, [](QWidget* context) {
    const QSize window = toolWindowSize(context);
    showToolDialog(context, [window](QWidget* route) { return new ImageSplitToolDialog(window, defaultImageSplitDialogServices(), route); });
  });
  setPaneFactory(kToolsPaneIndex, []() -> QWidget* { return new ToolsPane; });
}

}  // namespace zv
