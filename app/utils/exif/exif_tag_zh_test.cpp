/*
 * Runs a table of tag names through the description lookup, covering known tags, vendor tags and
 * names that get only the dash, then pins the number of described tags.
 */
#include "utils/exif/exif_tag_zh.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ExifTagZh, LooksUpByTagPartWholeNameAndMakerNote) {
  // A known tag wins over the vendor text: "MakerNote Make" gets the common description, while
  // "MakerNote FocusMode" falls back to its own name. Letter case counts, so "exposuretime" gets
  // the dash.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Image Make", "厂商/品牌"},
      {"EXIF Make", "厂商/品牌"},
      {"EXIF MakerNote", "厂商私有数据块"},
      {"MakerNote FocusMode", "厂商备注：FocusMode"},
      {"MakerNote Make", "厂商/品牌"},
      {"Thumbnail JPEGInterchangeFormat", "JPEG 流起始偏移"},
      {"JPEGThumbnail", "JPEG 缩略图数据"},
      {"TIFFThumbnail", "TIFF 缩略图数据"},
      {"GPS GPSLatitudeRef", "纬度参考（南/北）"},
      {"EXIF IPTC/NAA", "IPTC 信息"},
      {"Image NumberofInks", "墨水数量"},
      {"MakerNote Focus Mode 2", "厂商备注：Focus Mode 2"},
      {"Make", "—"},
      {" Make", "—"},
      {"EXIF ", "—"},
      {"", "—"},
      {"EXIF exposuretime", "—"},
      {"Unknown Tag", "—"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zhExifTagDescription(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
  }
  EXPECT_EQ(zhExifTagTableSize(), 189);
}

}  // namespace
}  // namespace zv
