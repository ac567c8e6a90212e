// The decoded rasters behind the group-photo preview's layers: the fused
// preview the controller holds in memory, the intermediate working raster
// (the edited preview read from its file) and the working-base raster, the
// last two only while the stroke layer samples from them. Everything is
// decoded at the preview content size on workers; each kind carries a
// request number, so a late answer to an older request is dropped, and the
// file-based ones a key, so an unchanged source is not read again.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "data/optimal_group_photo/ogp_clone_stamp_stroke.h"

namespace zv::ogp {

// Reads a preview file as packed RGBA for a working base of width x height
// (absolute path); an empty answer or a failure counts as nothing.
using OgpPackedFileLoader = std::function<QFuture<QByteArray>(const QString& path, quint32 width, quint32 height)>;

struct OgpPreviewRasterInputs {
  qint64 imageId = 0;
  QString photoPath;      // the imported photo file
  QString workBasePath;   // baked base when one exists, else photoPath
  QSizeF logicalSize{800, 600};
  QString displayPath;    // fused preview, else baked base, else photoPath
  int epoch = 0;
  std::optional<QByteArray> fusedRgba;
  OgpRetouchTool tool = OgpRetouchTool::select;
  QList<OgpCloneStampStroke> strokes;
};

// Preview content size of a logical size: long side 3000, or half the long
// side from 6000 on, never enlarged; rounded, at least 1.
QSizeF ogpPreviewContentSizeOf(QSizeF logicalSize);

class OgpPreviewRasters : public QObject {
  Q_OBJECT
 public:
  explicit OgpPreviewRasters(OgpPackedFileLoader loader, QObject* parent = nullptr);

  // Brings the rasters in line with new inputs: the first call decodes all
  // three, later ones only what their change asks for.
  void setInputs(OgpPreviewRasterInputs inputs);
  const OgpPreviewRasterInputs& inputs() const { return inputs_; }

  QSizeF previewContentSize() const { return ogpPreviewContentSizeOf(inputs_.logicalSize); }
  bool needRetouchComposite() const;
  bool needsOriginalRaster() const;
  // Held pixels, or a display path that is not the photo and exists on disk.
  bool hasFusionPreview() const;

  const QImage& memoryPreview() const { return memory_; }
  const QImage& intermediate() const { return intermediate_; }
  const QString& intermediateKey() const { return intermediate_key_; }
  const QImage& workBase() const { return work_base_; }
  const QString& workBaseKey() const { return work_base_key_; }
  // What the stroke layer samples the edited picture from.
  const QImage& compositeSource() const { return memory_.isNull() ? intermediate_ : memory_; }

 signals:
  // A raster arrived or was released.
  void changed();

 private:
  void scheduleMemoryPreviewDecode();
  void scheduleIntermediateWorkDecode();
  void scheduleOriginalFileDecode();
  void loadFileRaster(const QString& path, const QString& key, quint64* counter, QImage* raster, QString* heldKey);

  OgpPackedFileLoader loader_;
  OgpPreviewRasterInputs inputs_;
  bool first_ = true;
  QImage memory_;
  QImage intermediate_;
  QString intermediate_key_;
  QImage work_base_;
  QString work_base_key_;
  quint64 memory_request_ = 0;
  quint64 intermediate_request_ = 0;
  quint64 work_base_request_ = 0;
};

}  // namespace zv::ogp
