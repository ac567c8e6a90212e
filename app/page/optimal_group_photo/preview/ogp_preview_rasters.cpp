/*
 * Turns each new set of inputs into decode requests for three rasters and drops answers that a
 * newer request has overtaken. setInputs compares old and new inputs and starts the schedulers;
 * the file-based two share loadFileRaster, which chains a load and a decode back to this object.
 * The memory preview goes first because the intermediate raster is wanted only while memory_ is
 * null. A failed or empty answer leaves the held raster and its key untouched, so the next
 * matching request tries again.
 */
#include "page/optimal_group_photo/preview/ogp_preview_rasters.h"

#include "utils/image/packed_rgba_image.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/future_chain.h"
#include "utils/worker_result_context.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zv::ogp {

namespace {

// Kinds 1 and 4 are the ones the stroke renderer paints from the unedited raster, so they alone
// need the working base.
bool strokeRestoresUnedited(const OgpCloneStampStroke& stroke) { return stroke.kind == 1 || stroke.kind == 4; }

QString previewSizeText(QSizeF size) {
  return QStringLiteral("%1|%2").arg(qRound64(size.width())).arg(qRound64(size.height()));
}

}  // namespace

QSizeF ogpPreviewContentSizeOf(QSizeF logicalSize) {
  return ogpPreviewContentSize(qRound64(logicalSize.width()), qRound64(logicalSize.height()));
}

OgpPreviewRasters::OgpPreviewRasters(OgpPackedFileLoader loader, QObject* parent)
    : QObject(parent), loader_(std::move(loader)) {}

// Strokes keep the composite needed after the tool goes back to select, since they still have to
// be drawn.
bool OgpPreviewRasters::needRetouchComposite() const {
  const OgpRetouchTool t = inputs_.tool;
  return t == OgpRetouchTool::cloneStamp || t == OgpRetouchTool::eraser || t == OgpRetouchTool::blur ||
         !inputs_.strokes.isEmpty();
}

bool OgpPreviewRasters::needsOriginalRaster() const {
  if (!needRetouchComposite()) return false;
  return inputs_.tool == OgpRetouchTool::eraser ||
         std::any_of(inputs_.strokes.begin(), inputs_.strokes.end(), strokeRestoresUnedited);
}

bool OgpPreviewRasters::hasFusionPreview() const {
  if (inputs_.fusedRgba) return true;
  // Equal paths mean that displayPath fell back to the photo itself, so the disk is not asked.
  if (inputs_.displayPath == inputs_.photoPath) return false;
  return QFileInfo::exists(inputs_.displayPath);
}

void OgpPreviewRasters::setInputs(OgpPreviewRasterInputs next) {
  // The old inputs are kept for the comparison below, while the schedulers already read the new
  // ones from inputs_.
  const OgpPreviewRasterInputs old = std::exchange(inputs_, std::move(next));
  const bool first = std::exchange(first_, false);
  // The pixel buffers are compared by sharing, not byte by byte: a copy of the same QByteArray is
  // no change, an equal one in another buffer is. epoch reports a file rewritten under the same
  // name.
  const bool sourceChanged = first || old.imageId != inputs_.imageId || old.workBasePath != inputs_.workBasePath ||
                             old.logicalSize != inputs_.logicalSize || old.displayPath != inputs_.displayPath ||
                             old.epoch != inputs_.epoch || old.fusedRgba.has_value() != inputs_.fusedRgba.has_value() ||
                             (old.fusedRgba && !old.fusedRgba->isSharedWith(*inputs_.fusedRgba));
  const bool toolChanged = old.tool != inputs_.tool || !old.strokes.isSharedWith(inputs_.strokes);
  if (sourceChanged) scheduleMemoryPreviewDecode();
  if (sourceChanged || toolChanged) {
    scheduleIntermediateWorkDecode();
    scheduleOriginalFileDecode();
  }
}

