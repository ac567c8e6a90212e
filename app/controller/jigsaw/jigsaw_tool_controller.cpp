/*
 * Holds the jigsaw editor's state and changes it on user actions and on results that arrive later.
 * A photo is spread over four parallel lists (path, size, flips, pan), so an edit has to touch
 * them together to keep an index meaning one photo. Pans are in preview pixels: scale, border and
 * spacing changes rescale them, while a new template or kind clears them. Loads and fetches run as
 * futures whose continuations are bound to the controller, and each visible change ends in
 * notify(). The exports read this same state.
 */
#include "controller/jigsaw/jigsaw_tool_controller.h"

#include "controller/jigsaw/jigsaw_failure_text.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/jigsaw/template_presets.h"
#include "service/api/backend_address.h"
#include "service/jigsaw/svg_document_fetch.h"
#include "service/jigsaw/svg_template_parser.h"
#include "service/native/image_operations.h"
#include "service/tracking/tracking_service.h"

namespace zv::jigsaw {

namespace {

int jigsawNearestInt(double v) { return int(std::round(v)); }

// `to` is the position after the entry has been taken out; beyond the end it appends, below 0 it
// goes to the front. A list too short to hold `from` is left alone.
template <typename T>
void moveJigsawEntry(QList<T>& list, int from, int to) {
  if (from < 0 || from >= list.size()) return;
  T item = list.takeAt(from);
  if (to >= list.size()) list.append(item);
  else list.insert(std::max(to, 0), item);
}

}  // namespace

// Connects the controller to the real services. It does not assign pickSavePath, pickPsdFile or
// showError; the controller tests each of these before calling it.
JigsawToolDeps JigsawToolDeps::standard() {
  JigsawToolDeps d;
  d.readImageSize = [](const QString& path) {
    return getImageDimensions(path).then([](const ImageDimensions& dims) {
      return PhotoSize{int(dims.width), int(dims.height)};
    });
  };
  d.listSvgTemplates = [] {
    auto client = std::make_shared<SvgTemplateService>(backendBaseUrl());
    // The continuation holds the client so that it lives until its answer has come.
    return client->list().then([client](const QMap<int, QList<SvgTemplate>>& m) { return m; });
  };
  d.fetchSvg = [](const QString& url) { return fetchSvgDocument(url); };
  d.track = [](const QString& event, std::optional<int> result, std::optional<qint64> ms,
               std::optional<QString> error) {
    TrackOptions o;
    o.result = result;
    o.durationMs = ms;
    o.errorMsg = error;
    TrackingService::instance().track(event, QStringLiteral("jigsaw"), o);
  };
  d.exportPsdPng = &exportPsdJigsawPng;
  d.exportLongJpeg = &exportLongJigsawJpeg;
  return d;
}

// The store reads the folder from deps_, since the argument has been moved from by then; deps_
// must therefore be declared before psd_store_.
JigsawToolController::JigsawToolController(JigsawToolDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), psd_store_(std::make_unique<PsdTemplateService>(deps_.psdTemplateFolder)) {}

void JigsawToolController::onInit() {
  loadSvgTemplates();
  loadPsdTemplates();
}

// Photos.

void JigsawToolController::addPhoto(const QString& path) {
  // All four lists grow before the notify, so a listener never finds a photo without its entries.
  // The size stays empty until prefetchImageSize has read it.
  photos.append(path);
  photoSizes.append(std::nullopt);
  photoTransforms.append(ImageTransform{});
  imageCellOffsets.append(QPointF());
  currentIndex = int(photos.size()) - 1;
  notify();
  prefetchImageSize(currentIndex);
}

void JigsawToolController::addPhotos(const QStringList& paths) {
  // Only the first photos ask for a fitted zoom; later ones leave the user's scale alone.
  if (photos.isEmpty()) needsAutoScale = true;
  const int first = int(photos.size());
  for (const QString& p : paths) {
    photos.append(p);
    photoSizes.append(std::nullopt);
    photoTransforms.append(ImageTransform{});
    imageCellOffsets.append(QPointF());
  }
  notify();
  for (int i = first; i < photos.size(); ++i) prefetchImageSize(i);
}

void JigsawToolController::removePhoto(int index) {
  if (index < 0 || index >= photos.size()) return;
  photos.removeAt(index);
  // Each list is checked on its own, so one that is shorter does no harm.
  if (index < photoSizes.size()) photoSizes.removeAt(index);
  if (index < photoTransforms.size()) photoTransforms.removeAt(index);
  if (index < imageCellOffsets.size()) imageCellOffsets.removeAt(index);
  // With the last photo gone there is no exported jigsaw to speak of any more.
  if (photos.isEmpty()) hasExported = false;
  needsAutoScale = true;
  notify();
}

// Flips and pan belonged to the old picture and are reset; the old size is dropped at once so that
// nothing uses it before the new one is read.
void JigsawToolController::replacePhoto(int index, const QString& path) {
  if (index < 0 || index >= photos.size()) return;
  photos[index] = path;
  if (index < photoSizes.size()) photoSizes[index] = std::nullopt;
  if (index < photoTransforms.size()) photoTransforms[index] = {};
  else photoTransforms.append(ImageTransform{});
  if (index < imageCellOffsets.size()) imageCellOffsets[index] = {};
  else imageCellOffsets.append(QPointF());
  notify();
  prefetchImageSize(index);
}

// A missing size is tolerated throughout, so failures are swallowed, whether thrown at once or
// delivered by the future.
void JigsawToolController::prefetchImageSize(int index) {
  if (index < 0 || index >= photos.size() || !deps_.readImageSize) return;
  QFuture<PhotoSize> f;
  try {
    f = deps_.readImageSize(photos[index]);
  } catch (...) {
    return;
  }
  f.then(this, [this, index](const PhotoSize& s) {
     if (s.width < 1 || s.height < 1) return;
     // The list may have become shorter while the file was being read.
     if (index < photoSizes.size()) photoSizes[index] = s;
   }).onFailed(this, [] {});
}

// Sizes and flips travel with their photos. Pans are cleared instead, because they were limited by
// the slot the photo has now left. The selection follows the selected photo.
void JigsawToolController::swapPhotos(int from, int to) {
  const int n = int(photos.size());
  if (from == to || from < 0 || to < 0 || from >= n || to >= n) return;
  photos.swapItemsAt(from, to);
  if (from < photoSizes.size() && to < photoSizes.size()) photoSizes.swapItemsAt(from, to);
  if (from < photoTransforms.size() && to < photoTransforms.size()) photoTransforms.swapItemsAt(from, to);
  if (from < imageCellOffsets.size()) imageCellOffsets[from] = {};
  if (to < imageCellOffsets.size()) imageCellOffsets[to] = {};
  if (currentIndex == from) currentIndex = to;
  else if (currentIndex == to) currentIndex = from;
  notify();
}

void JigsawToolController::startDragSwap(int index) {
  dragSourceIndex = index;
  notify();
}

void JigsawToolController::updateDragMousePosition(QPointF position) {
  dragMousePosition = position;
  notify();
}

void JigsawToolController::updateHoveredCellIndex(std::optional<int> index) {
  // Hovering reports the same cell again and again; only a change is worth a redraw.
  if (hoveredCellIndex == index) return;
  hoveredCellIndex = index;
  notify();
}

// The drag state is copied and cleared before the swap, so the notify inside swapPhotos already
// shows the drag as over. The last notify covers a drop that swaps nothing.
void JigsawToolController::endDragSwap() {
  const auto target = hoveredCellIndex, source = dragSourceIndex;
  dragSourceIndex.reset();
  dragMousePosition.reset();
  hoveredCellIndex.reset();
  if (source && target && *source != *target && *source < photos.size() && *target < photos.size())
    swapPhotos(*source, *target);
  notify();
}

void JigsawToolController::reorderPhotos(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= photos.size()) return;
  // newIndex counts positions with the moved photo still in place. Moving the first of A B C D to
  // 3 becomes 2 once it is taken out, giving B C A D.
  if (oldIndex < newIndex) --newIndex;
  moveJigsawEntry(photos, oldIndex, newIndex);
  moveJigsawEntry(photoSizes, oldIndex, newIndex);
  moveJigsawEntry(photoTransforms, oldIndex, newIndex);
  moveJigsawEntry(imageCellOffsets, oldIndex, newIndex);
  updateCurrentIndexAfterReorder(oldIndex, newIndex);
}

