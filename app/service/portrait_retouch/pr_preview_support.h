// Pure helpers of the retouch preview: whether an update needs a load,
// preview blocks, histograms, and which file to measure a photo's size from.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <optional>

#include "data/portrait_retouch/pr_retouch_events.h"
#include "service/portrait_retouch/retouch_preview_engine.h"

namespace zv {

inline constexpr int kPrPreviewMaxDimension = 2000;
// The long side of the quick renders a slider shows first.
inline constexpr int kPrQuickPreviewMaxDimension = 720;
// How long a shown photo waits before its preview session is opened ahead
// of its first change: a photo passed over quickly costs no open.
inline constexpr int kPrPrepareSessionDelayMs = 400;
// How long the picture shows a quick render with no newer change before the
// full preview is rendered: a slider held still, not one passing through.
inline constexpr int kPrFullRenderSettleMs = 100;

// True when forced, or the path, id or crop differ from the last dispatch,
// or the parameters differ (none dispatched yet counts as different).
bool prShouldDispatchPreview(const PrCropTransform& lastCrop, std::optional<qint64> lastId,
                             const std::optional<QString>& lastPath, const std::optional<RetouchParams>& lastParams,
                             const PrPreviewUpdateEvent& event);

struct PrPreviewBlockView {
  quint32 width = 0;
  quint32 height = 0;
  PrPreviewBlock block;  // shared with the caller's, not copied
  // 4 x width x height bytes of RGBA, inside the block.
  const uchar* pixels() const { return reinterpret_cast<const uchar*>(block.constData()) + 8; }
};

// None unless the block is at least 8 bytes, both sides are non-zero and
// its length is exactly 8 + 4 x width x height.
std::optional<PrPreviewBlockView> parsePrPreviewBlock(const PrPreviewBlock& block);
// The block's pixels as an image (RGBA, 8 bits per channel) that reads the
// block's bytes, which it keeps, rather than a copy of them.
QImage prPreviewBlockImage(const PrPreviewBlockView& view);
// The block's pixels as a 32-bit RGB image of their own, the stage's fastest
// form, in one pass over the block's bytes (which need not outlive the call);
// null when the bytes are not a block.
QImage prPreviewBlockRgb32(QByteArrayView block);

// Counts every pixel; `pixels` holds at least 4 x width x height bytes.
PrHistogramData computePrHistogramSync(const QByteArray& pixels, int width, int height);
// The same of a block's pixels, on a background worker.
QFuture<PrHistogramData> computePrHistogram(const PrPreviewBlockView& view);
// The histogram of encoded image bytes decoded 300 pixels wide; none when
// they do not decode.
std::optional<PrHistogramData> prHistogramOfEncoded(const QByteArray& bytes);
// The same of a decoded picture scaled to 300 pixels wide; none when it is null.
std::optional<PrHistogramData> prHistogramOfPicture(const QImage& picture);

// First 3 bytes are FF D8 FF.
bool isValidJpegFile(const QString& path);
// For a camera RAW photo with a valid cached RAW preview JPEG, that JPEG;
// else the photo itself.
QString prPreviewDimensionSourcePath(const QString& cacheDir, std::optional<qint64> imageId, const QString& path);

// `<cacheDir>/<imageId>_<kind>_<variant>.jpg`.
QString prPreviewCacheFile(const QString& cacheDir, qint64 imageId, const char* kind, const char* variant);

}  // namespace zv
