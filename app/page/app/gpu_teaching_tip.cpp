/*
 * Lays out a small card with a title and a text on the left and a close button at the top right.
 * The button only runs the callback given to the constructor; the card does not hide or delete
 * itself, so that is up to the callback. The accessors find the labels by object name.
 */
#include "page/app/gpu_teaching_tip.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/window_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zv {

GpuTeachingTip::GpuTeachingTip(std::function<void()> onClose, QWidget* parent)
    : QFrame(parent) {
  setAttribute(Qt::WA_StyledBackground);
  setObjectName(QStringLiteral("gpuTeachingTip"));
  setStyleSheet(QStringLiteral("#gpuTeachingTip{background:#2B2B2E;border:1px solid rgba(255,255,255,0.1);"
                               "border-radius:8px;}"));
  setMaximumWidth(320);
  auto* row = rowLayout(this, {14, 12, 6, 14}, 8);
  // Created without a parent because addLayout below puts it into the row, which then owns it.
  auto* column = columnLayout(nullptr, {0, 0, 0, 0}, 4);
  auto* title = new QLabel(QStringLiteral("当前未开启 GPU 加速"), this);
  title->setObjectName(QStringLiteral("tipTitle"));
  title->setFont(theme::font(13, 600));
  title->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.95);background:transparent;border:none;"));
  auto* text = new QLabel(this);
  text->setObjectName(QStringLiteral("tipText"));
  // Rich text is needed for the line height, which is set in the paragraph's markup.
  text->setTextFormat(Qt::RichText);
  text->setText(QStringLiteral("<p style=\"line-height:145%\">可在设置中开启 GPU 加速。</p>"));
  text->setFont(theme::font(12));
  text->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.62);background:transparent;border:none;"));
  column->addWidget(title);
  column->addWidget(text);
  row->addLayout(column, 1);
  close_ = new WindowGlyphButton(WindowGlyph::close, this);
  close_->setToolTip(QStringLiteral("关闭"));
  connect(close_, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
    // An empty callback is allowed; the button then does nothing.
    if (onClose) onClose();
  });
  row->addWidget(close_, 0, Qt::AlignTop);
}

// The name must match the one set in the constructor, as the result of findChild is used without a
// null check.
QString GpuTeachingTip::title() const { return findChild<QLabel*>(QStringLiteral("tipTitle"))->text(); }
QString GpuTeachingTip::text() const {
  // The plain text, without the paragraph markup that sets the line height.
  QString html = findChild<QLabel*>(QStringLiteral("tipText"))->text();
  return html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

}  // namespace zv

#include "moc_gpu_teaching_tip.cpp"
