/*
 * Shows the jigsaw templates as clickable thumbnails: a scrolling selector grouped by photo count,
 * and a two-column panel of imported PSD templates with rename and delete. Both panels read their
 * list from presets or the controller in sync(), which rebuilds the widgets only when a stored
 * list of keys differs and otherwise just moves the selection mark. Clicks go to the controller,
 * and the panels do not set the selection themselves. Thumbnails come from the shared picture
 * cache: a paint asks for its picture, draws a plain fill if there is none, and repaints when the
 * cache reports an arrival.
 */
#include "page/tools/jigsaw/jigsaw_template_panels.h"

#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "constants/my_colors.h"
#include "data/jigsaw/template_presets.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/dialog/name_form.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/jigsaw/jigsaw_picture_cache.h"

namespace zv::jigsaw {

namespace {

const QColor kPanelAccent(0x00, 0xE6, 0x4B);
// The selector's column count, row height and button positions are all worked out from this side.
constexpr int kTemplateButtonSide = 52;

QColor panelAlpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// Each cell is pulled in by half a pixel per side, leaving one pixel between neighbours: in a 46
// wide area with two columns, the first cell spans 0.5 to 22.5 and the second starts at 23.5.
void paintGridThumbnail(QPainter& p, const GridLayout& layout, const QRectF& area) {
  const double w = area.width(), h = area.height();
  // A layout with zero columns or rows is treated as having one, which avoids dividing by zero.
  const int cols = std::max(layout.columns, 1), rows = std::max(layout.rows, 1);
  p.setPen(QPen(QColor(0x18, 0x18, 0x1A), 1));
  p.setBrush(QColor(0x4A, 0x4A, 0x4A));
  for (const GridCell& c : layout.cells) {
    const QRectF r(QPointF(area.left() + c.colStart * w / cols + 0.5, area.top() + c.rowStart * h / rows + 0.5),
                   QPointF(area.left() + c.colEnd * w / cols - 0.5, area.top() + c.rowEnd * h / rows - 0.5));
    p.drawRect(r);
  }
}

// Name and preview path are part of the key, so a rename or a new preview makes sync() rebuild the
// tiles even though the id stays the same.
QString psdTileKey(const PsdTemplateMeta& m) { return m.id + QLatin1Char('|') + m.name + QLatin1Char('|') + m.previewPath; }

}  // namespace

// Template buttons.

JigsawTemplateButton::JigsawTemplateButton(const JigsawTemplate& t, JigsawPictureCache* pictures,
                                           std::function<QFuture<QString>(const QString&)> fetchSvg,
                                           std::function<void()> onClick, QWidget* parent)
    : HoverRepaint(parent), t_(t), pictures_(pictures), onClick_(std::move(onClick)) {
  setObjectName(QStringLiteral("jigsawTemplate_") + t.id);
  setFixedSize(kTemplateButtonSide, kTemplateButtonSide);
  setCursor(Qt::PointingHandCursor);
  setToolTip(t.name);
  if (const SvgLayout* svg = t.svg()) {
    // Text carried by the template is used directly; otherwise it is fetched, and the button shows
    // its plain fill until the text arrives.
    if (svg->svgContent) {
      svgText_ = svg->svgContent;
    } else if (fetchSvg) {
      QPointer<JigsawTemplateButton> self(this);
      // Passing the button as context runs the continuation in its thread, where update() may be
      // called. A failed fetch is swallowed and leaves the plain fill.
      fetchSvg(svg->svgUrl)
          .then(this,
                [self](const QString& text) {
                  if (!self) return;
                  self->svgText_ = text;
                  self->update();
                })
          .onFailed(this, [] {});
    }
  }
  // The signal is not filtered by key, so any arrival repaints the button, and the paint then asks
  // the cache again.
  connect(pictures_, &JigsawPictureCache::arrived, this, qOverload<>(&QWidget::update));
}

void JigsawTemplateButton::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void JigsawTemplateButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel of inset leaves room for the two pixel border, which is centred on this edge: on a
  // 52 pixel button it covers 0 to 2.
  const QRectF box(1, 1, width() - 2, height() - 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x27, 0x27, 0x29));
  p.drawRoundedRect(box, 4, 4);
  const QRectF inner = box.adjusted(2, 2, -2, -2);
  if (const GridLayout* grid = t_.grid()) {
    paintGridThumbnail(p, *grid, inner);
  } else {
    QImage art;
    if (svgText_) {
      const double dpr = devicePixelRatioF();
      const QString text = *svgText_;
      // Parsed here only to learn the drawing's proportions. Invalid text counts as a square, and
      // the renderer below then returns a null image, so the plain fill appears.
      QSvgRenderer probe(text.toUtf8());
      QSizeF size = probe.isValid() ? QSizeF(probe.defaultSize()) : QSizeF(1, 1);
      if (size.isEmpty()) size = QSizeF(1, 1);
      // Keeps the proportions inside the 46 by 46 area: a 200 by 100 drawing becomes 46 by 23.
      const QSizeF fitted = size.scaled(inner.size(), Qt::KeepAspectRatio);
      // Rendered in device pixels to stay sharp: 46 by 23 at a ratio of 2 gives 92 by 46. The
      // floor of 1 keeps very thin drawings from yielding an empty image.
      const QSize px(std::max(1, int(fitted.width() * dpr)), std::max(1, int(fitted.height() * dpr)));
      // The pixel width is in the key, so moving to a screen with another ratio renders anew. The
      // function holds copies of text and size and so does not depend on the button still
      // existing.
      art = pictures_->picture(QStringLiteral("svgthumb|%1|%2").arg(qHash(text)).arg(px.width()), [text, px] {
        QSvgRenderer r(text.toUtf8());
        if (!r.isValid()) return QImage();
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        r.render(&ip, QRectF(QPointF(0, 0), QSizeF(px)));
        return img;
      });
      if (!art.isNull()) {
        const QRectF at(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(at, 2, 2);
        p.save();
        p.setClipPath(clip);
        p.drawImage(at, art);
        p.restore();
      }
    }
    if (art.isNull()) p.fillRect(inner, panelAlpha(Qt::white, 0.15));
  }
  // Selection takes precedence over hover; otherwise the border is drawn transparent.
  const QColor border = selected_ ? kPanelAccent : isHovered() ? panelAlpha(Qt::white, 0.3) : QColor(Qt::transparent);
  p.setPen(QPen(border, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 4, 4);
}

// Acts on release, so dragging off the button before letting go cancels the click.
void JigsawTemplateButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

// The selector.

JigsawTemplateSelector::JigsawTemplateSelector(JigsawToolController* controller, JigsawPictureCache* pictures,
                                               std::function<QFuture<QString>(const QString&)> fetchSvg, QWidget* parent)
    : QScrollArea(parent), c_(controller), pictures_(pictures), fetchSvg_(std::move(fetchSvg)) {
  setObjectName(QStringLiteral("jigsawTemplateSelector"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QScrollArea { background: rgba(255,255,255,15); border-radius: 6px; }"));
  sync();
}

void JigsawTemplateSelector::rebuild() {
  // The list is emptied before the old content goes, so it holds no pointers to buttons about to
  // be deleted. deleteLater() keeps them alive until control returns to the event loop, in case a
  // button's own handler led here.
  buttons_.clear();
  if (QWidget* old = takeWidget()) old->deleteLater();
  auto* content = new QWidget;
  content->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* column = columnLayout(content, {0, 10, 0, 10}, 15);
  // The 20 is the group's two side margins, and the added 6 stands for the gap the last button
  // does not need. A 312 wide viewport gives 298 / 58 = 5 buttons.
  const int perRow = std::max(1, (viewport()->width() - 20 + 6) / (kTemplateButtonSide + 6));
  for (int count : TemplatePresets::getAvailablePhotoCounts()) {
    const QList<JigsawTemplate> list = TemplatePresets::getTemplatesByCount(count);
    if (list.isEmpty()) continue;
    auto* group = new QWidget(content);
    auto* groupColumn = columnLayout(group, {10, 0, 10, 0}, 8);
    auto* header = new QLabel(QString::number(count) + QStringLiteral("张"), group);
    header->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-size: 12px; font-weight: 600;"));
    groupColumn->addWidget(header);
    auto* flow = new QWidget(group);
    // Rounds up: 11 templates at 5 per row make 3 rows, 3 * 52 + 2 * 6 = 168 high. The height is
    // set by hand because the buttons are placed without a layout.
    const int rows = int((list.size() + perRow - 1) / perRow);
    flow->setFixedHeight(rows * kTemplateButtonSide + (rows - 1) * 6);
    for (int i = 0; i < list.size(); ++i) {
      // Copied so that the click handler owns its template after this list goes out of scope.
      const JigsawTemplate t = list[i];
      auto* b = new JigsawTemplateButton(t, pictures_, fetchSvg_, [this, t] { c_->selectTemplate(t); }, flow);
      // With 5 per row, button 7 lands in column 2 of row 1, at (116, 58).
      b->move((i % perRow) * (kTemplateButtonSide + 6), (i / perRow) * (kTemplateButtonSide + 6));
      buttons_ << b;
    }
    groupColumn->addWidget(flow);
    column->addWidget(group);
  }
  // Takes up spare height so that the groups stay at the top.
  column->addStretch(1);
  setWidget(content);
}

// Compares the ids in display order with those last built, so an unchanged list keeps its widgets
// and only the selection is updated.
void JigsawTemplateSelector::sync() {
  QStringList ids;
  for (int count : TemplatePresets::getAvailablePhotoCounts())
    for (const JigsawTemplate& t : TemplatePresets::getTemplatesByCount(count)) ids << t.id;
  // The number of buttons per row counts as part of the key, so a width change forces a rebuild
  // only when it alters that number. The formula must stay the same as in rebuild().
  ids << QString::number(std::max(1, (viewport()->width() - 20 + 6) / (kTemplateButtonSide + 6)));
  if (ids != shownIds_) {
    shownIds_ = ids;
    rebuild();
  }
  const QString selected = c_->selectedTemplate ? c_->selectedTemplate->id : QString();
  for (JigsawTemplateButton* b : buttons_) b->setSelected(b->jigsawTemplate().id == selected);
}

// PSD tiles.

JigsawPsdTile::JigsawPsdTile(const PsdTemplateMeta& meta, JigsawPictureCache* pictures, QWidget* parent)
    : HoverRepaint(parent), meta_(meta), pictures_(pictures) {
  setObjectName(QStringLiteral("jigsawPsdTile_") + meta.id);
  setCursor(Qt::PointingHandCursor);
  connect(pictures_, &JigsawPictureCache::arrived, this, qOverload<>(&QWidget::update));
}

void JigsawPsdTile::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

// Draws from back to front: shadow, body, clipped picture and name bar. The border comes last,
// after the clip is lifted, so that the picture cannot cover it.
void JigsawPsdTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The larger bottom margin leaves room for the shadow, which is the same box moved down by 3.
  const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 89));
  p.drawRoundedRect(box.translated(0, 3), 8, 8);
  p.setBrush(QColor(0x27, 0x27, 0x29));
  p.drawRoundedRect(box, 8, 8);
  QPainterPath clip;
  clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
  p.save();
  p.setClipPath(clip);
  // Top padding, text height and bottom padding, 28 in all; the text area below takes off the same
  // 8 and 6.
  const double bar = 8 + 14 + 6;
  const QRectF pictureArea(box.left(), box.top(), box.width(), box.height() - bar);
  // The prefix keeps this 400 wide decode apart from other cache entries for the same file.
  const QString key = QStringLiteral("psdpreview|") + meta_.previewPath;
  const QImage preview = pictures_->picture(key, JigsawPictureCache::photoAtWidth(meta_.previewPath, 400));
  if (!preview.isNull()) {
    paintImageCovered(p, preview, pictureArea);
  } else {
    // A faint fill stands for both a pending and a failed preview; only a failed one also gets the
    // icon.
    p.fillRect(pictureArea, panelAlpha(Qt::white, 0.06));
    if (pictures_->failed(key)) {
      // A broken picture: a frame with a hill and a crack.
      const QRectF icon(pictureArea.center() - QPointF(9, 9), QSizeF(18, 18));
      p.setPen(QPen(panelAlpha(Qt::white, 0.5), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(icon, 2, 2);
      p.drawPolyline(QPolygonF{icon.bottomLeft() + QPointF(2, -3), icon.center() + QPointF(-2, 2),
                               icon.center() + QPointF(2, 4), icon.bottomRight() + QPointF(-2, -6)});
      p.drawLine(icon.topRight() + QPointF(-5, 0), icon.center() + QPointF(1, -2));
    }
  }
  const QRectF barArea(box.left(), pictureArea.bottom(), box.width(), bar);
  p.fillRect(barArea, QColor(0x2B, 0x2B, 0x2E));
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(panelAlpha(Qt::white, 0.9));
  const QRectF textArea = barArea.adjusted(6, 8, -6, -6);
  p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(meta_.name, Qt::ElideRight, int(textArea.width())));
  p.restore();
  const QColor border = selected_ ? kPanelAccent : isHovered() ? QColor(0x6A, 0x6A, 0x70) : QColor(0x3C, 0x3C, 0x40);
  p.setPen(QPen(border, selected_ ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 8, 8);
}

// The right button sends a global position, because the menu is placed on the screen rather than
// inside the tile.
void JigsawPsdTile::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton) emit selectRequested();
  else if (event->button() == Qt::RightButton) emit menuRequested(event->globalPosition().toPoint());
}

