// The roster's outputs beside outside writers, in the same run:
//  - a name sheet of 6 rows × 25 faces (render and PNG encode) against
//    ImageMagick encoding the same pixels as PNG (goal: ratio ≤ 2);
//  - a 300-face assist-naming workbook with 512-pixel JPEG avatars against
//    python3-openpyxl writing the same workbook with the same pictures
//    (goal: ratio ≤ 0.5).
// Prints figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/offscreen_run.hpp"
#include "../support/smoke.hpp"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "utils/gpr_assist_naming_excel_export.h"
#include "utils/gpr_roster_export_image.h"

namespace {

// Two to four characters long, so the labels differ in width.
const QStringList kNames = {QStringLiteral("王小明"), QStringLiteral("李娜"), QStringLiteral("欧阳晓雪"),
                            QStringLiteral("张伟"), QStringLiteral("陈静怡")};

// Builds the faces row by row from row 1, left to right. The id is r * 100 + i, unique while a row
// has at most 100 faces. Odd rows are shifted by 0.3 of a place so that rows don't line up: with
// 25 a row on 6000 pixels, row 1 starts at centre 6000 * 0.8 / 25.5 ≈ 188 and row 2 at about 118.
std::vector<zv::GprRosterOutputFace> classRoster(int rows, int perRow, double photoW) {
  std::vector<zv::GprRosterOutputFace> faces;
  for (int r = 1; r <= rows; ++r) {
    for (int i = 0; i < perRow; ++i) {
      const double cx = photoW * (i + 0.5 + (r % 2) * 0.3) / (perRow + 0.5);
      faces.push_back({r * 100 + i, cx - 40, 80, r, kNames[(r + i) % kNames.size()]});
    }
  }
  return faces;
}

// Seconds the command took, or -1 when it failed.
double runSeconds(const QString& program, const QStringList& args) {
  // The clock starts before the process does, so the figure includes starting the program as well
  // as its work. A wait of more than ten minutes counts as a failure, as does a non-zero exit
  // code.
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  return t.nsecsElapsed() / 1e9;
}

void BM_NameSheetVsImageMagick(benchmark::State& state) {
  const auto faces = classRoster(6, 25, 6000);
  QTemporaryDir dir;
  QByteArray png;
  double ours = 0, magick = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    png = zv::gprRenderRosterNameSheetPng(4000, 6000, {}, faces, QStringLiteral("高三（2）班毕业合影"));
    ours += t.nsecsElapsed() / 1e9;
    // Decoding our PNG and writing the raw pixels only prepare ImageMagick's input, so they stay
    // out of the benchmark's own time. The ratio doesn't depend on it, as both sides have their
    // own timers.
    state.PauseTiming();
    // RGB888 holds three bytes a pixel in the order red, green, blue, which is what the rgb: input
    // at depth 8 reads.
    const QImage image = QImage::fromData(png).convertToFormat(QImage::Format_RGB888);
    const QString raw = dir.filePath(QStringLiteral("sheet.rgb"));
    QFile f(raw);
    f.open(QIODevice::WriteOnly);
    for (int y = 0; y < image.height(); ++y) f.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 3);
    f.close();
    state.ResumeTiming();
    // A raw file has no header, so size and depth must be given on the command line.
    magick += runSeconds(QStringLiteral("convert"),
                         {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(image.width()).arg(image.height()),
                          QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:") + raw,
                          dir.filePath(QStringLiteral("magick.png"))});
    state.counters["width"] = image.width();
    state.counters["height"] = image.height();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["imagemagick_ms"] = magick / n * 1000;
  state.counters["ratio"] = ours / magick;
  state.counters["png_kib"] = png.size() / 1024.0;
}

// Takes the folder of avatars and the output path as arguments and prints only the elapsed
// seconds, which the caller parses. Its clock starts before openpyxl is imported, so the import
// counts but the interpreter's start does not. Face i goes to sheet row i + 2, below the header. A
// 147-pixel picture at 96 dpi is 110.25 points high, hence the row height.
constexpr const char* kOpenpyxlWriter = R"PY(
import sys, time, glob
start = time.perf_counter()
import openpyxl
from openpyxl.drawing.image import Image
from openpyxl.styles import Alignment, Font, PatternFill, Protection
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '协助命名'
centre = Alignment(horizontal='center', vertical='center')
for c, t in enumerate(['项目ID', '座次', '头像', '姓名'], 1):
    cell = ws.cell(1, c, t); cell.font = Font(bold=True); cell.alignment = centre
    cell.fill = PatternFill('solid', fgColor='E0E0E0')
