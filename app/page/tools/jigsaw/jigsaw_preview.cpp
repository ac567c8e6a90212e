/*
 * Builds the preview's child widgets and keeps them in step with the controller. A change in the
 * controller runs sync(), which asks for missing photo sizes, loads the SVG template's text, lays
 * out a scene and places the buttons over it. Sizes that follow from that layout go back to the
 * controller later, in afterFrame(), behind a zero-length timer. The replies of reads and
 * downloads come back through guarded pointers, as the widget or the controller may be gone by
 * then.
 */
#include "page/tools/jigsaw/jigsaw_preview.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "controller/jigsaw/jigsaw_failure_text.h"
#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/jigsaw/jigsaw_picture_cache.h"

namespace zv::jigsaw {

namespace {

QPushButton* previewActionButton(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(30, 30);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: white; font-size: 16px; }"
                                  "QPushButton:hover { background: rgba(255,255,255,20); border-radius: 4px; }"));
  return b;
}

}  // namespace

JigsawPreview::JigsawPreview(JigsawToolController* controller, JigsawPictureCache* pictures,
                             JigsawPreviewServices services, QWidget* parent)
    : QWidget(parent), c_(controller), pictures_(pictures), services_(std::move(services)) {
  setObjectName(QStringLiteral("jigsawPreview"));
  setMouseTracking(true);
  setMinimumSize(200, 200);
  actions_ = new QWidget(this);
  actions_->setObjectName(QStringLiteral("jigsawPhotoActions"));
  actions_->setAttribute(Qt::WA_StyledBackground);
  actions_->setStyleSheet(QStringLiteral("#jigsawPhotoActions { background: #232326; border-radius: 4px; }"));
  auto* column = columnLayout(actions_, {5, 5, 5, 5}, 5);
  auto* flipH = previewActionButton(QStringLiteral("jigsawFlipHorizontal"), actions_);
  auto* flipV = previewActionButton(QStringLiteral("jigsawFlipVertical"), actions_);
  for (auto [button, icon] : {std::pair{flipH, IconNames::zuoyoufanzhuan_huaban_1},
                              std::pair{flipV, IconNames::chuizhifanzhuan_huaban_1}}) {
    // The glyph is a child lying over the button, so it must let the mouse through or it would
    // take the clicks. An 18-pixel glyph in a 30-pixel button is centred at (30 - 18) / 2 = 6.
    auto* glyph = new IconFont(icon, QStringLiteral("#FFFFFF"), 18, button);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->move(6, 6);
  }
  auto* replace = previewActionButton(QStringLiteral("jigsawReplacePhoto"), actions_);
  replace->setIcon(jigsawIcon(JigsawGlyph::replace, Qt::white, 16));
  replace->setToolTip(QStringLiteral("替换"));
  auto* remove = previewActionButton(QStringLiteral("jigsawRemovePhoto"), actions_);
  remove->setIcon(jigsawIcon(JigsawGlyph::remove, Qt::white, 16));
  remove->setToolTip(QStringLiteral("删除"));
  for (QPushButton* b : {flipH, flipV, replace, remove}) column->addWidget(b);
  // Two margins of 5, four buttons of 30 and three gaps of 5 make 145 pixels; a fifth button needs
  // this sum changed.
  actions_->setFixedSize(40, 5 + 4 * 30 + 3 * 5 + 5);
  actions_->hide();
  connect(flipH, &QPushButton::clicked, this, [this] {
    if (c_) c_->flipPhotoHorizontal(c_->currentIndex);
  });
  connect(flipV, &QPushButton::clicked, this, [this] {
    if (c_) c_->flipPhotoVertical(c_->currentIndex);
  });
  connect(replace, &QPushButton::clicked, this, [this] {
    if (!c_) return;
    // Taken before the picker opens, so that the file replaces the photo that was selected at the
    // click even if the selection moves meanwhile.
    const int index = c_->currentIndex;
    pickInto([this, index](const QString& file) {
      if (c_) c_->replacePhoto(index, file);
    });
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (c_) c_->removePhoto(c_->currentIndex);
  });

  retry_ = new QPushButton(QStringLiteral("重试"), this);
  retry_->setObjectName(QStringLiteral("jigsawSvgRetry"));
  retry_->setCursor(Qt::PointingHandCursor);
  retry_->setFixedSize(88, 32);
  retry_->setStyleSheet(QStringLiteral("QPushButton { background: #00E64B; color: #000; border: none; border-radius: 4px; "
                                       "font-size: 14px; } QPushButton:hover { background: #33EB6F; }"));
  retry_->hide();
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (!c_) return;
    // With the id forgotten, sync() takes the template for a new one and starts the download
    // again.
    artworkTemplateId_.clear();
    artworkError_.reset();
    const auto& t = c_->selectedTemplate;
    // The slots may be what is missing rather than the artwork, so a failed or empty parse is
    // asked for again too.
    if (c_->svgLoadError || (t && t->svg() && t->svg()->photoSlots.isEmpty())) c_->ensureSvgParsed();
    sync();
  });

  // Several starts before the event loop turns collapse into one run, and the controller is not
  // written to from inside sync().
  afterFrame_ = new QTimer(this);
  afterFrame_->setSingleShot(true);
  afterFrame_->setInterval(0);
  connect(afterFrame_, &QTimer::timeout, this, &JigsawPreview::afterFrame);
  spinner_ = new QTimer(this);
  // 30 degrees each 60 ms, so a turn takes 12 ticks or 720 ms.
  spinner_->setInterval(60);
  connect(spinner_, &QTimer::timeout, this, [this] {
    spin_ = (spin_ + 30) % 360;
    update();
  });
  if (c_) connect(c_, &JigsawToolController::changed, this, &JigsawPreview::sync);
  // A picture that failed changes the long strip's layout and its size.
  connect(pictures_, &JigsawPictureCache::arrived, this, [this] {
    update();
    if (c_ && c_->jigsawType == 1) afterFrame_->start();
  });
  sync();
}
QImage JigsawPreview::photoPicture(int index, bool psd) const {
  if (!c_ || index < 0 || index >= c_->photos.size()) return {};
  const QString& path = c_->photos[index];
  const int width = psd ? kJigsawPsdDecodeWidth : kJigsawPreviewDecodeWidth;
  // The width is part of the key, so the decodes at 1000 and 2000 pixels of one file are kept
  // apart. The image is null until its decode arrives.
  return pictures_->picture(QStringLiteral("w%1|").arg(width) + path, JigsawPictureCache::photoAtWidth(path, width));
}

