// Writing 100,000 face rows (box, score, five landmarks and a 512-value
// embedding) into fc_faces in one transaction: through the application's
// serialised writer (one AppDatabase::runWrite job that inserts row by row
// with SqliteConnection::insert, as a clustering save does), against bare
// SQLite (one prepared statement, bound and stepped per row) on a file of
// the same schema and pragmas. "ratio" is bare time over writer time: 1.0
// means the writer is as fast as bare SQLite. Wall time is mostly waiting on
// the disk, which other work on a shared machine disturbs, so the processor
// time (user and system, all threads) is given beside it. Prints figures,
// asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "bare_sqlite.hpp"
#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariantMap>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "data/database.h"
#include "data/sqlite/sqlite_connection.h"

namespace {

using namespace zv::bench;

static_assert(std::endian::native == std::endian::little, "embedding blobs are little-endian floats");

const int kRows = zv::bench::smoke_or(100000, 2000);
const int kImages = zv::bench::smoke_or(1000, 20);
constexpr int kEmbedding = 512;

struct Face {
  qint64 imageId = 0;
  double box[4]{};
  double score = 0;
  double landmarks[10]{};
  QByteArray feature;
};

const char* const kColumns[] = {"image_id",   "x",          "y",          "width",       "height",
                                "confidence", "feature",    "left_eye_x", "left_eye_y",  "right_eye_x",
                                "right_eye_y", "nose_x",    "nose_y",     "left_mouth_x", "left_mouth_y",
                                "right_mouth_x", "right_mouth_y"};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Generated once; both sides write the same rows.
const std::vector<Face>& faces() {
  static const std::vector<Face> rows = [] {
    std::vector<Face> out(kRows);
    quint32 seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>(seed >> 8) / double(1 << 24);
    };
    std::vector<float> values(kEmbedding);
    for (int i = 0; i < kRows; ++i) {
      Face& f = out[i];
      f.imageId = 1 + i % kImages;
      for (double& v : f.box) v = next() * 4000;
      f.score = next();
      for (double& v : f.landmarks) v = next() * 4000;
      for (float& v : values) v = static_cast<float>(next() * 2 - 1);
      f.feature = QByteArray(reinterpret_cast<const char*>(values.data()), kEmbedding * int(sizeof(float)));
    }
    return out;
  }();
  return rows;
}

QString makeDatabase(const QTemporaryDir& dir, const char* name) {
  return makeProjectDatabase(dir, QString::fromLatin1(name), QStringLiteral("fc"), kImages,
                             [](int i) { return QStringLiteral("/p/%1.jpg").arg(i); });
}

Times writeBare(const QString& path) {
  sqlite3* db = openBare(path);
  std::string sql = "INSERT INTO fc_faces (";
  for (int i = 0; i < kColumnCount; ++i) sql += std::string(i ? ", " : "") + kColumns[i];
  sql += ") VALUES (?";
  for (int i = 1; i < kColumnCount; ++i) sql += ", ?";
  sql += ")";

  const Stopwatch watch;
  check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr));
  std::vector<qint64> ids;
  ids.reserve(kRows);
  for (const Face& f : faces()) {
    sqlite3_bind_int64(stmt, 1, f.imageId);
    for (int i = 0; i < 4; ++i) sqlite3_bind_double(stmt, 2 + i, f.box[i]);
    sqlite3_bind_double(stmt, 6, f.score);
    sqlite3_bind_blob(stmt, 7, f.feature.constData(), int(f.feature.size()), SQLITE_STATIC);
    for (int i = 0; i < 10; ++i) sqlite3_bind_double(stmt, 8 + i, f.landmarks[i]);
    check(db, sqlite3_step(stmt), SQLITE_DONE);
    ids.push_back(sqlite3_last_insert_rowid(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  const Times times = watch.read();
  benchmark::DoNotOptimize(ids.data());
  sqlite3_close_v2(db);
  return times;
}

Times writeThroughWriter(const QString& path) {
  zv::AppDatabase database({.databasePath = path, .appVersion = QStringLiteral("bench")});
  database.database().waitForFinished();

  const Stopwatch watch;
  auto ids = database.runWrite([](zv::SqliteConnection& db) {
    return db.transaction([&db] {
      std::vector<qint64> ids;
      ids.reserve(kRows);
      for (const Face& f : faces()) {
        ids.push_back(db.insert(QStringLiteral("fc_faces"), {
                                    {QStringLiteral("image_id"), f.imageId},
                                    {QStringLiteral("x"), f.box[0]},
                                    {QStringLiteral("y"), f.box[1]},
                                    {QStringLiteral("width"), f.box[2]},
                                    {QStringLiteral("height"), f.box[3]},
                                    {QStringLiteral("confidence"), f.score},
                                    {QStringLiteral("feature"), f.feature},
                                    {QStringLiteral("left_eye_x"), f.landmarks[0]},
                                    {QStringLiteral("left_eye_y"), f.landmarks[1]},
                                    {QStringLiteral("right_eye_x"), f.landmarks[2]},
                                    {QStringLiteral("right_eye_y"), f.landmarks[3]},
                                    {QStringLiteral("nose_x"), f.landmarks[4]},
                                    {QStringLiteral("nose_y"), f.landmarks[5]},
                                    {QStringLiteral("left_mouth_x"), f.landmarks[6]},
                                    {QStringLiteral("left_mouth_y"), f.landmarks[7]},
                                    {QStringLiteral("right_mouth_x"), f.landmarks[8]},
                                    {QStringLiteral("right_mouth_y"), f.landmarks[9]},
                                }));
      }
      return ids;
    });
  });
  ids.waitForFinished();
  const Times times = watch.read();
  if (ids.result().size() != std::size_t(kRows)) std::abort();
  return times;
}

// Each iteration writes both ways into fresh files, alternating which goes
// first so that load on the shared machine and a warm page cache hit both.
void BM_WriterOverBare(benchmark::State& state) {
  faces();
  AlternatingRounds rounds;
  for (auto _ : state) {
    QTemporaryDir dir;
    const QString barePath = makeDatabase(dir, "bare.db");
    const QString writerPath = makeDatabase(dir, "writer.db");
    const auto [b, w] = rounds.run([&] { return writeBare(barePath); }, [&] { return writeThroughWriter(writerPath); });
    std::printf("round %d: bare %.3f s, writer %.3f s, ratio %.2f "
                "(processor: bare %.3f s, writer %.3f s, ratio %.2f)\n",
                rounds.rounds, b.wall, w.wall, b.wall / w.wall, b.cpu, w.cpu, b.cpu / w.cpu);
    std::fflush(stdout);
    state.SetIterationTime(b.wall + w.wall);
  }
  state.counters["bare_s"] = rounds.bare.wall / rounds.rounds;
  state.counters["writer_s"] = rounds.app.wall / rounds.rounds;
  state.counters["ratio"] = rounds.bare.wall / rounds.app.wall;
  state.counters["cpu_ratio"] = rounds.bare.cpu / rounds.app.cpu;
}

}  // namespace

BENCHMARK(BM_WriterOverBare)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(zv::bench::rounds(4));

int main(int argc, char** argv) {
  qputenv("QT_LOGGING_RULES", "*.info=false");
  QCoreApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // 1.0 is the writer as fast as bare SQLite; it should keep within 0.8 of it.
    zv::bench::print_goal("bare SQLite / the writer, 100,000 face rows", reporter.counter("BM_WriterOverBare", "ratio"),
                          0.8, false);
  });
}