// Takes the already corrected index and keeps the same photo selected: after a move from 0 to 2
// the selection goes from 1 to 0, and after a move from 3 to 1 it goes from 1 to 2.
void JigsawToolController::updateCurrentIndexAfterReorder(int oldIndex, int newIndex) {
  if (currentIndex == oldIndex) currentIndex = newIndex;
  else if (oldIndex < currentIndex && currentIndex <= newIndex) --currentIndex;
  else if (newIndex <= currentIndex && currentIndex < oldIndex) ++currentIndex;
  notify();
}

void JigsawToolController::flipPhotoHorizontal(int index) {
  if (index < 0 || index >= photoTransforms.size()) return;
  photoTransforms[index].flipHorizontal = !photoTransforms[index].flipHorizontal;
  notify();
}

void JigsawToolController::flipPhotoVertical(int index) {
  if (index < 0 || index >= photoTransforms.size()) return;
  photoTransforms[index].flipVertical = !photoTransforms[index].flipVertical;
  notify();
}

void JigsawToolController::changeIndex(int index) {
  if (currentIndex == index) return;
  currentIndex = index;
  notify();
}

// Templates and kinds.

void JigsawToolController::selectTemplate(const JigsawTemplate& t) {
  selectedTemplate = t;
  svgLoadError.reset();
  changeIndex(-1);
  resetDragOffset();
  // Pans were made for the former template's slots and have no meaning in the new ones.
  resetAllImageCellOffsets();
  needsAutoScale = true;
  if (t.type == TemplateType::Svg) {
    // The size of an SVG template is known only once its text is parsed; until then the previous
    // size stays.
    ensureSvgParsed();
  } else if (t.type == TemplateType::Grid) {
    templateWidth = templateHeight = jigsawWidth = jigsawHeight = 1200;
  } else if (const PsdLayout* psd = t.psd()) {
    templateWidth = jigsawWidth = psd->canvasWidth;
    templateHeight = jigsawHeight = psd->canvasHeight;
  }
  notify();
}

