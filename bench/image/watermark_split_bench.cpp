// The watermark and split tools against their references in the same run:
// operation 27 with a tiled text watermark on 24-megapixel JPEGs against
// ImageMagick tiling the same turned stamp over each photo with
// `-compose dissolve` (time), and one 50-megapixel photo decoded and cut
// into 99 strips by the application (time and peak RSS).
// ZV_WM_BENCH_PHOTOS changes the number of photos.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRect>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/textured_photo.hpp"
#include "../support/magick_policy.hpp"
#include "../support/photo_fixture.hpp"
#include "../support/ratio_reporter.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "../support/step_memory.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/image/png_encode.hpp"
#include "common/pick_watermark/cjk_font.hpp"
#include "common/pick_watermark/stamps.hpp"
#include "common/pick_watermark/watermark_tool_export.hpp"
#include "controller/image_split/split_lines.h"
#include "service/image_split/split_tile_export.h"

namespace {

namespace fs = std::filesystem;

// Shared by the JSON settings and the convert command, so that both sides blend the stamp at the
// same strength.
constexpr int kWmOpacity = 40;

std::string wm_bench_dir() {
  static const std::string d = zv::bench::bench_folder("watermark_split_bench");
  return d;
}

// An unset or empty variable gives 10 photos, or 2 in a smoke run. Text that is not a number reads
// as 0 through atoi and is raised to 1, so the list is never empty.
int wm_photo_count() {
  const char* v = std::getenv("ZV_WM_BENCH_PHOTOS");
  if (v && *v) return std::max(1, std::atoi(v));
  return zv::bench::smoke_or(10, 2);
}

const std::vector<std::string>& wm_inputs() {
  static const auto list = [] {
    // Named by size, so that a smoke run's small photos are never reused.
    const std::string folder = wm_bench_dir() + "/in_" + std::to_string(zv::bench::fixture_width()) + "x" +
                               std::to_string(zv::bench::fixture_height());
    fs::create_directories(folder);
    std::vector<std::string> paths;
    zv::Rgb8Image base = zv::bench::camera_like_pixels(zv::bench::fixture_width(), zv::bench::fixture_height());
    for (int i = 0; i < wm_photo_count(); ++i) {
      const std::string p = folder + "/photo_" + std::to_string(1000 + i) + ".jpg";
      // A photo already on disk is kept, which spares the encoding on later runs. A change to the
      // generated pixels or the JPEG quality therefore shows only once the old folder is gone.
      if (!fs::exists(p)) {
        zv::Rgb8Image shifted = base;
        // Starts at byte 1 and steps by 3, so only green changes, and each photo gets its own
        // content. Photo 0 stays as it is; photo 3 adds 15, and a value of 250 wraps to 9.
        for (size_t k = 1; k < shifted.data.size(); k += 3) shifted.data[k] = uint8_t(shifted.data[k] + i * 5);
        (void)zv::image_ops::write_output_file(
            p, *zv::image_utils::encode_jpeg(shifted, zv::bench::kFixtureJpegQuality, 2));
      }
      paths.push_back(p);
    }
    return paths;
  }();
  return list;
}

// The text and the size of 50 are repeated in wm_magick_cell, and the text again in the read-back
// check of the engine benchmark. Change them together, or the two sides draw different stamps.
std::string wm_settings() {
  return R"({"wmType":0,"wmLayout":1,"wmGridIndex":4,"wmOpacity":)" + std::to_string(kWmOpacity) +
         R"(,"wmText":"样片 仅供选片","wmTextColor":4294967295,"wmImagePath":null,"fontSizeLogical":50,)"
         R"("imageScalePercent":100,"angleDeg":0.0,"customNormX":0.5,"customNormY":0.5,"jpgQuality":100})";
}

// The stamp operation 27 tiles (the text turned by 45 degrees) in a
// transparent cell of the lattice's two steps, as a PNG for ImageMagick.
std::string wm_magick_cell() {
  // Built once and remembered, failures included: a missing font, a failed rendering or a failed
  // write leaves an empty path, which the ImageMagick benchmark turns into a skip.
  static const std::string path = [] {
    const std::string p = wm_bench_dir() + "/cell.png";
    const auto& font = zv::pick_watermark::shared_cjk_font();
    if (!font) return std::string();
    const uint32_t S = std::min(zv::bench::fixture_width(), zv::bench::fixture_height());
    auto text = zv::pick_watermark::render_text_rgba(**font, "样片 仅供选片", zv::pick_watermark::wm_tool_text_px(S, 50),
                                                     255, 255, 255);
    if (!text) return std::string();
    const float step = float(std::max(text->width, text->height)) +
                       0.52f * zv::pick_watermark::wm_tool_tiled_unit(S, S);
    const auto turned = zv::pick_watermark::rotate_rgba(*text, zv::pick_watermark::kDiagonalAngle);
    // The cell is never smaller than the turned stamp, so the centring below cannot underflow and
    // the row copy stays inside the buffer. With a step of 1000 the lattice asks for 1950 × 920; a
    // stamp 950 high raises the height to 950.
    const uint32_t cw = std::max(turned.width, uint32_t(std::ceil(1.95f * step)));
    const uint32_t ch = std::max(turned.height, uint32_t(std::ceil(0.92f * step)));
    std::vector<uint8_t> cell(size_t(cw) * ch * 4, 0);
    const uint32_t ox = (cw - turned.width) / 2, oy = (ch - turned.height) / 2;
    // Copied row by row because the two buffers have different row lengths: turned.width pixels in
    // the stamp, cw in the cell. Pixels outside the stamp keep their zero alpha.
    for (uint32_t y = 0; y < turned.height; ++y)
      std::copy_n(&turned.data[size_t(y) * turned.width * 4], size_t(turned.width) * 4,
                  &cell[((size_t(y) + oy) * cw + ox) * 4]);
    auto png = zv::image_utils::encode_png_rgba8(cell, cw, ch);
    if (!png || !zv::image_ops::write_output_file(p, *png)) return std::string();
    return p;
  }();
  return path;
}

std::string wm_convert_program() {
  for (const char* p : {"/usr/bin/convert", "/usr/local/bin/convert"})
    if (fs::exists(p)) return p;
  return {};
}

// Empties the folder first, so that files left by an earlier run cannot pass the later checks for
// existing outputs.
void wm_fresh(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

void BM_EngineTiledTextWatermark(benchmark::State& state) {
  const auto& inputs = wm_inputs();
  const std::string out = wm_bench_dir() + "/engine_out";
  const std::string json = wm_settings();
  // Parsed here only as a check before timing: if the text did not survive the round trip, the
  // loop would measure something other than the intended watermark.
  const auto parsed = zv::pick_watermark::parse_wm_tool_export_json(json);
  if (!parsed || parsed->wm_text != std::optional<std::string>("样片 仅供选片"))
    return state.SkipWithError("the settings text did not read back");
  for (auto _ : state) {
    // Deleting the previous outputs can take a while and is no part of the watermark work, so the
    // clock stands still for it.
    state.PauseTiming();
    wm_fresh(out);
    state.ResumeTiming();
    for (const auto& in : inputs) {
      const auto s = zv::pick_watermark::export_watermark_tool_image(in, out + "/" + fs::path(in).filename().string(), json);
      if (!s) return state.SkipWithError(s.message().c_str());
    }
  }
  // Looks for every output after the loop, where the file checks do not add to the measured time.
  for (const auto& in : inputs)
    if (!fs::exists(out + "/" + fs::path(in).filename().string())) return state.SkipWithError("an output is missing");
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_EngineTiledTextWatermark)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MagickTiledDissolve(benchmark::State& state) {
  const auto& inputs = wm_inputs();
  const std::string out = wm_bench_dir() + "/magick_out";
  const std::string cell = wm_magick_cell();
  if (cell.empty()) return state.SkipWithError("skipped: no Chinese font for the stamp");
  if (wm_convert_program().empty()) return state.SkipWithError("skipped: ImageMagick convert is not installed");
  // The tiled canvas has to cover the whole photo, and the input photos are generated at exactly
  // these fixture dimensions.
  const std::string size = std::to_string(zv::bench::fixture_width()) + "x" + std::to_string(zv::bench::fixture_height());
  for (auto _ : state) {
    state.PauseTiming();
    wm_fresh(out);
    state.ResumeTiming();
    for (const auto& in : inputs) {
      const std::string o = out + "/" + fs::path(in).filename().string();
      // The parentheses make the tiled canvas a second image, which is then dissolved over the
      // photo at 40 percent. Quality 100 matches jpgQuality in the engine's settings. One process
      // is started per photo, so its start-up is part of the time.
      auto run = zv::bench::run_program({wm_convert_program(), in, "(", "-size", size, "tile:" + cell, ")", "-compose",
                                         "dissolve", "-define", "compose:args=" + std::to_string(kWmOpacity),
                                         "-composite", "-quality", "100", "-sampling-factor", "1x1", o},
                                        wm_bench_dir() + "/magick.txt");
      if (run.exitCode != 0) return state.SkipWithError(("skipped: convert: " + run.output).c_str());
    }
  }
  state.counters["photos"] = double(inputs.size());
}
BENCHMARK(BM_MagickTiledDissolve)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Decoded in the application and cut into 99 even strips, as the dialog
// does after its folder picker.
void BM_Split50MpInto99Strips(benchmark::State& state) {
  // 8660 × 5774 is 50.0 megapixels. The smoke size of 990 × 660 still has more than 99 pixels on
  // both sides, enough for 99 strips in either direction.
  const uint32_t w = zv::bench::smoke_or(8660u, 990u), h = zv::bench::smoke_or(5774u, 660u);
  const std::string photo = wm_bench_dir() + "/split_" + std::to_string(w) + ".jpg";
  if (!fs::exists(photo))
    (void)zv::image_ops::write_output_file(
        photo, *zv::image_utils::encode_jpeg(zv::bench::camera_like_pixels(w, h), zv::bench::kFixtureJpegQuality, 2));
  const std::string out = wm_bench_dir() + "/strips";
  wm_fresh(out);
  zv::bench::StepMemory memory;
  int tiles = 0;
  for (auto _ : state) {
    // Reading the file belongs to the measured work, as do decoding, computing the strips and
    // writing them.
    QFile file(QString::fromStdString(photo));
    if (!file.open(QIODevice::ReadOnly)) return state.SkipWithError("cannot read the photo");
    const QByteArray bytes = file.readAll();
    const auto raster = zv::decodeRasterForSplit(bytes, QString::fromStdString(photo));
    if (!raster) return state.SkipWithError("the photo did not decode");
    // Only the strip count is set. The lines and the rectangles must come from the same settings
    // and the same image size, or the cuts would not fit the picture.
    zv::SplitSettings settings;
    settings.stripCount = 99;
    const auto lines = zv::splitComputeLines(settings, raster->image.width(), raster->image.height());
    const QList<QRect> rects = zv::splitTileRects(lines, settings.mode, raster->image.width(), raster->image.height());
    QStringList names;
    // One name per rectangle, in the same order and numbered from 1, so the last of 99 strips
    // carries the number 99.
    for (int i = 0; i < rects.size(); ++i) names << zv::splitTileFileName(QStringLiteral("split.jpg"), i + 1);
    // Writing reports failure by exception. Catching it here turns a failed write into a skipped
    // benchmark instead of ending the whole program.
    try {
      zv::writeSplitTiles(*raster, rects, QString::fromStdString(out), names);
    } catch (const std::exception& e) {
      return state.SkipWithError(e.what());
    }
    tiles = int(rects.size());
  }
  memory.report(state);
  // Checks both the number of rectangles and the file of the last strip, because the count alone
  // would not show that anything reached the disk.
  if (tiles != 99 || !fs::exists(out + "/split_split_099.jpg")) return state.SkipWithError("not 99 strips");
  state.counters["strips"] = tiles;
  state.counters["megapixels"] = double(w) * h / 1e6;
}
BENCHMARK(BM_Split50MpInto99Strips)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Has to come before the benchmarks run, since they are what starts the convert processes.
  zv::bench::use_roomy_magick_policy(wm_bench_dir() + "/magick_policy");
  benchmark::Initialize(&argc, argv);
  zv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  zv::bench::print_goal("tiled text watermark time / convert tile: -compose dissolve",
                         reporter.realRatio("BM_EngineTiledTextWatermark", "BM_MagickTiledDissolve"), 1.5);
  // The counter names must match those set by the benchmark: at() throws for a name that is not
  // there.
  if (const auto* split = reporter.find("BM_Split50MpInto99Strips")) {
    std::printf("split of %.1f MP into 99 strips: %.2f s, peak RSS %.0f MiB\n", split->counters.at("megapixels"),
                split->realSeconds, split->counters.at("peak_MiB"));
  }
  benchmark::Shutdown();
  return 0;
}
