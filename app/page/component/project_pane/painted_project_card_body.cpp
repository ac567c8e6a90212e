/*
 * Paints a card in two steps, first the subclass's cover under a clip and then the shared info
 * text below it.
 */
#include "page/component/project_pane/painted_project_card_body.h"

#include <QPainter>

#include <utility>

#include "page/component/project_pane/project_card_cover_paint.h"
#include "page/component/project_pane/project_card_info_paint.h"

namespace zv {

// All inner sizes follow the width: a card 300 wide gives a scale of 1.5, so the side margin of 10
// becomes 15.
PaintedProjectCardBody::PaintedProjectCardBody(QSize size, ProjectCardFacts facts)
    : facts_(std::move(facts)), k_(size.width() / 200.0) {
  setFixedSize(size);
}

void PaintedProjectCardBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double k = k_;
  const QRectF area(0, 0, width(), coverHeight());
  clipToProjectCardCover(p, area);
  paintCover(p, area);
  // Ends the cover's clip, which would cut off the info; this relies on clipToProjectCardCover
  // having saved the painter.
  p.restore();

  // The info's height is what the cover leaves; only its top and sides place the text.
  const QRectF info(10 * k, area.bottom() + 8 * k, width() - 20 * k, height() - area.bottom() - 16 * k);
  paintProjectCardInfo(p, info, k, facts_.name, facts_.photos, facts_.persons, facts_.createdAtMs);
}

}  // namespace zv