void JigsawToolController::resetAllImageCellOffsets() {
  for (auto& o : imageCellOffsets) o = {};
  notify();
}

void JigsawToolController::changeJigsawType(int type) {
  // Kept so that the choice below is made from the list as it was before this reload; the reload's
  // own continuation chooses again when it is done.
  const QList<PsdTemplateMeta> metasBefore = psdTemplateMetas;
  // Has to be set before the reload, whose continuation looks at jigsawType.
  jigsawType = type;
  loadSvgTemplates();
  loadPsdTemplates();
  // A template already chosen is kept; without one, the first preset for two photos is taken.
  if (type == 2 && !selectedTemplate) {
    const auto two = TemplatePresets::getTemplatesByCount(2);
    if (!two.isEmpty()) selectedTemplate = two.first();
  } else if (type == 3 && (!selectedTemplate || selectedTemplate->type != TemplateType::Psd)) {
    psdTemplateMetas = metasBefore;
    const auto built = buildPsdTemplates();
    if (built.isEmpty()) {
      selectedTemplate.reset();
    } else {
      selectedTemplate = built.first();
      // Every PSD selection brings its template's canvas size.
      templateWidth = built.first().psd()->canvasWidth;
      templateHeight = built.first().psd()->canvasHeight;
    }
  }
  changeIndex(-1);
  resetDragOffset();
  resetAllImageCellOffsets();
  needsAutoScale = true;
  // Template kinds take the template's size, or 1200 where it has none. The long strip takes its
  // own remembered size, where 0 means not set.
  if (type == 2 || type == 3) {
    jigsawWidth = templateWidth > 0 ? templateWidth : 1200;
    jigsawHeight = templateHeight > 0 ? templateHeight : 1200;
  } else {
    jigsawWidth = longImageWidth > 0 ? longImageWidth : 0;
    jigsawHeight = longImageHeight > 0 ? longImageHeight : 0;
  }
  notify();
}