void OgpPreviewRasters::scheduleMemoryPreviewDecode() {
  // Counted up before the early return as well, so a decode still running cannot bring back a
  // preview that was just released.
  const quint64 request = ++memory_request_;
  if (!inputs_.fusedRgba || inputs_.fusedRgba->size() < 8) {
    if (!memory_.isNull()) {
      memory_ = QImage();
      emit changed();
    }
    return;
  }
  QPointer<OgpPreviewRasters> self(this);
  whenFinished(
      workerResultContext(), decodePackedRgbaAsync(*inputs_.fusedRgba),
      [self, request](const QImage& raster) {
        // A malformed header decodes nothing and keeps what was shown.
        if (!self || request != self->memory_request_ || raster.isNull()) return;
        self->memory_ = raster;
        emit self->changed();
        // The intermediate raster is not wanted beside a memory preview.
        self->scheduleIntermediateWorkDecode();
      },
      [](std::exception_ptr) {});
}

void OgpPreviewRasters::scheduleIntermediateWorkDecode() {
  if (needRetouchComposite() && memory_.isNull()) {
    const QString source = hasFusionPreview() ? inputs_.displayPath : inputs_.photoPath;
    // For epoch 1 and an 800 x 600 preview the key ends in "|1|800|600"; a change in any part
    // causes a new read.
    const QString key = source + QLatin1Char('|') + QString::number(inputs_.epoch) + QLatin1Char('|') +
                        previewSizeText(previewContentSize());
    if (key == intermediate_key_ && !intermediate_.isNull()) return;
    loadFileRaster(source, key, &intermediate_request_, &intermediate_, &intermediate_key_);
    return;
  }
  // Drops a load still under way, which would otherwise fill the raster again after its release.
  ++intermediate_request_;
  if (!intermediate_.isNull() || !intermediate_key_.isEmpty()) {
    intermediate_ = QImage();
    intermediate_key_.clear();
    emit changed();
  }
}

void OgpPreviewRasters::scheduleOriginalFileDecode() {
  if (needsOriginalRaster()) {
    // The key holds no epoch, so a rewritten fused preview does not cause the working base to be
    // read again.
    const QString key = inputs_.workBasePath + QStringLiteral("|workBase|") + previewSizeText(previewContentSize());
    if (key == work_base_key_ && !work_base_.isNull()) return;
    loadFileRaster(inputs_.workBasePath, key, &work_base_request_, &work_base_, &work_base_key_);
    return;
  }
  ++work_base_request_;
  if (!work_base_.isNull() || !work_base_key_.isEmpty()) {
    work_base_ = QImage();
    work_base_key_.clear();
    emit changed();
  }
}

void OgpPreviewRasters::loadFileRaster(const QString& path, const QString& key, quint64* counter, QImage* raster,
                                       QString* heldKey) {
  // The new number is taken before any exit below, so even a request that cannot start overtakes
  // the older one.
  const quint64 request = ++*counter;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (path.isEmpty() || absolute.isEmpty() || !loader_) return;
  // The loader gets the rounded logical size, not the preview size, with each side kept in
  // 1..1048576.
  const auto side = [](double v) { return quint32(std::clamp<qint64>(qRound64(v), 1, 1048576)); };
  QFuture<QByteArray> load;
  try {
    load = loader_(absolute, side(inputs_.logicalSize.width()), side(inputs_.logicalSize.height()));
  } catch (const std::exception& e) {
    // The engine bridge refuses at once when it is not bound; like any other
    // engine error, that keeps the raster shown and never reaches the event loop.
    qWarning().noquote() << "[合照预览] 读取预览图失败:" << path << e.what();
    return;
  }
  QPointer<OgpPreviewRasters> self(this);
  // The members live as long as the object: the pointers are read only after
  // the guard confirms it is still there.
  whenFinished(
      workerResultContext(), load,
      [self, request, counter, raster, heldKey, key](const QByteArray& packed) {
        // The number is checked here and again after the decode, because a newer request can start
        // during either wait.
        if (!self || *counter != request || packed.isEmpty()) return;
        whenFinished(
            workerResultContext(), decodePackedRgbaAsync(packed),
            [self, request, counter, raster, heldKey, key](const QImage& decoded) {
              if (!self || *counter != request || decoded.isNull()) return;
              *raster = decoded;
              *heldKey = key;
              emit self->changed();
            },
            [](std::exception_ptr) {});
      },
      // A missing file or an engine error keeps the raster shown before.
      [](std::exception_ptr) {});
}

}  // namespace zv::ogp
