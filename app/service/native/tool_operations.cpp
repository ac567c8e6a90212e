/*
 * Adapts Qt arguments to the engine's call interface for the image tools. Strings go through one
 * converter, numbers and the PDF parameters pass as given, and each function returns the engine
 * call's future directly. Nothing is checked or kept here, so a bad path or setting shows only in
 * what that future delivers.
 */
#include "tool_operations.h"

#include "bridge_text.h"
#include "engine_call.h"

QFuture<BatchCompressResult> compressToolImage(const QString& inputPath, const QString& outputDir,
                                               quint32 maxLongEdge, quint8 quality, quint64 targetBytes) {
  // The engine operation also takes a lower bound for the long edge, between the upper bound and
  // the quality; this tool does not offer one.
  constexpr quint32 kNoMinLongEdge = 0;
  return engineCall<EngineOp::image_utils_compress_tool_image>(zv::bridge_text::s(inputPath),
                                                               zv::bridge_text::s(outputDir), maxLongEdge,
                                                               kNoMinLongEdge, quality, targetBytes);
}

QFuture<zv::bridge::ClusterProgress> exportImagesToPdfWithProgress(const QStringList& paths, const QString& output,
                                                                  const ImageToPdfParams& params) {
  // The order of the paths is kept; the finished list is moved into the call, not copied again.
  std::vector<std::string> list;
  list.reserve(size_t(paths.size()));
  for (const QString& p : paths) list.push_back(zv::bridge_text::s(p));
  return engineCall<EngineOp::image_utils_export_images_to_pdf_with_progress>(std::move(list),
                                                                              zv::bridge_text::s(output), params);
}

QFuture<void> exportWatermarkToolImage(const QString& inputPath, const QString& outputPath,
                                       const QString& settingsJson) {
  return engineCall<EngineOp::image_utils_export_watermark_tool_image>(
      zv::bridge_text::s(inputPath), zv::bridge_text::s(outputPath), zv::bridge_text::s(settingsJson));
}