// Returns the artwork with the filled slots blanked out. The result is remembered under template,
// filled slots and text, since parsing the text for each paint would be wasted work; a refusal is
// remembered as well.
std::optional<QString> JigsawPreview::editedSvg() const {
  if (!c_ || !artworkText_) return std::nullopt;
  const auto& t = c_->selectedTemplate;
  if (!t || !t->svg()) return std::nullopt;
  QSet<QString> filled;
  const auto& places = t->svg()->photoSlots;
  // Photos fill the slots in list order: with two photos and five slots, the first two entries
  // count as filled.
  for (int i = 0; i < places.size() && i < c_->photos.size(); ++i) filled << QStringLiteral("slot-%1").arg(places[i].index);
  QStringList ids(filled.begin(), filled.end());
  // A QSet has no fixed order; unsorted, the same slots could give different keys and force a new
  // edit.
  ids.sort();
  const QString key = t->id + QLatin1Char('|') + ids.join(QLatin1Char(',')) + QLatin1Char('|') +
                      QString::number(qHash(*artworkText_));
  if (key != editedKey_) {
    editedKey_ = key;
    edited_ = svgWithSlotPlaceholders(*artworkText_, filled);
  }
  // Text that cannot be edited (not XML, or with a DTD) is not drawn either.
  return edited_;
}

