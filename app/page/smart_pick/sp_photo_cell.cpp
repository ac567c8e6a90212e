/*
 * Draws one photo of the grid with its marks, analysis progress and file information, and opens
 * the menu that edits the marks. setPhoto() is the entry for data: it stores the photo and the
 * look, replaces the thumbnail when the picture itself differs, and repaints the layers. The cell
 * paints the background, the thumbnail covers it, and SpCellDecor draws over both by reading the
 * cell's state, with the progress ring and the menu button on top. Menu choices go to the
 * controller found by tag and do not change the cell's own photo.
 */
#include "page/smart_pick/sp_photo_cell.h"

#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <iterator>

#include "constants/theme.h"
#include "controller/smart_pick/sp_detail_controller_registry.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/face_cluster/photo_hover_preview.h"
#include "page/component/progress/progress_ring.h"
#include "page/portrait_retouch/view/preview/pr_embedded_raw_jpeg.h"
#include "utils/import_path_filter.h"
#include "utils/pick_file_size.h"

namespace zv {

namespace {

constexpr int kSpThumbDecodeWidth = 1200;
constexpr int kSpChipHeight = 20;
constexpr int kSpChipGap = 4;
// chipsRect() keeps its own number, 46, which is this height plus a gap of 6; change the two
// together.
constexpr int kSpInfoBarHeight = 40;
// Beyond the rounded corners (radius 4) and the frame's stroke.
constexpr int kSpFrameInset = 5;
const QColor kSpMarkRed(0xE5, 0x39, 0x35);

// Joins the mark tested on a photo, the filter kind the controller expects for the same mark, and
// the text shown for it.
struct SpMarkKind {
  SpExportMarkKind mark;
  SpPhotoFilterKind filter;
  const char16_t* label;
};
// Chips and menu entries follow this order, and a photo counts as marked when it has one of these
// issues. A row added here reaches all three.
constexpr SpMarkKind kSpMarkKinds[] = {
    {SpExportMarkKind::closedEye, SpPhotoFilterKind::closedEye, u"闭眼"},
    {SpExportMarkKind::blur, SpPhotoFilterKind::blur, u"模糊"},
    {SpExportMarkKind::overexposure, SpPhotoFilterKind::overexposure, u"过曝"},
    {SpExportMarkKind::underexposure, SpPhotoFilterKind::underexposure, u"欠曝"},
    {SpExportMarkKind::duplicate, SpPhotoFilterKind::duplicate, u"重复"},
};

// The large photo icon, what became of the photo and why under it, over
// white at 10 %.
class SpUnreadableThumb : public QWidget {
 public:
  SpUnreadableThumb(QString title, QString why, QWidget* parent = nullptr)
      : QWidget(parent), title_(std::move(title)), why_(std::move(why)) {
    setObjectName(QStringLiteral("spUnreadablePhoto"));
    // The texts are painted and not held in labels, so the accessible name carries them for screen
    // readers.
    setAccessibleName(why_.isEmpty() ? title_ : title_ + QStringLiteral("：") + why_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme::white(0.1));
    // The icon sits above the middle to leave room for two lines. In a cell 200 high it spans 72
    // to 104, the title starts at 109 and the reason at 129.
    const QRectF icon(width() / 2.0 - 20, height() / 2.0 - 28, 40, 32);
    p.setPen(QPen(theme::white(0.35), 2));
    p.drawRoundedRect(icon, 4, 4);
    p.drawEllipse(QPointF(icon.left() + 11, icon.top() + 10), 3.5, 3.5);
    p.setPen(QColor(0xA1, 0xA7, 0xA8));
    p.setFont(theme::font(12));
    p.drawText(QRectF(0, icon.bottom() + 5, width(), 20), Qt::AlignHCenter | Qt::AlignTop, title_);
    if (why_.isEmpty()) return;
    p.setPen(theme::white(0.45));
    p.setFont(theme::font(11));
    const QRectF line(6, icon.bottom() + 25, width() - 12, 18);
    p.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(why_, Qt::ElideRight, int(line.width())));
  }