// The PSD panel.

JigsawPsdPanel::JigsawPsdPanel(JigsawToolController* controller, JigsawPictureCache* pictures, QWidget* parent)
    : QScrollArea(parent), c_(controller), pictures_(pictures), flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("jigsawPsdPanel"));
  setFrameShape(QFrame::NoFrame);
  // layoutTiles() sets the canvas size itself, so the scroll area must not stretch it.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas_ = new QWidget;
  canvas_->setStyleSheet(QStringLiteral("background: transparent;"));
  setWidget(canvas_);
  sync();
}

// The open menu is built for this panel, so it is dismissed while the panel's members still exist.
JigsawPsdPanel::~JigsawPsdPanel() { flyout_->dismissIfOpen(); }

// Makes either a single import box with a caption or an import tile followed by one tile per
// template. Nothing here uses a layout; positions come from layoutTiles() at the end.
void JigsawPsdPanel::rebuild() {
  tiles_.clear();
  // Null marks the rebuild as under way, which makes layoutTiles() return early if a resize comes
  // in between.
  import_ = nullptr;
  if (QWidget* old = takeWidget()) old->deleteLater();
  auto* canvas = new QWidget;
  canvas->setStyleSheet(QStringLiteral("background: transparent;"));
  canvas_ = canvas;
  if (c_->psdTemplateMetas.isEmpty()) {
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* box = new QPushButton(canvas);
    box->setObjectName(QStringLiteral("jigsawPsdImportBox"));
    box->setFixedSize(204, 84);
    box->setCursor(Qt::PointingHandCursor);
    box->setText(QStringLiteral("+"));
    box->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgba(158,158,158,191); font-size: 28px; background: rgba(24,24,26,10);"
        " border: 1.5px dashed rgba(92,92,98,140); border-radius: 8px; }"
        "QPushButton:hover { color: #9E9E9E; background: rgba(24,24,26,31); border-color: rgba(92,92,98,217); }"));
    auto* caption = new QLabel(QStringLiteral("点击导入psd模板"), canvas);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
    // Gives the caption its real width, which layoutTiles() needs to centre it.
    caption->adjustSize();
    connect(box, &QPushButton::clicked, this, [this] { c_->importPsdTemplate(); });
    import_ = box;
  } else {
    setStyleSheet(QStringLiteral("QScrollArea { background: rgba(255,255,255,15); border-radius: 6px; }"));
    auto* tile = new QPushButton(canvas);
    tile->setObjectName(QStringLiteral("jigsawPsdImportTile"));
    tile->setCursor(Qt::PointingHandCursor);
    tile->setText(QStringLiteral("+\n导入模板"));
    tile->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 12px; background: rgba(255,255,255,10);"
                                       " border: 1px solid #3C3C40; border-radius: 8px; }"
                                       "QPushButton:hover { border-color: #6A6A70; }")
                            .arg(MyColors::secondaryTxt().name(QColor::HexArgb)));
    connect(tile, &QPushButton::clicked, this, [this] { c_->importPsdTemplate(); });
    import_ = tile;
    for (const PsdTemplateMeta& meta : c_->psdTemplateMetas) {
      auto* t = new JigsawPsdTile(meta, pictures_, canvas);
      // Controller templates are matched by this prefixed id, and sync() adds the same prefix, so
      // the two must change together.
      const QString id = QStringLiteral("psd_") + meta.id;
      connect(t, &JigsawPsdTile::selectRequested, this, [this, id] {
        // Looked up at click time, so the template comes from the controller's current data; if no
        // id matches, the click does nothing.
        for (const JigsawTemplate& built : c_->buildPsdTemplates())
          if (built.id == id) c_->selectTemplate(built);
      });
      connect(t, &JigsawPsdTile::menuRequested, this, [this, meta](QPoint at) {
        // The menu entries check this pointer because the panel may be gone when one is chosen,
        // and they carry their own copy of the template's data.
        QPointer<JigsawPsdPanel> self(this);
        MenuEntry rename = MenuEntry::item(QStringLiteral("重命名"), [self, meta] {
          if (!self) return;
          // The menu and its barrier are closed before the dialog opens.
          self->flyout_->dismissIfOpen();
          self->renameTemplate(meta);
        });
        rename.leading = jigsawIcon(JigsawGlyph::rename, Qt::white, 16);
        MenuEntry remove = MenuEntry::item(QStringLiteral("删除"), [self, meta] {
          if (!self) return;
          self->flyout_->dismissIfOpen();
          self->deleteTemplate(meta);
        });
        remove.leading = jigsawIcon(JigsawGlyph::remove, Qt::white, 16);
        QMenu* menu = buildMenuFlyout({rename, remove}, this);
        menu->setObjectName(QStringLiteral("jigsawPsdMenu"));
        showFlyoutAtWithBarrier(flyout_, menu, this, at, QStringLiteral("jigsawPsdMenuBarrier"));
      });
      tiles_ << t;
    }
  }
  setWidget(canvas);
  // Comes after setWidget(), when the new canvas is in place and all tiles exist.
  layoutTiles();
}