// Safe to call repeatedly: downloads and size reads already under way are not started twice.
void JigsawPreview::sync() {
  if (!c_) return;
  readMissingSizes();
  const auto& t = c_->selectedTemplate;
  if (t && t->svg() && c_->jigsawType == 2) {
    // A different template drops the text, error and last picture of the previous one before its
    // own text is taken or fetched.
    if (t->id != artworkTemplateId_) {
      artworkTemplateId_ = t->id;
      artworkText_ = t->svg()->svgContent;
      artworkLoading_ = false;
      artworkError_.reset();
      lastArtwork_ = {};
      if (!artworkText_ && services_.fetchSvg) {
        artworkLoading_ = true;
        const QString id = t->id;
        QPointer<JigsawPreview> self(this);
        services_.fetchSvg(t->svg()->svgUrl)
            .then(this,
                  [self, id](const QString& text) {
                    // A reply for a template that has since been left is dropped, or it would show
                    // the wrong artwork.
                    if (!self || self->artworkTemplateId_ != id) return;
                    // Text that the template itself supplied in the meantime wins over the
                    // download.
                    if (!self->artworkText_) self->artworkText_ = text;
                    self->artworkLoading_ = false;
                    self->update();
                  })
            .onFailed(this, [self, id] {
              if (!self || self->artworkTemplateId_ != id) return;
              self->artworkLoading_ = false;
              self->artworkError_ = jigsawFailureText(QStringLiteral("无法加载模板图"), std::current_exception());
              // A full sync() rather than a repaint, because the retry button and the spinner
              // depend on the new error.
              self->sync();
            });
      }
    } else if (!artworkText_ && t->svg()->svgContent) {
      // Same template, but its own text has turned up since the last pass.
      artworkText_ = t->svg()->svgContent;
      artworkLoading_ = false;
    }
  }
  const Scene s = scene();
  if (s.waiting) spinner_->start();
  else spinner_->stop();
  placeActions(s);
  retry_->setVisible(s.retry);
  if (s.retry) retry_->move((width() - retry_->width()) / 2, height() / 2 + 24);
  setCursor(c_->handsFreeMode ? Qt::SizeAllCursor : Qt::ArrowCursor);
  afterFrame_->start();
  update();
}

// Starts one size read per path, however many positions hold that file. The caller must have
// checked c_.
void JigsawPreview::readMissingSizes() {
  if (!services_.readImageSize) return;
  for (int i = 0; i < c_->photos.size(); ++i) {
    const QString path = c_->photos[i];
    // A path that failed once stays in unreadable_ and is not read again by later passes.
    if (c_->photoSizes.value(i) || unreadable_.contains(path) || reading_.contains(path)) continue;
    reading_.insert(path);
    QPointer<JigsawPreview> self(this);
    QFuture<PhotoSize> f;
    // The service may throw before it hands out a future; that counts as an unreadable file and
    // the loop goes on with the next photo.
    try {
      f = services_.readImageSize(path);
    } catch (...) {
      reading_.remove(path);
      unreadable_.insert(path);
      continue;
    }
    f.then(this,
           [self, path](const PhotoSize& size) {
             if (!self) return;
             self->reading_.remove(path);
             JigsawToolController* c = self->c_;
             if (!c) return;
             if (size.width < 1 || size.height < 1) {
               self->unreadable_.insert(path);
             } else {
               // Matched by path, not by the index at the time of asking: photos may have been
               // moved or removed since, and one file may sit in several places. Sizes already
               // known are kept.
               for (int j = 0; j < c->photos.size(); ++j)
                 if (c->photos[j] == path && j < c->photoSizes.size() && !c->photoSizes[j]) c->photoSizes[j] = size;
             }
             c->notifyChanged();
           })
        .onFailed(this, [self, path] {
          if (!self) return;
          self->reading_.remove(path);
          self->unreadable_.insert(path);
          if (self->c_) self->c_->notifyChanged();
        });
  }
}

