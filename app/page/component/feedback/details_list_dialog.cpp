/*
 * Shows a list of lines in a modal dialog of fixed width, under a heading and an optional caption.
 * The list's height is worked out from its rows before the layout is filled, so short lists show
 * whole and long ones scroll. The button pops the route, and the returned future drops the
 * dialog's value.
 */
#include "page/component/feedback/details_list_dialog.h"

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

class DetailsListContent : public QWidget {
 public:
  DetailsListContent(DialogRoute* route, const QString& title, const QString& caption, const QStringList& lines)
      : route_(route) {
    setObjectName(QStringLiteral("DetailsListDialog"));
    setFixedWidth(420);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#DetailsListDialog { background: #232326; border-radius: 8px; }"));
    auto* heading = new QLabel(title, this);
    QFont tf = heading->font();
    tf.setPixelSize(18);
    heading->setFont(tf);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    auto* note = new QLabel(caption, this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #B0B0B4; font-size: 13px;"));
    // A hidden widget takes no room in the layout, so an empty caption leaves no gap between
    // heading and list.
    note->setVisible(!caption.isEmpty());
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("DetailsListLines"));
    list->addItems(lines);
    // The rows are for reading only: they cannot be selected, and the list takes no keyboard
    // focus.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(QStringLiteral("QListWidget { background: #1A1A1C; color: #DDDDDD; border: 1px solid #38383B;"
                                       " border-radius: 4px; padding: 4px; }"
                                       "QListWidget::item { padding: 3px 4px; }"));
    // Room for the rows as the style draws them: a row is taller than 26
    // pixels, and five names showed a scroll bar.
    list->ensurePolished();
    // At most 12 rows are shown at once; from the 13th on the list scrolls.
    const int rows = qMin(int(lines.size()), 12);
    // An empty list has no row 0 to measure, hence the fallback of 26. Otherwise the first row's
    // height stands for all rows.
    const int row = lines.isEmpty() ? 26 : qMax(list->sizeHintForRow(0), 26);
    // Five rows of 28 pixels with a frame of 1 give 5 * 28 + 2 + 12 = 154. An empty list keeps the
    // height of one row: 26 + 2 + 12 = 40.
    list->setFixedHeight(qMax(rows, 1) * row + 2 * list->frameWidth() + 12);
    auto* ok = new QPushButton(QStringLiteral("知道了"), this);
    ok->setObjectName(QStringLiteral("DetailsListOk"));
    ok->setFixedSize(160, 38);
    ok->setStyleSheet(QStringLiteral("background: #00E64B; color: #101012; border: none; border-radius: 4px;"
                                     " font-size: 15px;"));
    connect(ok, &QPushButton::clicked, this, [this] {
      if (route_ && !route_->isPopped()) route_->pop();
    });
    auto* layout = columnLayout(this, {24, 24, 24, 24}, 16);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addWidget(list);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
  }

 private:
  DialogRoute* route_;
};

}  // namespace

QFuture<void> showDetailsListDialog(QWidget* context, const QString& title, const QString& caption,
                                   const QStringList& lines) {
  DialogOptions options;
  options.barrierDismissible = true;
  // The builder captures copies of the texts, so it does not depend on how long the caller's
  // strings live.
  return showMyDialog(
             context,
             [title, caption, lines](DialogRoute* route) {
               return new DetailsListContent(route, title, caption, lines);
             },
             options)
      .then([](const std::optional<QVariant>&) {});
}

}  // namespace zv