void JigsawToolController::changeLongImageType(int type) {
  longImageType = type;
  changeIndex(-1);
  resetDragOffset();
  jigsawWidth = jigsawHeight = 0;
  // Drops the side that does not govern the strip: type 1 goes by width, as exportLongImage does
  // when it picks its base.
  if (type == 1) longImageHeight = 0;
  else longImageWidth = 0;
  needsAutoScale = true;
  notify();
}

// Layout values.

void JigsawToolController::changeBorderWidth(double value) {
  // Works on the rounded value, so a slider movement below one unit does not touch the pans.
  const int n = jigsawNearestInt(value);
  if (n != lastBorderWidth && gridSelected()) {
    // The share of the width left between the borders: 100 takes a tenth on each side and leaves
    // 0.8. Going from 0 to 50 shrinks it from 1 to 0.9, so a pan of 100 becomes 90.
    const double a = 1 - lastBorderWidth / 100 * 0.2;
    if (a > 0) {
      const double k = (1 - n / 100.0 * 0.2) / a;
      for (auto& o : imageCellOffsets) o *= k;
    }
  }
  borderWidth = lastBorderWidth = n;
  notify();
}

// Pans shrink or grow with the cell width, as for the border, but here the column count matters as
// well.
void JigsawToolController::changeSpacing(double value) {
  const int n = jigsawNearestInt(value);
  if (n != lastSpacing && gridSelected()) {
    const double c = scale * 600 / 100;
    const double d = (1 - borderWidth / 100 * 0.2) * c / std::max(selectedTemplate->grid()->columns, 1);
    // At scale 100 with two columns and no border, c is 600 and d is 300; spacing from 0 to 50
    // takes the cell from 300 to 270, so pans are multiplied by 0.9.
    const double before = d - lastSpacing / 100 * c * 0.1;
    // No rescaling from a cell without width, which would divide by zero or turn the pans round.
    if (before > 0) {
      const double after = d - c * n / 100.0 * 0.1;
      for (auto& o : imageCellOffsets) o *= after / before;
    }
  }
  spacing = lastSpacing = n;
  notify();
}

void JigsawToolController::changeShadowBlur(double value) {
  shadowBlur = jigsawNearestInt(value);
  notify();
}

void JigsawToolController::changeBgColor(const QColor& color) {
  bgColor = color;
  notify();
}

// Accepts text with or without a percent sign; text that is no number counts as 100, and no text
// at all changes nothing.
void JigsawToolController::changeScale(const std::optional<QString>& text) {
  if (!text) return;
  QString t = *text;
  t.remove(QLatin1Char('%'));
  bool ok = false;
  double value = t.trimmed().toDouble(&ok);
  if (!ok) value = 100;
  // Keeps the same part of the photo in view: from 100 to 150 a pan of 20 becomes 30.
  if (lastScale > 0 && value != lastScale)
    for (auto& o : imageCellOffsets) o *= value / lastScale;
  scale = lastScale = value;
  // The label drops decimals, so 66.7 reads 66% while scale keeps the exact value.
  scaleText = QString::number(qint64(value)) + QLatin1Char('%');
  // A scale chosen by hand cancels a pending automatic fit.
  needsAutoScale = false;
  notify();
}

// Acts once for each request made through needsAutoScale, and clears the pans where changeScale
// would rescale them.
void JigsawToolController::applyAutoScale(double zoom) {
  if (!needsAutoScale) return;
  scale = lastScale = zoom;
  scaleText = QString::number(qint64(zoom)) + QLatin1Char('%');
  needsAutoScale = false;
  dragOffset = {};
  for (auto& o : imageCellOffsets) o = {};
  notify();
}

void JigsawToolController::updateDragOffset(QPointF delta) {
  dragOffset += delta;
  notify();
}

void JigsawToolController::resetDragOffset() {
  dragOffset = {};
  notify();
}

void JigsawToolController::updateExportProgress(const QString& text, double percent) {
  exportProgressText = text;
  exportProgress = percent;
  notify();
}

void JigsawToolController::resetExportProgress() {
  exportProgressText.clear();
  exportProgress = 0;
  notify();
}