ws.cell(1, 4).protection = Protection(locked=False)
ws.row_dimensions[1].height = 22.5
files = sorted(glob.glob(sys.argv[1] + '/a*.jpg'))
for i, path in enumerate(files):
    r = i + 2
    for c, v in enumerate(['42', '%d-%d' % (i // 25 + 1, i % 25 + 1), None, '姓名%d' % i], 1):
        cell = ws.cell(r, c, v); cell.alignment = centre; cell.font = Font(name='Microsoft YaHei', size=11)
    ws.cell(r, 4).protection = Protection(locked=False)
    img = Image(path); img.width = img.height = 147
    ws.add_image(img, 'C%d' % r)
    ws.row_dimensions[r].height = 110.25
ws.column_dimensions['A'].hidden = True
ws.column_dimensions['D'].width = 18
ws.protection.sheet = True
wb.save(sys.argv[2])
print(time.perf_counter() - start)
)PY";

// Makes the 300 avatars once, before any timing. The same JPEG bytes go into the payload and into
// files for the script, so both writers embed identical pictures.
void BM_AssistWorkbookVsOpenpyxl(benchmark::State& state) {
  QTemporaryDir dir;
  zv::GprAssistNamingExcelPayload payload;
  payload.projectId = QStringLiteral("42");
  for (int i = 0; i < 300; ++i) {
    QImage avatar(512, 512, QImage::Format_RGB32);
    QPainter p(&avatar);
    p.fillRect(avatar.rect(), QColor::fromHsv(i % 360, 120, 200));
    p.setPen(Qt::black);
    // Hue and ellipse width change with i, so the avatars are not copies of one picture.
    p.drawEllipse(QPoint(256, 256), 150 + i % 50, 200);
    // The painter must let go of the image before it is saved.
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    avatar.save(&buffer, "JPG", 90);
    // Padded to three digits because the script sorts the paths as text: a002 comes before a010,
    // while a2 would come after a10. This keeps its rows in the payload's order.
    QFile f(dir.filePath(QStringLiteral("a%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    f.open(QIODevice::WriteOnly);
    f.write(jpeg);
    // Seats run 25 to a row, as in the script: i = 30 gives 2-6.
    payload.rows.push_back({QStringLiteral("%1-%2").arg(i / 25 + 1).arg(i % 25 + 1), QStringLiteral("姓名%1").arg(i), jpeg});
  }
  double ours = 0, openpyxl = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // Writing and closing the file are timed too, since the script's figure includes saving its
    // workbook to disk.
    const QByteArray bytes = zv::buildGprAssistNamingExcelBytes(payload);
    QFile out(dir.filePath(QStringLiteral("ours.xlsx")));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.close();
    ours += t.nsecsElapsed() / 1e9;
    state.counters["ours_kib"] = bytes.size() / 1024.0;
    // The script reports its own time, so its process runs outside the benchmark's clock.
    state.PauseTiming();
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlWriter), dir.path(), dir.filePath(QStringLiteral("py.xlsx"))});
    py.waitForFinished(600000);
    openpyxl += QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = ours / n * 1000;
  state.counters["openpyxl_ms"] = openpyxl / n * 1000;
  // A ratio of sums over the same rounds, so it needs no division by n.
  state.counters["ratio"] = ours / openpyxl;
}

}  // namespace

BENCHMARK(BM_NameSheetVsImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(3));
BENCHMARK(BM_AssistWorkbookVsOpenpyxl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(zv::bench::rounds(3));

// The benchmark and counter names here must match the functions and the "ratio" key set above.
int main(int argc, char** argv) {
  return zv::bench::run_offscreen_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("name sheet PNG / ImageMagick's", reporter.counter("BM_NameSheetVsImageMagick", "ratio"), 2);
    zv::bench::print_goal("assist workbook / openpyxl's", reporter.counter("BM_AssistWorkbookVsOpenpyxl", "ratio"), 0.5);
  });
}