void JigsawPsdPanel::layoutTiles() {
  // Mid-rebuild (a style change resizes the viewport at once) the tiles are
  // not all made yet; rebuild lays them out when they are.
  if (!import_) return;
  const int available = viewport()->width();
  if (c_->psdTemplateMetas.isEmpty()) {
    // In a 260 by 300 viewport the box starts at ((260 - 204) / 2, (300 - 84 - 10 - 16) / 2) =
    // (28, 95) and the caption at y = 189; the 16 allows for the caption's height.
    canvas_->resize(available, std::max(viewport()->height(), 200));
    const int top = std::max(0, (canvas_->height() - 84 - 10 - 16) / 2);
    import_->move((available - 204) / 2, top);
    // The caption is the only label on the canvas in this state; a second one would make this
    // lookup ambiguous.
    if (auto* caption = canvas_->findChild<QLabel*>()) caption->move((available - caption->width()) / 2, top + 84 + 10);
    return;
  }
  // Two square columns with margins of 10 and a gap of 8: a width of 260 gives (260 - 28) / 2 =
  // 116. Below a side of 40 the tiles stop shrinking.
  const int side = std::max(40, (available - 20 - 8) / 2);
  // The import tile takes the first place, so the first template sits in the right column of the
  // top row.
  QList<QWidget*> items{import_};
  for (JigsawPsdTile* t : tiles_) items << t;
  for (int i = 0; i < items.size(); ++i) {
    items[i]->setGeometry(10 + (i % 2) * (side + 8), 8 + (i / 2) * (side + 8), side, side);
  }
  // Rounds up, so three items make two rows; with a side of 116 the canvas is then 16 + 232 + 8 =
  // 256 high.
  const int rows = int((items.size() + 1) / 2);
  canvas_->resize(available, 16 + rows * side + (rows - 1) * 8);
}