// The jigsaw's size times the zoom: 1200 at scale 50 is 600. The exporters measure pans against
// this, so it has to agree with the size the view draws.
QSizeF JigsawToolController::previewCanvasSize() const {
  const double z = scale > 0 ? scale / 100 : 1;
  return {(jigsawWidth < 1 ? 1200 : jigsawWidth) * z, (jigsawHeight < 1 ? 1200 : jigsawHeight) * z};
}

// Template lists.

QFuture<void> JigsawToolController::loadSvgTemplates() {
  // The flag is set on success only, so a failed load is tried again at the next call, for example
  // when the kind changes.
  if (svgTemplatesLoaded || !deps_.listSvgTemplates) return QtFuture::makeReadyFuture();
  QFuture<QMap<int, QList<SvgTemplate>>> f;
  try {
    f = deps_.listSvgTemplates();
  } catch (...) {
    return QtFuture::makeReadyFuture();
  }
  return f
      .then(this,
            [this](const QMap<int, QList<SvgTemplate>>& groups) {
              QMap<int, QList<JigsawTemplate>> map;
              for (auto it = groups.cbegin(); it != groups.cend(); ++it)
                for (const SvgTemplate& s : it.value())
                  map[it.key()].append({QStringLiteral("svg_%1").arg(s.id), s.title, s.photoCount, TemplateType::Svg,
                                        SvgLayout{s.url, {}, std::nullopt}});
              TemplatePresets::setSvgTemplates(map);
              svgTemplatesLoaded = true;
              notify();
            })
      .onFailed(this, [] {});
}

// Reads the stored templates and, in the PSD kind, renews the selection from them. If the listing
// fails, the previous list stays.
QFuture<void> JigsawToolController::loadPsdTemplates() {
  return psd_store_->listTemplates()
      .then(this,
            [this](const QList<PsdTemplateMeta>& metas) {
              psdTemplateMetas = metas;
              if (jigsawType == 3) {
                const auto built = buildPsdTemplates();
                if (built.isEmpty()) {
                  selectedTemplate.reset();
                } else {
                  // Looks the selection up again by id, so a renamed template is shown with its
                  // new data and a deleted one gives way to the first that is left.
                  auto it = std::find_if(built.begin(), built.end(), [this](const JigsawTemplate& t) {
                    return selectedTemplate && t.id == selectedTemplate->id;
                  });
                  selectedTemplate = it != built.end() ? *it : built.first();
                  // Every PSD selection brings its template's canvas size.
                  templateWidth = jigsawWidth = selectedTemplate->psd()->canvasWidth;
                  templateHeight = jigsawHeight = selectedTemplate->psd()->canvasHeight;
                }
              }
              notify();
            })
      .onFailed(this, [] {});
}

QList<JigsawTemplate> JigsawToolController::buildPsdTemplates() const {
  QList<JigsawTemplate> out;
  for (const PsdTemplateMeta& m : psdTemplateMetas) {
    PsdLayout layout{m.psdPath, m.previewPath, m.canvasWidth, m.canvasHeight, {}};
    for (const auto& s : m.slotMetas) layout.photoSlots.append({QRectF(s.left, s.top, s.width, s.height), s.maskPath});
    // The id gets a prefix here; importPsdTemplate builds the same form to find its template
    // again.
    out.append({QStringLiteral("psd_") + m.id, m.name, m.photoCount, TemplateType::Psd, layout});
  }
  return out;
}