 private:
  QString title_;
  QString why_;
};

// Camera raw files go to the widget for their embedded JPEG, other files to the general image
// loader. With fitWhole the whole picture is visible; without it the picture fills the area and
// its excess is cut.
QWidget* spThumbImage(const SpImage& photo, bool fitWhole, QWidget* parent) {
  const Qt::AspectRatioMode fit = fitWhole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
  if (isCameraRawPath(photo.path)) return new PrEmbeddedRawJpegFadeIn(photo.path, kSpThumbDecodeWidth, fit, parent);
  FadeInImageConfig config;
  config.file = photo.path;
  config.cacheWidth = kSpThumbDecodeWidth;
  config.fit = fit;
  config.refuseCutFile = true;
  config.errorBuilder = [](const QString& why) {
    // The match is on the loader's exact wording. A reason worded differently is shown as 无法读取
    // with the reason under it.
    if (why == QStringLiteral("文件不存在")) return new SpUnreadableThumb(QStringLiteral("照片被删除"), {});
    return new SpUnreadableThumb(QStringLiteral("无法读取"), why);
  };
  return new FadeInImageWidget(config, parent);
}

// The layers over the thumbnail: the run's overlay, the chips, the
// information bar and the frame.
class SpCellDecor : public QWidget {
 public:
  explicit SpCellDecor(SpPhotoCell* cell) : QWidget(cell), cell_(cell) {
    // Lets clicks through to the cell, which this widget covers completely.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Written by the cell's enter and leave handlers, since a widget transparent for the mouse gets
  // no such events itself.
  bool hovered = false;

 protected:
  // Only the layers the exposed part touches are drawn: the ring turning
  // above asks for its own square many times a second.
  void paintEvent(QPaintEvent* event) override {
    const QRect exposed = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SpImage& photo = cell_->photo();
    const QString overlay = cell_->overlayText();
    if (!overlay.isEmpty()) {
      p.fillRect(exposed, theme::black(0.55));
      // place() sets the ring 8 pixels above the middle, so this text, 24 below the middle, stays
      // clear of it.
      const QRectF label(0, height() / 2.0 + 16 + 8, width(), 20);
      if (label.intersects(exposed)) {
        p.setPen(Qt::white);
        p.setFont(theme::font(12));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, overlay);
      }
    }
    if (cell_->showsInfo() && cell_->infoBarRect().intersects(exposed)) {
      const QRect bar = cell_->infoBarRect();
      QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
      shade.setColorAt(0, theme::black(0));
      shade.setColorAt(1, theme::black(0.82));
      p.fillRect(bar, shade);
      QFont bold = theme::font(12, 600);
      p.setFont(bold);
      p.setPen(Qt::white);
      const QRect line1(bar.left() + 8, bar.top() + 4, bar.width() - 16, 16);
      p.drawText(line1, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(bold).elidedText(QFileInfo(photo.path).fileName(), Qt::ElideRight, line1.width()));
      const QFont small = theme::font(11);
      p.setFont(small);
      p.setPen(theme::white(0.75));
      const QRect line2(bar.left() + 8, bar.top() + 20, bar.width() - 16, 16);
      p.drawText(line2, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(small).elidedText(spPhotoInfoLine(photo), Qt::ElideRight, line2.width()));
    }
    const QStringList chips = spChipTexts(photo);
    // At most one row a chip, wrapping upwards from the block's bottom.
    const QRect block = cell_->chipsRect();
    // An upper bound that needs no text measuring: three chips can take at most 72 pixels from the
    // bottom, even when they would fit in one row.
    const int rowsHigh = int(chips.size()) * (kSpChipHeight + kSpChipGap);
    if (QRect(block.left(), block.bottom() + 1 - rowsHigh, block.width(), rowsHigh).intersects(exposed)) {
      paintChips(p, chips);
    }
    // The frame: red for a marked photo, white while hovered otherwise.
    if (rect().adjusted(kSpFrameInset, kSpFrameInset, -kSpFrameInset, -kSpFrameInset).contains(exposed)) return;
    // The half pixel puts the centre of the 1 pixel pen in the middle of the outermost pixels, so
    // the line stays sharp and is not cut off.
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (spIsMarked(photo)) {
      p.setPen(QPen(theme::withOpacity(kSpMarkRed, hovered ? 0.45 : 0.3), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(edge, 4, 4);
    } else if (hovered) {
      p.setPen(QPen(theme::white(0.35), 1));
      p.drawRoundedRect(edge, 4, 4);
    }
  }

 private:
  // Rows aligned right, wrapping upwards from the block's bottom edge.
  void paintChips(QPainter& p, const QStringList& chips) {
    if (chips.isEmpty()) return;
    const QRect block = cell_->chipsRect();
    const QFont f = theme::font(11);
    const QFontMetrics fm(f);
    p.setFont(f);
    // Layout comes before drawing, since the number of rows must be known to place them from the
    // bottom. Each entry keeps its text and measured width.
    QList<QList<QPair<QString, int>>> rows(1);
    int used = 0;
    for (const QString& c : chips) {
      const int w = fm.horizontalAdvance(c) + 12;
      // In a block 100 wide, chips of 36 give 36, then 76; a third would need 116 and starts a new
      // row. The first chip of a row is taken even when it is wider than the block, so no row
      // stays empty.
      if (!rows.last().isEmpty() && used + kSpChipGap + w > block.width()) {
        rows.append(QList<QPair<QString, int>>());
        used = 0;
      }
      // Must run before the append, because an empty row is how the first chip is known to need no
      // gap.
      used += (rows.last().isEmpty() ? 0 : kSpChipGap) + w;
      rows.last().append({c, w});
    }
    // QRect::bottom() and right() name the last pixel inside, so 1 is added to get the edge
    // itself.
    int bottom = block.bottom() + 1;
    // Rows and chips are both walked backwards, from the bottom right corner, so they still read
    // in list order from the top left.
    for (int r = int(rows.size()) - 1; r >= 0; --r) {
      int right = block.right() + 1;
      for (int i = int(rows[r].size()) - 1; i >= 0; --i) {
        const QRectF chip(right - rows[r][i].second, bottom - kSpChipHeight, rows[r][i].second, kSpChipHeight);
        p.setPen(QPen(theme::white(0.16), 1));
        p.setBrush(theme::black(0.48));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(Qt::white);
        p.drawText(chip, Qt::AlignCenter, rows[r][i].first);
        right -= rows[r][i].second + kSpChipGap;
      }
      bottom -= kSpChipHeight + kSpChipGap;
    }
  }

  SpPhotoCell* cell_;
};

}  // namespace

// The failure text comes last and is a chip like the others, but it does not make the photo
// marked: spIsMarked() looks at the issues alone.
QStringList spChipTexts(const SpImage& photo) {
  QStringList out;
  for (const SpMarkKind& k : kSpMarkKinds) {
    if (photo.hasIssue(k.mark)) out << QString::fromUtf16(k.label);
  }
  if (photo.analysisState == SpImageAnalysisState::failed) out << QStringLiteral("分析失败");
  return out;
}

bool spIsMarked(const SpImage& photo) {
  return std::any_of(std::begin(kSpMarkKinds), std::end(kSpMarkKinds),
                     [&photo](const SpMarkKind& k) { return photo.hasIssue(k.mark); });
}

// Empty means no overlay and no ring. During a run, a photo being analyzed and one still waiting
// get different texts, while a done or failed one is uncovered at once.
QString spPickOverlayText(const SpImage& photo, bool picking) {
  if (!picking || photo.analysisState == SpImageAnalysisState::done ||
      photo.analysisState == SpImageAnalysisState::failed) {
    return {};
  }
  return photo.analysisState == SpImageAnalysisState::analyzing ? QStringLiteral("挑图中") : QStringLiteral("排队中");
}

// Both sides must be present and at least 1. A photo of 6000 by 4000 starts with 6000×4000; a
// missing or zero side gives a dash, followed by the file size as usual.
QString spPhotoInfoLine(const SpImage& photo) {
  const bool sized = photo.width && photo.height && *photo.width >= 1 && *photo.height >= 1;
  const QString dims = sized ? QStringLiteral("%1×%2").arg(*photo.width).arg(*photo.height) : QStringLiteral("—");
  return dims + QStringLiteral(" · ") + formatPickFileSize(photo.fileSize);
}

SpPhotoCell::SpPhotoCell(QString tag, QWidget* parent)
    : QWidget(parent),
      tag_(std::move(tag)),
      decor_(nullptr),
      menu_flyout_(new AppFlyoutController(this)) {
  setObjectName(QStringLiteral("spPhotoCell"));
  setAttribute(Qt::WA_Hover);
  decor_ = new SpCellDecor(this);
  ring_ = new ProgressRing(28, 3, this);
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ring_->hide();
  more_ = new QToolButton(this);
  more_->setObjectName(QStringLiteral("spCellMore"));
  more_->setText(QStringLiteral("⋯"));
  more_->setFixedSize(24, 24);
  more_->setCursor(Qt::PointingHandCursor);
  more_->setStyleSheet(QStringLiteral("QToolButton{color:white;background:rgba(0,0,0,0.35);border:none;border-radius:4px;}"
                                      "QToolButton:hover{background:rgba(0,0,0,0.6);}"));
  connect(more_, &QToolButton::clicked, this, [this] {
    // The menu's left edge goes 60 pixels left of the button's centre and its top 4 pixels below
    // the button.
    const QPoint below = more_->mapToGlobal(QPoint(more_->width() / 2 - 60, more_->height() + 4));
    openMarkMenu(below);
  });
  // The builder reads photo_ when the preview is made, so a cell given another photo previews that
  // one. The size passed in is ignored in favour of one computed from the photo's dimensions, and
  // the picture is shown whole whatever the grid's fit.
  preview_ = new PhotoHoverPreview(this, QSize(300, 300), [this](QSize) -> QWidget* {
    const QSize size = fcHoverPreviewSize(photo_.width ? std::optional<int>(int(*photo_.width)) : std::nullopt,
                                          photo_.height ? std::optional<int>(int(*photo_.height)) : std::nullopt);
    QWidget* picture = spThumbImage(photo_, true, nullptr);
    picture->setFixedSize(size);
    return picture;
  });
}

SpPhotoCell::~SpPhotoCell() = default;

void SpPhotoCell::setPhoto(const SpImage& photo, bool picking, bool fitWhole, bool showInfo) {
  // The grid hands every cell its photo again on each change of the list;
  // a cell whose photo and look stay the same is not drawn again.
  if (thumb_ && photo == photo_ && picking == picking_ && fitWhole == fit_whole_ && showInfo == show_info_) return;
  // Narrower than the test above: a new mark or analysis state changes the photo but not its id or
  // path, so the loaded picture stays and does not load and fade in again.
  const bool newThumb = !thumb_ || photo.id != photo_.id || photo.path != photo_.path || fitWhole != fit_whole_;
  photo_ = photo;
  picking_ = picking;
  fit_whole_ = fitWhole;
  show_info_ = showInfo;
  // Runs after the members are stored, because it reads photo_ and fit_whole_, and before place(),
  // which gives the new thumbnail its geometry.
  if (newThumb) rebuildThumbnail();
  ring_->setVisible(!overlayText().isEmpty());
  place();
  decor_->update();
  update();
}

void SpPhotoCell::rebuildThumbnail() {
  delete thumb_;
  thumb_ = spThumbImage(photo_, fit_whole_, this);
  thumb_->setObjectName(QStringLiteral("spCellThumb"));
  thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A child created after its parent is on screen stays hidden until it is shown.
  thumb_->show();
  // The new thumbnail is on top of its siblings. Raising these in turn restores the order: layers,
  // ring, then the button, which must stay clickable.
  decor_->raise();
  ring_->raise();
  more_->raise();
}

QRect SpPhotoCell::infoBarRect() const { return QRect(0, height() - kSpInfoBarHeight, width(), kSpInfoBarHeight); }

QRect SpPhotoCell::chipsRect() const {
  // With the bar shown in a cell 150 high the block ends at 104, 6 pixels above the bar's top at
  // 110.
  const int bottomGap = show_info_ ? 46 : 5;
  return QRect(5, 0, width() - 10, height() - bottomGap);
}

void SpPhotoCell::place() {
  if (thumb_) thumb_->setGeometry(rect());
  decor_->setGeometry(rect());
  ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2 - 8);
  more_->move(width() - more_->width() - 2, 2);
}

void SpPhotoCell::resizeEvent(QResizeEvent*) { place(); }

void SpPhotoCell::paintEvent(QPaintEvent* event) {
  const QRect exposed = event->rect();
  QPainter p(this);
  // The rounded corners need a clip, which costs a pass of its own; a part
  // clear of them is filled as it is.
  if (!rect().adjusted(kSpFrameInset, kSpFrameInset, -kSpFrameInset, -kSpFrameInset).contains(exposed)) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
  }
  p.fillRect(exposed, theme::white(0.06));
  // The tint lies over the base fill and uses the same test as the red frame, so the two agree on
  // which photos are marked.
  p.fillRect(exposed, spIsMarked(photo_) ? theme::withOpacity(kSpMarkRed, 0.14) : theme::white(0.05));
}