void JigsawPsdPanel::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // A resize only moves and resizes the existing tiles, so no rebuild is needed.
  layoutTiles();
}

void JigsawPsdPanel::sync() {
  QStringList keys;
  for (const PsdTemplateMeta& m : c_->psdTemplateMetas) keys << psdTileKey(m);
  // The check on import_ covers an empty template list, whose keys equal an empty stored list
  // although nothing has been built yet.
  if (keys != shownKeys_ || !import_) {
    shownKeys_ = keys;
    rebuild();
  }
  const QString selected = c_->selectedTemplate ? c_->selectedTemplate->id : QString();
  for (JigsawPsdTile* t : tiles_) t->setSelected(QStringLiteral("psd_") + t->meta().id == selected);
}

void JigsawPsdPanel::renameTemplate(const PsdTemplateMeta& meta) {
  // The dialog can outlive this call and the controller, so it holds a guarded pointer and its own
  // copy of the template's data.
  QPointer<JigsawToolController> c(c_);
  showMyDialog(this, [c, meta](DialogRoute* route) -> QWidget* {
    auto* body = new QWidget(route);
    body->setObjectName(QStringLiteral("jigsawRenameTemplate"));
    const NameForm form = buildNameForm(body, QStringLiteral("名称"), QStringLiteral("输入模板显示名称"), QStringLiteral("确定"));
    form.field->setText(meta.name);
    form.field->setFixedHeight(40);
    QPointer<DialogRoute> r(route);
    auto close = [r] {
      if (r && !r->isPopped()) r->pop();
    };
    QObject::connect(form.cancel, &QPushButton::clicked, body, close);
    QLineEdit* field = form.field;
    QObject::connect(form.accept, &QPushButton::clicked, body, [c, meta, field, close] {
      const QString name = field->text().trimmed();
      // An empty name, an unchanged one or a vanished controller closes the dialog without a
      // rename. Spaces at the ends are trimmed first, so adding only those counts as unchanged.
      if (name.isEmpty() || name == meta.name || !c) return close();
      // The dialog stays open until the rename has finished. The field serves as context, so the
      // continuation does not run if the dialog was destroyed earlier.
      c->renamePsdTemplate(meta.id, name).then(field, [close] { close(); });
    });
    CommonDialogConfig frame;
    frame.title = QStringLiteral("重命名模板");
    frame.maxWidth = 368;
    return new CommonDialog(frame, body, route);
  });
}

// Deletes only from the confirm callback, which holds the id and a guarded controller pointer and
// therefore does not need this panel to exist any more.
void JigsawPsdPanel::deleteTemplate(const PsdTemplateMeta& meta) {
  ConfirmDialogOptions options;
  options.content = QStringLiteral("将删除「") + meta.name + QStringLiteral("」及其相关文件，此操作不可恢复。");
  QPointer<JigsawToolController> c(c_);
  const QString id = meta.id;
  showConfirmDialog(this, [c, id] {
    if (c) c->deletePsdTemplate(id);
  }, QStringLiteral("删除模板？"), options);
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_template_panels.cpp"
