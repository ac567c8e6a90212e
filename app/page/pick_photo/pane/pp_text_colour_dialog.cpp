/*
 * Shows a modal colour picker whose result travels through a callback, while the returned future
 * only tells that the dialog is over. The builder given to showMyDialog stacks the scrolling
 * picker over a button row and puts both into the settings frame. Either button pops the route,
 * but only the accepting one goes on to call chosen.
 */
#include "page/pick_photo/pane/pp_text_colour_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/hue_ring_picker.h"
#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"

namespace zv {

QFuture<void> showPpTextColourDialog(QWidget* context, const QColor& start, std::function<void(const QColor&)> chosen) {
  auto future = showMyDialog(context, [start, chosen](DialogRoute* route) -> QWidget* {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ppTextColourDialog"));
    auto* column = columnLayout(body, {0, 0, 0, 16}, 8);
    auto* picker = new HueRingPicker(start, Qt::Vertical, body);
    QScrollArea* scroll = ppSettingsScroll(picker, body);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the dialog's 520 allows beside its title and buttons; the
    // rest scrolls.
    scroll->setMinimumHeight(std::min(picker->sizeHint().height(), 400));
    // The horizontal scroll bar is off, so the area has to be at least as wide as the picker or
    // its edge could not be reached.
    scroll->setMinimumWidth(picker->sizeHint().width() + 12);
    column->addWidget(scroll, 1);
    // Made without a parent; addLayout below hands the row to the column.
    auto* row = rowLayout(nullptr, {20, 0, 20, 0});
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), body);
    cancel->setObjectName(QStringLiteral("ppTextColourCancel"));
    cancel->setFixedHeight(36);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.1);border:none;"
                                         "border-radius:4px;padding:0 18px;}"));
    QPushButton* ok = ppFilledButton(QStringLiteral("确定"), body);
    ok->setObjectName(QStringLiteral("ppTextColourOk"));
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // The click handlers hold the route weakly, so a click after it has gone does not touch a dead
    // object.
    QPointer<DialogRoute> r(route);
    QObject::connect(cancel, &QPushButton::clicked, body, [r] {
      if (r) r->pop();
    });
    QObject::connect(ok, &QPushButton::clicked, body, [r, picker, chosen] {
      // The colour is read before the pop, since closing may take the picker with it. chosen runs
      // last, so whatever it opens or updates comes after the request to close.
      const QColor colour = picker->color();
      if (r) r->pop();
      if (chosen) chosen(colour);
    });
    CommonDialogConfig config;
    config.maxWidth = 360;
    config.maxHeight = 520;
    config.title = QStringLiteral("文字颜色");
    return ppSettingsDialogFrame(config, body);
  });
  // Drops the route's result, so callers can wait for the end but cannot tell from the future
  // which button was used.
  return future.then([](std::optional<QVariant>) {});
}

}  // namespace zv