void SpPhotoCell::enterEvent(QEnterEvent*) {
  hovered_ = true;
  // The cast holds because the constructor stores a SpCellDecor in decor_ and nothing here
  // replaces it.
  static_cast<SpCellDecor*>(decor_)->hovered = true;
  decor_->update();
}

void SpPhotoCell::leaveEvent(QEvent*) {
  hovered_ = false;
  static_cast<SpCellDecor*>(decor_)->hovered = false;
  decor_->update();
}

void SpPhotoCell::mouseReleaseEvent(QMouseEvent* event) {
  // The thumbnail, the layers and the ring pass the mouse on, so a right click on them arrives
  // here too.
  if (event->button() == Qt::RightButton) openMarkMenu(event->globalPosition().toPoint());
}

QMenu* SpPhotoCell::openMarkMenu(const QPoint& globalPos) {
  SpProjectDetailController* controller = spDetailControllers().find(tag_);
  if (!controller) return nullptr;
  const qint64 id = photo_.id;
  const auto& images = controller->images();
  // The menu takes its check marks from the controller's list and not from photo_, which may be
  // older. A photo no longer in the list gets no menu, and the result is null.
  const auto it = std::find_if(images.cbegin(), images.cend(), [id](const SpImage& i) { return i.id == id; });
  if (it == images.cend()) return nullptr;
  QList<MenuEntry> entries;
  QPointer<SpProjectDetailController> guarded(controller);
  for (const SpMarkKind& k : kSpMarkKinds) {
    const bool on = it->hasIssue(k.mark);
    // The action keeps the id and the state seen when the menu opened, not the iterator, since the
    // list may change while the menu is up. Choosing a ticked mark asks for it to be removed, an
    // unticked one for it to be set.
    entries << MenuEntry::item(
        QString::fromUtf16(k.label),
        [guarded, id, kind = k.filter, on] {
          if (guarded) guarded->setManualFlagFromMenu(id, kind, !on);
        },
        on);
  }
  QMenu* menu = buildMenuFlyout(entries);
  menu->setObjectName(QStringLiteral("spMarkMenu"));
  menu->setMinimumWidth(96);
  menu->setMaximumWidth(148);
  menu_flyout_->showFlyout(menu, globalPos);
  return menu;
}

}  // namespace zv

#include "moc_sp_photo_cell.cpp"