// Completes a chosen SVG template: downloads its text, reads slots and size from it and replaces
// the selection with the filled-in template.
QFuture<void> JigsawToolController::ensureSvgParsed() {
  if (!selectedTemplate || selectedTemplate->type != TemplateType::Svg || !deps_.fetchSvg)
    return QtFuture::makeReadyFuture();
  // A copy, because selectedTemplate may be replaced while the text is on its way.
  const JigsawTemplate parsed = *selectedTemplate;
  if (svgLoadError) {
    svgLoadError.reset();
    notify();
  }
  QFuture<QString> f;
  try {
    f = deps_.fetchSvg(parsed.svg()->svgUrl);
  } catch (...) {
    // An immediate throw goes through the same onFailed as a failed download.
    f = QtFuture::makeExceptionalFuture<QString>(std::current_exception());
  }
  // A template chosen meanwhile keeps its place, and no word of this one.
  auto stillChosen = [this, parsed] {
    return selectedTemplate && selectedTemplate->id == parsed.id && selectedTemplate->type == TemplateType::Svg;
  };
  return f
      .then(this,
            [this, parsed, stillChosen](const QString& text) {
              if (!stillChosen()) return;
              const auto geometry = parseSvgTemplate(text, parsed.photoCount);
              if (!geometry) {
                svgLoadError = QStringLiteral("SVG 模板无法解析: ") + parsed.svg()->svgUrl;
                notify();
                return;
              }
              // The text is kept with the template, so exportSvgPng need not download it again.
              selectedTemplate = JigsawTemplate{parsed.id, parsed.name, parsed.photoCount, TemplateType::Svg,
                                                SvgLayout{parsed.svg()->svgUrl, geometry->photoSlots, text}};
              // Set together with the slots, whose coordinates are in this size.
              templateWidth = jigsawWidth = geometry->width;
              templateHeight = jigsawHeight = geometry->height;
              notify();
            })
      .onFailed(this, [this, stillChosen] {
        if (!stillChosen()) return;
        svgLoadError = jigsawFailureText(QStringLiteral("无法加载 SVG 模板"), std::current_exception());
        qWarning().noquote() << "SVG 模板加载失败: " + *svgLoadError;
        notify();
      });
}

// PSD template actions.

QFuture<void> JigsawToolController::importPsdTemplate() {
  if (!deps_.pickPsdFile) return QtFuture::makeReadyFuture();
  return deps_.pickPsdFile()
      .then(this, [this](const QString& path) { return psd_store_->importPsdFile(path); })
      .unwrap()
      .then(this,
            [this](QFuture<std::optional<PsdTemplateMeta>> done) -> QFuture<void> {
              std::optional<PsdTemplateMeta> meta;
              try {
                // Rethrows a failed pick or import, which can then be explained to the user right
                // here.
                meta = done.result();
              } catch (...) {
                if (deps_.showError)
                  deps_.showError(QStringLiteral("无法导入 PSD"),
                                  QStringLiteral("文件解析失败（如 CMYK 或复杂图层未支持）。可尝试在 Photoshop 中改为 RGB、"
                                                 "合并或栅格化图层后另存。详情：") +
                                      jigsawFailureText(QStringLiteral("无法读取 PSD 文件"), std::current_exception()));
                return QtFuture::makeReadyFuture();
              }
              // The store returned no template, so list and selection stay as they are.
              if (!meta) return QtFuture::makeReadyFuture();
              const QString id = QStringLiteral("psd_") + meta->id;
              // The new template is in psdTemplateMetas only after the reload, so the search has
              // to wait for it.
              return loadPsdTemplates().then(this, [this, id] {
                for (const auto& t : buildPsdTemplates())
                  if (t.id == id) {
                    // The kind comes first: changeJigsawType may choose a template of its own,
                    // which selectTemplate then replaces with the imported one.
                    changeJigsawType(3);
                    selectTemplate(t);
                    break;
                  }
                notify();
              });
            })
      .unwrap();
}

// The list is reloaded only after the store has finished, so it shows the new name. An unknown id
// does nothing, and a failure is passed on through the returned future.
QFuture<void> JigsawToolController::renamePsdTemplate(const QString& metaId, const QString& name) {
  for (const auto& m : psdTemplateMetas)
    if (m.id == metaId)
      return psd_store_->renameTemplateDisplayName(m, name).then(this, [this] { return loadPsdTemplates(); }).unwrap();
  return QtFuture::makeReadyFuture();
}

// Works like the rename; if the deleted template was selected in the PSD kind, the reload moves
// the selection to the first one left or clears it.
QFuture<void> JigsawToolController::deletePsdTemplate(const QString& metaId) {
  for (const auto& m : psdTemplateMetas)
    if (m.id == metaId)
      return psd_store_->deleteTemplate(m).then(this, [this] { return loadPsdTemplates(); }).unwrap();
  return QtFuture::makeReadyFuture();
}

}  // namespace zv::jigsaw
