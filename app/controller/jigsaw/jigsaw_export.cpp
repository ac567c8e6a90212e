// Exports of every jigsaw kind: grid and SVG drawn here on a worker thread,
// PSD templates filled by the engine, long strips composed by the engine
// with progress; then saved where the user chooses.

#include <QBuffer>
#include "utils/scaled_image_read.h"
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "controller/jigsaw/jigsaw_failure_text.h"
#include "controller/jigsaw/jigsaw_render.h"
#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "controller/tools/tool_run_events.h"
#include "service/jigsaw/jigsaw_work_pool.h"

namespace zv::jigsaw {

namespace {

// The engine's progress item of a photo it left out (long_jigsaw_export.hpp).
constexpr const char* kLongJigsawSkippedStage = "jigsaw_export_skipped";

// Throws on an unreadable file instead of returning a null image: drawPlacedPhoto skips an empty
// photo without a word, so the jigsaw would be saved with a hole in it.
QImage decodeJigsawPhoto(const QString& path) {
  QImageReader reader(path);
  // Applies the orientation stored in the photo, so width, height, flips and pans refer to the
  // upright picture. It has to be set before the read.
  reader.setAutoTransform(true);
  QImage image = readImage(reader);
  if (image.isNull()) throw std::runtime_error("无法读取照片: " + path.toStdString());
  return image;
}

// Gives empty bytes for a null image or a failed encode; savePng takes those as an export that
// ends without a file.
QByteArray encodeJigsawPng(const QImage& image) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

// Run before photos are decoded, so an oversized request fails early and with a message; the
// renderers themselves would just return a null canvas. The product is widened to 64 bits first,
// since 70000 x 70000 = 4,900,000,000 does not fit an int.
void throwIfJigsawCanvasTooLarge(int w, int h) {
  if (w < 1 || h < 1 || qint64(w) * h > kMaxJigsawCanvasPixels)
    throw std::runtime_error(QStringLiteral("拼图尺寸 %1x%2 超过 %3 像素上限，请缩小尺寸")
                                 .arg(w)
                                 .arg(h)
                                 .arg(kMaxJigsawCanvasPixels)
                                 .toStdString());
}

}  // namespace

// Picks the exporter by kind and template type and brackets it with tracking events. exportStatus
// carries the outcome between the steps: 1 while running, 2 once the file is written, 0 when it
// ended without one; -1 makes saveBytes stop before saving.
QFuture<void> JigsawToolController::exportJigsaw() {
  if (photos.isEmpty()) return QtFuture::makeReadyFuture();
  exportedPath.reset();
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  if (deps_.track) deps_.track(QStringLiteral("jigsaw_task_start"), std::nullopt, std::nullopt, std::nullopt);
  QFuture<void> run;
  // A side that is 0 or less has not been set and takes the kind's fallback: a grid with
  // jigsawWidth 0 is drawn 2000 wide.
  auto side = [](int v, int fallback) { return v > 0 ? v : fallback; };
  if (jigsawType == 1) {
    run = exportLongImage();
  } else if (jigsawType == 2 && selectedTemplate && selectedTemplate->type == TemplateType::Grid) {
    run = exportGridPng(side(jigsawWidth, 2000), side(jigsawHeight, 2000));
  } else if (jigsawType == 2 && selectedTemplate && selectedTemplate->type == TemplateType::Svg) {
    run = exportSvgPng(side(jigsawWidth, 1200), side(jigsawHeight, 1200));
  } else if (jigsawType == 3 && selectedTemplate && selectedTemplate->type == TemplateType::Psd) {
    run = exportPsdPng(side(jigsawWidth, 1200), side(jigsawHeight, 1200));
  } else {
    // Kind and template do not match, for example no template chosen. The status still goes to 1
    // and back to 0 with a notify each, so listeners see a start and an end.
    exportStatus = 1;
    notify();
    exportStatus = 0;
    notify();
    run = QtFuture::makeReadyFuture();
  }
  // Taking the future itself, not its value, lets this run after a failure too; waitForFinished
  // rethrows what the export threw. The exporters' own onFailed handlers consume their failures,
  // so those arrive here as a normal end with status 0.
  return run.then(this, [this, timer](QFuture<void> done) {
    try {
      done.waitForFinished();
      // Result 1 stands for a written file; a dismissed file choice counts as 0 with no error
      // text.
      if (deps_.track)
        deps_.track(QStringLiteral("jigsaw_task_finish"), exportStatus == 2 ? 1 : 0, timer->elapsed(), std::nullopt);
    } catch (...) {
      const QString error = jigsawFailureText(QStringLiteral("拼图导出失败"), std::current_exception());
      if (deps_.track) deps_.track(QStringLiteral("jigsaw_task_finish"), 0, timer->elapsed(), error.left(200));
      qWarning().noquote() << "导出失败: " + error;
      exportStatus = 0;
      notify();
    }
  });
}

// Leaves the running state and notifies before the error is shown, so the view is no longer
// exporting while the message is up.
void JigsawToolController::endFailedExport(const QString& logPrefix, const QString& error) {
  qWarning().noquote() << logPrefix + error;
  exportStatus = 0;
  notify();
  if (deps_.showError) deps_.showError(QStringLiteral("拼图导出失败"), error);
}

// Copies all it needs from the controller first, then decodes, draws and encodes on the pool; the
// status changes stay in continuations bound to this object.
QFuture<void> JigsawToolController::exportGridPng(int width, int height) {
  // Checked before the status becomes 1, so an early return cannot leave the export looking busy.
  if (photos.isEmpty() || !selectedTemplate || !selectedTemplate->grid()) return QtFuture::makeReadyFuture();
  exportStatus = 1;
  notify();
  GridRenderInput in;
  in.layout = *selectedTemplate->grid();
  in.size = QSize(width, height);
  // Pans are stored in preview pixels, so the renderer needs the preview's size to turn them into
  // output pixels.
  in.previewSize = previewCanvasSize();
  in.borderWidth = borderWidth, in.spacing = spacing, in.shadowBlur = shadowBlur;
  in.background = bgColor;
  const QStringList paths = photos;
  QList<std::optional<PhotoPlacement>> placements;
  // value(i) yields no flip and no pan where a list is shorter than photos. The images stay null
  // here and are decoded on the worker.
  for (qsizetype i = 0; i < photos.size(); ++i)
    placements.append(PhotoPlacement{{}, photoTransforms.value(i), imageCellOffsets.value(i)});
  return QtConcurrent::run(jigsawWorkPool(), [in, paths, placements]() mutable {
           throwIfJigsawCanvasTooLarge(in.size.width(), in.size.height());
           in.photos = placements;
           // Decodes just the photos that a cell uses, and each once even if two cells share an
           // index: a two-cell layout with five photos reads two files.
           for (const GridCell& c : in.layout.cells)
             if (c.index >= 0 && c.index < paths.size() && in.photos[c.index] && in.photos[c.index]->photo.isNull())
               in.photos[c.index]->photo = decodeJigsawPhoto(paths[c.index]);
           // Entries still without an image belong to no cell; emptied, they are skipped by the
           // renderer.
           for (auto& p : in.photos)
             if (p && p->photo.isNull()) p.reset();
           return encodeJigsawPng(renderGridJigsaw(in));
         })
      .then(this, [this](const QByteArray& png) { return savePng(png); })
      .unwrap()
      .onFailed(this, [this] {
        // Reached by a throw while drawing as well as by a failed save, because unwrap joins the
        // save's future to this chain.
        endFailedExport(QStringLiteral("导出快速模板失败: "), jigsawFailureText(QStringLiteral("无法生成拼图"), std::current_exception()));
      });
}

// Gets the artwork text first, then strips, decodes and draws on the pool, then saves from the
// controller's thread.
QFuture<void> JigsawToolController::exportSvgPng(int width, int height) {
  if (photos.isEmpty() || !selectedTemplate || !selectedTemplate->svg()) return QtFuture::makeReadyFuture();
  exportStatus = 1;
  notify();
  const SvgLayout layout = *selectedTemplate->svg();
  SvgRenderInput in;
  in.photoSlots = layout.photoSlots;
  in.size = QSize(width, height);
  // Slot shapes are in the jigsaw's own units, not output pixels. The fallback of 1200 has to
  // match previewCanvasSize, or pans would be scaled against another canvas.
  in.canvas = QSizeF(jigsawWidth < 1 ? 1200 : jigsawWidth, jigsawHeight < 1 ? 1200 : jigsawHeight);
  in.previewSize = previewCanvasSize();
  in.background = bgColor;
  const QStringList paths = photos;
  // One entry per slot: slots beyond the last photo stay empty and surplus photos are dropped.
  // That is also why paths[i] below is in range wherever an entry is set.
  for (qsizetype i = 0; i < layout.photoSlots.size(); ++i)
    in.photos.append(i < photos.size() ? std::optional<PhotoPlacement>(PhotoPlacement{
                                             {}, photoTransforms.value(i), imageCellOffsets.value(i)})
                                       : std::nullopt);
  // The artwork as held, or downloaded again; a failed download fails the export.
  QFuture<QString> artwork = layout.svgContent ? QtFuture::makeReadyFuture(*layout.svgContent)
                             : deps_.fetchSvg    ? deps_.fetchSvg(layout.svgUrl)
                                                 : QtFuture::makeReadyFuture(QString());
  return artwork
      .then(jigsawWorkPool(),
            [in, paths](const QString& svgText) mutable {
              throwIfJigsawCanvasTooLarge(in.size.width(), in.size.height());
              // The template's placeholder shapes must go before drawing, or they would appear in
              // the artwork along with the photos.
              const auto stripped = removeSlotElements(svgText);
              if (!stripped) throw std::runtime_error("SVG 底图无法解析");
              in.artwork = stripped->first;
              for (qsizetype i = 0; i < in.photos.size(); ++i)
                if (in.photos[i]) in.photos[i]->photo = decodeJigsawPhoto(paths[i]);
              return encodeJigsawPng(renderSvgJigsaw(in));
            })
      .then(this, [this](const QByteArray& png) { return savePng(png); })
      .unwrap()
      .onFailed(this, [this] {
        endFailedExport(QStringLiteral("导出SVG模板失败: "), jigsawFailureText(QStringLiteral("无法生成拼图"), std::current_exception()));
      });
}

// Unlike the other two PNG exporters, this one converts the pans to output pixels itself, since
// the engine is handed finished offsets.
QFuture<void> JigsawToolController::exportPsdPng(int width, int height) {
  // The pointer is read only before this call returns; the continuations capture just the
  // controller, so a template chosen during the export does not matter to them.
  const PsdLayout* layout = selectedTemplate ? selectedTemplate->psd() : nullptr;
  if (photos.isEmpty() || !layout || !deps_.exportPsdPng) return QtFuture::makeReadyFuture();
  exportStatus = 1;
  notify();
  const double cw = std::max(layout->canvasWidth, 1), ch = std::max(layout->canvasHeight, 1);
  const double z = scale > 0 ? scale / 100 : 1;
  QList<PsdJigsawPhotoItem> items;
  for (qsizetype i = 0; i < layout->photoSlots.size() && i < photos.size(); ++i) {
    const QRectF r = layout->photoSlots[i].rect;
    float ox = 0, oy = 0;
    if (i < imageCellOffsets.size()) {
      // The slot as the preview shows it: a 300-wide slot at scale 50 measures 150 preview pixels.
      const double pw = r.width() * z, ph = r.height() * z;
      const auto size = photoSizes.value(i);
      // While the photo's size is unknown the slot's own size stands in. For a whole-number slot
      // that leaves no overhang, so the pan is limited to 0.
      const double iw = std::clamp(size ? double(size->width) : double(int(r.width())), 1.0, 1e9);
      const double ih = std::clamp(size ? double(size->height) : double(int(r.height())), 1.0, 1e9);
      const QPointF d = limitedOffset(imageCellOffsets[i], QSizeF(pw, ph), QSizeF(iw, ih));
      // Preview pan to output pixels: a 300-wide slot on a 1200 canvas at scale 50 is 150 wide in
      // the preview and 600 in a 2400 output, so a pan of 10 becomes 40.
      ox = float(pw > 0 ? d.x() * (r.width() * width / cw) / pw : d.x());
      oy = float(ph > 0 ? d.y() * (r.height() * height / ch) / ph : d.y());
    }
    const ImageTransform t = photoTransforms.value(i);
    items.append({photos[i].toStdString(), t.flipHorizontal, t.flipVertical, ox, oy});
  }
  QFuture<QByteArray> png;
  try {
    // The call may throw before it hands back a future; the onFailed below would not see that, so
    // it is reported here.
    png = deps_.exportPsdPng(layout->psdPath, items, quint32(width), quint32(height));
  } catch (...) {
    endFailedExport(QStringLiteral("导出PSD模板失败: "), jigsawFailureText(QStringLiteral("无法生成 PSD 拼图"), std::current_exception()));
    return QtFuture::makeReadyFuture();
  }
  return png.then(this, [this](const QByteArray& bytes) { return savePng(bytes); })
      .unwrap()
      .onFailed(this, [this] {
        endFailedExport(QStringLiteral("导出PSD模板失败: "), jigsawFailureText(QStringLiteral("无法生成 PSD 拼图"), std::current_exception()));
      });
}

// Progress is shared out between the steps: the engine's work fills 0 to 85, saving shows 90 and a
// written file 100.
QFuture<void> JigsawToolController::exportLongImage() {
  if (photos.isEmpty() || !deps_.exportLongJpeg) return QtFuture::makeReadyFuture();
  exportStatus = 1;
  resetExportProgress();
  updateExportProgress(QStringLiteral("正在准备图片"), 0);
  updateExportProgress(QStringLiteral("正在整理图片"), 20);
  LongJigsawRequest request;
  for (qsizetype i = 0; i < photos.size(); ++i) {
    const auto size = photoSizes.value(i);
    const ImageTransform t = photoTransforms.value(i);
    LongJigsawExportItem item{photos[i].toStdString(), t.flipHorizontal, t.flipVertical, {}, {}};
    // Left unset while the size is still unknown.
    if (size) item.width = quint32(size->width), item.height = quint32(size->height);
    request.items.append(item);
  }
  request.mode = longImageType;
  // Type 1 is governed by its width, other types by their height. A base of 0 is not sent, which
  // leaves the request's default in place.
  const int base = longImageType == 1 ? jigsawWidth : jigsawHeight;
  if (base >= 1) request.targetBase = quint32(base);
  request.border = float(borderWidth), request.spacing = float(spacing), request.shadow = float(shadowBlur);
  request.backgroundArgb = bgColor.rgba();
  updateExportProgress(QStringLiteral("正在生成图片"), 0);
  // Keeps the highest percentage shown so far, shared by all progress calls, so the bar does not
  // run backwards: after fraction 0.5 gives 42.5, a report of 0.4 still shows 42.5.
  auto shown = std::make_shared<double>(0);
  // The engine may report after the controller is gone; the guarded pointer turns null then and
  // the report is dropped.
  QPointer<JigsawToolController> self(this);
  exportSkipped.clear();
  QFuture<QByteArray> jpeg;
  try {
    // The callback keeps its own copy of the photo list, because skipped photos are named by
    // position and the user may edit the list meanwhile.
    jpeg = deps_.exportLongJpeg(request, [self, shown, sent = photos](const bridge::ClusterProgress& p) {
      if (!self) return;
      // A photo the engine could not read is left out of the strip and named.
      if (p.stage == kLongJigsawSkippedStage) {
        // The reported position counts from 1: 3 names sent[2], and 0 becomes -1 and is ignored.
        const qsizetype at = qsizetype(p.current) - 1;
        if (at >= 0 && at < sent.size())
          self->exportSkipped << toolFileFailure(sent[at], QString::fromStdString(p.message));
        return;
      }
      *shown = std::max(*shown, std::clamp(p.fraction * 85, 0.0, 85.0));
      self->updateExportProgress(QString::fromStdString(p.message), *shown);
    });
  } catch (...) {
    // Turns an immediate throw into a failed future, so the one onFailed below handles both ways
    // of failing.
    jpeg = QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
  }
  return jpeg
      .then(this,
            [this](const QByteArray& bytes) -> QFuture<void> {
              // Without bytes there is nothing to save; the export ends without asking for a path.
              if (bytes.isEmpty()) {
                exportStatus = 0;
                resetExportProgress();
                return QtFuture::makeReadyFuture();
              }
              updateExportProgress(QStringLiteral("正在保存图片"), 90);
              return saveBytes(bytes, QStringLiteral(".jpg")).then(this, [this] {
                if (exportStatus == 2) {
                  updateExportProgress(QStringLiteral("导出完成"), 100);
                } else {
                  // A status of -1 is kept as it is; anything else short of 2 falls back to 0.
                  if (exportStatus != -1) exportStatus = 0;
                  resetExportProgress();
                }
              });
            })
      .unwrap()
      .onFailed(this, [this] {
        QString error = jigsawFailureText(QStringLiteral("无法生成长图"), std::current_exception());
        qWarning().noquote() << "长图导出失败: " + error;
        // When photos were skipped, the user sees which ones and why; the general text goes to the
        // log above.
        if (!exportSkipped.isEmpty()) error = QStringLiteral("失败的照片：") + toolFailuresText(exportSkipped);
        if (deps_.showError) deps_.showError(QStringLiteral("长图导出失败"), error);
        // Set before the reset, whose notify is the one that shows it.
        exportStatus = 0;
        resetExportProgress();
      });
}

// Saves the bytes and then notifies, since saveBytes changes exportStatus silently. If saving
// throws, the notify is skipped and the exporter's onFailed takes over.
QFuture<void> JigsawToolController::savePng(const QByteArray& png) {
  if (png.isEmpty()) {
    exportStatus = 0;
    notify();
    return QtFuture::makeReadyFuture();
  }
  return saveBytes(png, QStringLiteral(".png")).then(this, [this] { notify(); });
}

// Leaves the outcome in exportStatus: 2 for a written file, 0 when there is no picker or no path
// was chosen, -1 untouched. It does not notify, so callers must.
QFuture<void> JigsawToolController::saveBytes(const QByteArray& bytes, const QString& suffix) {
  if (exportStatus == -1) return QtFuture::makeReadyFuture();
  if (!deps_.pickSavePath) {
    exportStatus = 0;
    return QtFuture::makeReadyFuture();
  }
  // Milliseconds in the name keep successive suggestions apart.
  const QString suggested =
      QStringLiteral("jigsaw_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + suffix;
  return deps_.pickSavePath(suggested)
      .then(this,
            [this, bytes](const QString& path) -> QFuture<void> {
              // Asked again because the status can change while the file dialog is open.
              if (exportStatus == -1) return QtFuture::makeReadyFuture();
              if (path.isEmpty()) {
                exportStatus = 0;
                return QtFuture::makeReadyFuture();
              }
              // QSaveFile writes to a temporary file and replaces the target at commit, so a
              // failed write leaves an existing file as it was. A short write counts as a failure.
              return QtConcurrent::run(jigsawWorkPool(), [path, bytes] {
                       QSaveFile f(path);
                       if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                         throw std::runtime_error(
                             QStringLiteral("无法保存拼图 %1: %2").arg(path, f.errorString()).toStdString());
                     })
                  .then(this, [this, path] {
                    // Recorded only after the commit succeeded, back on the controller's thread.
                    exportedPath = path;
                    exportStatus = 2;
                    hasExported = true;
                  });
            })
      .unwrap();
}

}  // namespace zv::jigsaw
