// GIF and BMP through operations 37 and 107 against Pillow's reading of the
// same files: size and every pixel. Pillow writes the files too, so the
// fixtures are the kinds real tools produce (interlaced GIF, palette and
// 1-bit BMP, rows with padding). Skipped where Pillow is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/image/file_bytes.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/turbojpeg_support.hpp"

namespace zv::image_ops {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Writes the fixtures, then for each one "<name> <w> <h> <channels>" into
// index.txt and Pillow's pixels (RGB, or RGBA for transparency) into
// <name>.pil.
constexpr const char* kWriter = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
def pattern(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y * 3) % 256) for y in range(h) for x in range(w)])
    return im
pattern(37, 23).quantize(colors=200).save(d + "/plain.gif")
t = pattern(30, 17).quantize(colors=100)
t.putpixel((0, 0), 99); t.putpixel((5, 3), 99)
t.save(d + "/transparent.gif", transparency=99)
frames = [pattern(20, 12).quantize(colors=64), Image.new("RGB", (20, 12), (250, 10, 10)).quantize(colors=2)]
frames[0].save(d + "/animated.gif", save_all=True, append_images=frames[1:], duration=100, loop=0)
pattern(33, 19).save(d + "/rgb24.bmp")
pattern(21, 14).quantize(colors=16).save(d + "/palette.bmp")
pattern(27, 9).convert("1").save(d + "/mono.bmp")
with open(d + "/index.txt", "w") as index:
    for name in ["plain.gif", "transparent.gif", "animated.gif", "rgb24.bmp", "palette.bmp", "mono.bmp"]:
        im = Image.open(d + "/" + name)
        im.seek(0)
        mode = "RGBA" if "transparency" in im.info else "RGB"
        px = im.convert(mode)
        open(d + "/" + name + ".pil", "wb").write(px.tobytes())
        index.write("%s %d %d %d\n" % (name, im.width, im.height, len(mode)))
)PY";

class PillowAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "Pillow is not installed";
    // A folder per test: the tests of this suite may run at the same time.
    dir_ = testing_image::temp_dir(std::string("pillow_gif_bmp_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string script = dir_ + "/write.py";
    std::ofstream(script) << kWriter;
    ASSERT_EQ(std::system((std::string(kPython) + " " + script + " " + dir_).c_str()), 0);
  }
  std::string dir_;
};

TEST_F(PillowAgreement, GifAndBmpSizesAndPixelsMatch) {
  std::ifstream index(dir_ + "/index.txt");
  std::string name;
  uint32_t w = 0, h = 0, channels = 0;
  int files = 0;
  while (index >> name >> w >> h >> channels) {
    SCOPED_TRACE(name);
    ++files;
    const std::string path = dir_ + "/" + name;
    auto dims = get_image_dimensions(path);
    ASSERT_TRUE(dims.ok()) << dims.message();
    EXPECT_EQ(*dims, std::make_pair(w, h));

    auto ours = image_utils::open_image(path);
    ASSERT_TRUE(ours.ok()) << ours.message();
    ASSERT_EQ(ours->width, w);
    ASSERT_EQ(ours->height, h);
    ASSERT_EQ(ours->channels(), channels);
    auto theirs = image_utils::read_file_bytes(path + ".pil");
    ASSERT_TRUE(theirs.ok());
    ASSERT_EQ(theirs->size(), ours->bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < theirs->size(); i += channels) {
      // A transparent pixel's colour is not part of the picture.
      if (channels == 4 && (*theirs)[i + 3] == 0 && ours->bytes[i + 3] == 0) continue;
      if (std::memcmp(&(*theirs)[i], &ours->bytes[i], channels) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u);

    auto jpeg = resize_image(path, 16, 90);
    ASSERT_TRUE(jpeg.ok()) << jpeg.message();
    image_utils::TjHandle tj(image_utils::TjHandle::Kind::Decompress);
    auto header = image_utils::read_jpeg_header(tj.get(), *jpeg);
    ASSERT_TRUE(header.ok());
    // The long side within a pixel of the limit, as the operation's rounding gives.
    EXPECT_GE(std::max(header->width, header->height), 15);
    EXPECT_LE(std::max(header->width, header->height), 16);
  }
  EXPECT_EQ(files, 6);
}

TEST_F(PillowAgreement, BrokenGifAndBmpAreErrorsNamingTheFormat) {
  for (const char* name : {"plain.gif", "rgb24.bmp"}) {
    SCOPED_TRACE(name);
    auto bytes = image_utils::read_file_bytes(dir_ + "/" + name);
    ASSERT_TRUE(bytes.ok());
    bytes->resize(bytes->size() / 3);
    const std::string cut = dir_ + "/cut_" + name;
    testing_image::write_file(cut, *bytes);
    auto decoded = image_utils::open_image(cut);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.message().rfind("无法解码图片 " + cut + ": ", 0), 0u) << decoded.message();
  }
}

}  // namespace
}  // namespace zv::image_ops