// Writes back what the layout decides. Values are compared before they are set, so a pass over an
// unchanged layout reports nothing and the round of change, sync() and afterFrame() comes to rest.
void JigsawPreview::afterFrame() {
  if (!c_ || !isVisible() || width() < 1 || height() < 1) return;
  tellLeftOut();
  JigsawToolController& c = *c_;
  const Scene s = scene();
  bool changed = false;
  if (s.kind == Kind::grid && c.selectedTemplate && (c.jigsawWidth < 1 || c.jigsawHeight < 1)) {
    c.jigsawWidth = c.jigsawHeight = 1200;
    changed = true;
  }
  if (s.kind == Kind::longImage && !s.strip.empty()) {
    // The strip's output size follows from its photos; fractions are cut off, so 1420.7 becomes
    // 1420.
    const int w = int(s.strip.width), h = int(s.strip.height);
    if (c.jigsawWidth != w || c.jigsawHeight != h) {
      c.jigsawWidth = w;
      c.jigsawHeight = h;
      changed = true;
    }
    // The base side is filled in while it is still 0, so a width or height the user has set is
    // left alone.
    const int base = std::clamp(int(s.strip.base), 0, int(kLongImageMaxBase));
    if (c.jigsawType == 1 && c.longImageType == 1 && c.longImageWidth == 0 && base > 0) {
      c.longImageWidth = base;
      changed = true;
    } else if (c.jigsawType == 1 && c.longImageType == 2 && c.longImageHeight == 0 && base > 0) {
      c.longImageHeight = base;
      changed = true;
    }
  }
  if (changed) c.notifyChanged();
  // The fit is a factor and the controller takes percent: 0.5 becomes 50. An empty canvas leaves
  // the request standing for a later pass.
  if (c.needsAutoScale && !s.canvas.isEmpty()) c.applyAutoScale(s.fit * 100);
}

// Shows the photo actions beside the selected photo's slot. They are hidden in hand mode, without
// a selection, and when no slot holds the photo. The caller must have checked c_.
void JigsawPreview::placeActions(const Scene& s) {
  const JigsawToolController& c = *c_;
  const Slot* chosen = nullptr;
  if (!c.handsFreeMode && c.currentIndex >= 0 && c.currentIndex < c.photos.size())
    for (const Slot& slot : s.places)
      if (slot.photo == c.currentIndex) {
        chosen = &slot;
        break;
      }
  if (!chosen) {
    actions_->hide();
    return;
  }
  // Slot rectangles count from the canvas corner, so its position is added: canvas at 50 and slot
  // edge at 200 put the column at 260.
  double left = s.canvas.left() + chosen->rect.right() + 10;
  if (s.kind == Kind::longImage && s.strip.vertical) left = s.canvas.right() + 10;
  actions_->move(int(std::round(left)), int(std::round(s.canvas.top() + chosen->rect.top())));
  actions_->show();
  actions_->raise();
}

// Hands a picked file to [use], which may run after this returns when the file is screened first;
// callers therefore check c_ again inside it.
void JigsawPreview::pickInto(std::function<void(const QString&)> use) {
  if (!services_.pickImage) return;
  const QString file = services_.pickImage(this);
  if (file.isEmpty()) return;
  if (!services_.screen) return use(file);
  services_.screen({file}, [use = std::move(use)](const QStringList& taken) { use(taken.first()); });
}
// A resize changes the layout without any change in the controller, so the overlays are moved here
// and the automatic scale gets another chance.
void JigsawPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!c_) return;
  placeActions(scene());
  retry_->move((width() - retry_->width()) / 2, height() / 2 + 24);
  afterFrame_->start();
}
}  // namespace zv::jigsaw

#include "moc_jigsaw_preview.cpp"
