// Packed RGBA read leniently (trailing bytes ignored) and strictly (exactly
// 8 + 4·w·h bytes), on the calling thread and on a worker.
#include "utils/image/packed_rgba_image.h"

#include "future_wait.h"
#include "packed_rgba_bytes.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

QByteArray packed(quint32 w, quint32 h, QRgb fill, int extra = 0) {
  return testing_support::packedRgbaBytes(w, h, fill, extra);
}
QByteArray headerOnly(quint32 w, quint32 h) { return testing_support::packedRgbaHeader(w, h); }

TEST(PackedRgbaImage, LenientAndStrictReadingsRefuseWhatCannotHoldTheirPicture) {
  const std::optional<QSize> none;
  // Each row gives the size expected from either reading, none meaning refusal. The wrapping row
  // declares 0x80000000 x 2 pixels, whose byte count of 2^34 would be 0 in 32 bits and let the
  // bare 8-byte header pass.
  const struct {
    const char* what;
    QByteArray bytes;
    std::optional<QSize> lenient, strict;
  } cases[] = {
      {"seven bytes", QByteArray(7, '\1'), none, none},
      {"header only", headerOnly(1, 1), none, none},
      {"zero width", headerOnly(0, 100), none, none},
      {"zero height", headerOnly(100, 0), none, none},
      {"one pixel short", packed(2, 2, 0xFF112233).chopped(1), none, none},
      {"header wrapping 32 bits", headerOnly(0x80000000u, 2), none, none},
      {"huge header, few bytes", headerOnly(0xFFFFFFFFu, 0xFFFFFFFFu), none, none},
      {"exact", packed(3, 2, 0xFF112233), QSize(3, 2), QSize(3, 2)},
      {"one trailing byte", packed(3, 2, 0xFF112233, 1), QSize(3, 2), none},
      {"a trailing pixel", packed(3, 2, 0xFF112233, 4), QSize(3, 2), none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(packedRgbaSize(c.bytes), c.lenient);
    EXPECT_EQ(packedRgbaSize(c.bytes, PackedRgbaLength::exact), c.strict);
    const QImage lenient = decodePackedRgba(c.bytes);
    const QImage strict = decodePackedRgbaStrict(c.bytes);
    // A decode has to be null exactly when the size check refuses the same bytes.
    EXPECT_EQ(lenient.isNull(), !c.lenient.has_value());
    EXPECT_EQ(strict.isNull(), !c.strict.has_value());
    if (c.lenient) {
      // The last pixel of the 3 x 2 rows that succeed. Its colour channels 11, 22 and 33 differ,
      // so a swapped channel order would show.
      EXPECT_EQ(lenient.pixel(2, 1), 0xFF112233);
    }
    if (c.strict) {
      EXPECT_EQ(strict.pixel(2, 1), 0xFF112233);
    }
  }
}

TEST(PackedRgbaImage, WorkerReadingsKeepTheirOwnPixelsAndRules) {
  // 8 + 4 * 3 * 4 = 56 bytes plus 4 trailing: lenient takes all 60, strict refuses them, and
  // strict accepts the 56 left by chopped(4).
  QByteArray bytes = packed(4, 3, 0x80FF0000, 4);
  QFuture<QImage> lenient = decodePackedRgbaAsync(bytes);
  QFuture<QImage> strict = decodePackedRgbaStrictAsync(bytes);
  QFuture<QImage> strictExact = decodePackedRgbaStrictAsync(bytes.chopped(4));
  // Asserted, not expected, because result() on an unfinished future would block the test.
  ASSERT_TRUE(testing_support::awaitFuture(lenient));
  ASSERT_TRUE(testing_support::awaitFuture(strict));
  ASSERT_TRUE(testing_support::awaitFuture(strictExact));
  bytes.fill('\0');  // the rasters hold copies, not the caller's bytes
  // Asserted first so that pixel (3, 2) below is known to lie inside the raster.
  ASSERT_EQ(lenient.result().size(), QSize(4, 3));
  EXPECT_EQ(lenient.result().pixel(3, 2), 0x80FF0000);
  EXPECT_TRUE(strict.result().isNull());
  EXPECT_EQ(strictExact.result().pixel(0, 0), 0x80FF0000);
}

}  // namespace
}  // namespace zv
