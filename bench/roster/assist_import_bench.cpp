// Reading a returned assist-naming workbook of 300 named rows, each with a
// 147-pixel head picture, as the roster import does (the naming sheet, its
// cells and the pictures of its own drawing), against python3-openpyxl
// loading the same file with its images, timed inside the interpreter, in
// the same run. "ratio" is our time over openpyxl's (goal ≤ 0.5). Prints
// figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "utils/spreadsheet/gpr_assist_naming_reader.h"

namespace {

constexpr int kRows = 300;

// The workbook, written once by openpyxl; empty when that fails.
QString workbook(const QTemporaryDir& dir) {
  QJsonArray rows{QJsonArray{"项目ID", "座次", "头像", "姓名"}};
  QJsonArray pictures;
  for (int i = 0; i < kRows; ++i) {
    QImage img(147, 147, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i % 360, 160, 200));
    QPainter(&img).fillRect(40, 40, 60, 60, QColor(255, 0, 0));
    const QString path = dir.filePath(QStringLiteral("head_%1.png").arg(i));
    img.save(path);
    rows.append(QJsonArray{1, QStringLiteral("1-%1").arg(i + 1), QJsonValue(), QStringLiteral("学生%1").arg(i + 1)});
    pictures.append(QJsonObject{{"cell", QStringLiteral("C%1").arg(i + 2)}, {"path", path}});
  }
  const QString spec = dir.filePath("spec.json");
  QFile f(spec);
  f.open(QIODevice::WriteOnly);
  f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{QJsonObject{{"title", "协助命名"}, {"rows", rows}, {"pictures", pictures}}}}})
              .toJson());
  f.close();
  const QString out = dir.filePath("returned.xlsx");
  const int rc = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral(ZV_SOURCE_DIR) + "/tests/support/roster/make_assist_workbook.py", spec, out});
  return rc == 0 ? out : QString();
}

// Seconds openpyxl takes to load the file and its images, or a negative
// number when it cannot.
double openpyxlSeconds(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {"-c",
                "import sys, time, openpyxl\n"
                "t = time.perf_counter()\n"
                "book = openpyxl.load_workbook(sys.argv[1])\n"
                "sheet = book['协助命名']\n"
                "names = [row[3].value for row in sheet.iter_rows(min_row=2)]\n"
                "pictures = [(p.anchor._from.row, p._data()) for p in sheet._images]\n"
                "print(time.perf_counter() - t, len(names), len(pictures))\n",
                path});
  if (!python.waitForFinished(300000) || python.exitCode() != 0) return -1;
  return QString::fromUtf8(python.readAllStandardOutput()).split(' ').value(0).toDouble();
}

void BM_AssistWorkbookReadOverOpenpyxl(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = workbook(dir);
  if (path.isEmpty()) {
    state.SkipWithError("skipped: python3-openpyxl could not write the workbook (package python3-openpyxl)");
    return;
  }
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  double oursS = 0, theirsS = 0;
  int pictures = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const std::optional<zv::XlsxSheet> sheet = zv::readGprAssistNamingSheet(bytes);
    const double ours = double(t.nsecsElapsed()) / 1e9;
    pictures = sheet ? int(sheet->picturesByRow.size()) : 0;
    const double theirs = openpyxlSeconds(path);
    if (theirs < 0) {
      state.SkipWithError("python3-openpyxl could not read the workbook");
      return;
    }
    oursS += ours;
    theirsS += theirs;
    state.SetIterationTime(ours);
  }
  state.counters["ours_ms"] = 1000 * oursS / double(state.iterations());
  state.counters["openpyxl_ms"] = 1000 * theirsS / double(state.iterations());
  state.counters["ratio"] = oursS / theirsS;
  state.counters["pictures"] = pictures;
}

BENCHMARK(BM_AssistWorkbookReadOverOpenpyxl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(5));

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    zv::bench::print_goal("assist workbook read / openpyxl's", reporter.counter("BM_AssistWorkbookReadOverOpenpyxl", "ratio"), 0.5);
  });
}
