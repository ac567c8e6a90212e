/*
 * Builds the column's widgets and keeps the thumbs' layout in step with thumbs_, and assembles the
 * work page around such a column. The showPhotos template clears and refills it through clear and
 * add, and compares ids to decide when.
 */
#include "page/component/photo_tool/photo_tool_photo_column.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/hover_scroll_thumb.h"
#include "page/component/photo_tool/photo_tool_page_frame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zv {

PhotoToolPhotoColumn::PhotoToolPhotoColumn(const PhotoToolPhotoColumnLook& look, QWidget* parent)
    : column_(new QWidget(parent)) {
  // The list's side margins of 10 leave 80 for a thumb, the width of the add button.
  column_->setFixedWidth(100);
  auto* layout = columnLayout(column_, {0, 0, 0, 0}, 0);
  list_ = new QScrollArea(column_);
  list_->setObjectName(look.listName);
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (look.transparentList) {
    list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_->viewport()->setAutoFillBackground(false);
  }
  auto* inner = new QWidget(list_);
  if (look.transparentList) inner->setAutoFillBackground(false);
  items_ = columnLayout(inner, {10, 10, 10, 10}, 10);
  // Stays the last item and pushes the thumbs to the top.
  items_->addStretch(1);
  list_->setWidget(inner);
  showScrollThumbOnlyOnHover(list_);
  layout->addWidget(list_, 1);
  layout->addWidget(photoToolDivider(column_, false, look.dividerColor));
  add_ = new QPushButton(QStringLiteral("＋"), column_);
  add_->setObjectName(look.addName);
  add_->setFixedSize(80, 30);
  layout->addWidget(add_, 0, Qt::AlignHCenter);
  layout->addSpacing(10);
}

QWidget* PhotoToolPhotoColumn::listWidget() const { return list_->widget(); }

void PhotoToolPhotoColumn::clear() {
  // Deleting a widget also takes it out of its layout, so only the stretch remains and the next
  // thumb goes in at 0.
  qDeleteAll(thumbs_);
  thumbs_.clear();
}

void PhotoToolPhotoColumn::add(QWidget* thumb) {
  // The count before appending is the stretch's index: with three thumbs the new one goes in at 3,
  // just ahead of it.
  items_->insertWidget(int(thumbs_.size()), thumb);
  thumbs_ << thumb;
}

PhotoToolWorkPage addPhotoToolWorkPage(QStackedWidget* body, const PhotoToolPhotoColumnLook& look) {
  PhotoToolWorkPage work;
  work.page = new QWidget(body);
  work.row = rowLayout(work.page, {0, 0, 0, 0}, 0);
  // The work page struct owns this object, but its widgets belong to the page through Qt's parent
  // chain.
  work.photos = std::make_unique<PhotoToolPhotoColumn>(look, work.page);
  work.row->addWidget(work.photos->widget());
  work.row->addWidget(photoToolDivider(work.page, true, look.dividerColor));
  // Lands on kPhotoToolWorkPage (2) only if the loading and empty pages were added before.
  body->addWidget(work.page);
  return work;
}

}  // namespace zv
