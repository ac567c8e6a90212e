// Saving one group-photo clustering result: 30 photos with 40 faces each
// (box, score, five points, a 512-value embedding) and 40 persons of 30
// faces, in one transaction. OgpClusterRepository::saveClusterResult through
// one AppDatabase::runWrite job, against bare SQLite prepared statements
// writing the same rows and updates on a file of the same schema and
// pragmas. "ratio" is bare time over repository time (goal: at least 0.8).
// Processor time is given beside wall time, which the disk and other work on
// a shared machine disturb. Prints figures, asserts nothing.
#include <benchmark/benchmark.h>
#include "../support/reported_run.hpp"
#include "../support/smoke.hpp"
#include "bare_sqlite.hpp"
#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"

namespace {

using namespace zv::bench;

constexpr int kPhotos = 30;
// Faces are numbered through all photos, photo by photo, so face k of photo i has index i * 40 + k
// and there are 1200 in all. input() and saveBare both rely on that order.
constexpr int kFacesPerPhoto = 40;
constexpr int kEmbedding = 512;
const int kRuns = zv::bench::smoke_or(10, 1);  // saves per measured round, each into a fresh file

// faceIndices and representativeFaceIndex in clusters are positions in the flat list of all faces
// in results, not database ids. Within one result, faces and embeddings run parallel.
struct Input {
  std::vector<zv::bridge::ImageFaceResult> results;
  std::vector<zv::bridge::FaceCluster> clusters;
};

QString photoPath(int i) { return QStringLiteral("/p/IMG_%1.jpg").arg(i); }

// Person k holds face k of every photo.
const Input& input() {
  static const Input in = [] {
    Input out;
    quint32 seed = 4242;
    // The seed wraps at 32 bits, so every run gets the same numbers. The top 24 bits fit a float
    // exactly, which keeps the value in [0, 1).
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < kPhotos; ++i) {
      zv::bridge::ImageFaceResult r;
      r.path = photoPath(i).toStdString();
      for (int k = 0; k < kFacesPerPhoto; ++k) {
        zv::bridge::FaceDetection d;
        d.box = {next() * 4000, next() * 3000, 80, 90};
        d.score = next();
        d.landmarks = zv::bridge::FaceLandmark{{next(), next()}, {next(), next()}, {next(), next()},
                                               {next(), next()}, {next(), next()}, std::nullopt};
        r.faces.push_back(d);
        std::vector<float> e(kEmbedding);
        for (float& v : e) v = next() * 2 - 1;
        r.embeddings.push_back(std::move(e));
      }
      out.results.push_back(std::move(r));
    }
    for (int k = 0; k < kFacesPerPhoto; ++k) {
      zv::bridge::FaceCluster c;
      c.clusterId = quint64(k);
      // Person 3, for example, gets faces 3, 43, 83 and so on up to 1163, one from each of the 30
      // photos.
      for (int i = 0; i < kPhotos; ++i) c.faceIndices.push_back(quint64(i * kFacesPerPhoto + k));
      c.representativeFaceIndex = c.faceIndices.front();
      c.faceCount = quint64(kFacesPerPhoto - k);
      // Persons 9, 19, 29 and 39 are isolated, which leaves the 36 that saveBare writes as
      // person_count.
      c.isIsolated = k % 10 == 9;
      out.clusters.push_back(std::move(c));
    }
    return out;
  }();
  return in;
}

QString makeDatabase(const QTemporaryDir& dir, const QString& name) {
  // makeProjectDatabase numbers photos from 1, input() from 0. Without the shift the stored paths
  // would not match those that saveBare looks up.
  return makeProjectDatabase(dir, name, QStringLiteral("ogp"), kPhotos, [](int n) { return photoPath(n - 1); });
}

// One prepared statement, run with the bindings `bind` sets.
struct Stmt {
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* d, const char* sql) : db(d) { check(db, sqlite3_prepare_v2(db, sql, -1, &s, nullptr)); }
  ~Stmt() { sqlite3_finalize(s); }
  // Binds, steps once and resets, so one prepared statement serves many rows. With wantsValue it
  // returns the first column of the first row, or 0 when there is no row; any other outcome than
  // SQLITE_DONE ends the program.
  template <typename F>
  qint64 run(F bind, bool wantsValue = false) {
    bind(s);
    const int rc = sqlite3_step(s);
    qint64 value = 0;
    if (wantsValue && rc == SQLITE_ROW) value = sqlite3_column_int64(s, 0);
    else check(db, rc, SQLITE_DONE);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // run() depends on this.
    sqlite3_reset(s);
    return value;
  }
};

void saveBare(sqlite3* db) {
  const Input& in = input();
  check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
  Stmt image(db, "SELECT id FROM ogp_images WHERE path = ? AND project_id = ? AND is_deleted = 0 LIMIT 1");
  Stmt face(db,
            "INSERT INTO ogp_faces (image_id, x, y, width, height, confidence, feature, has_closed_eye, left_eye_x, "
            "left_eye_y, right_eye_x, right_eye_y, nose_x, nose_y, left_mouth_x, left_mouth_y, right_mouth_x, "
            "right_mouth_y, landmarks_106_json) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)");
  // Row ids in the flat face order, so that a cluster's face index leads straight to its row.
  std::vector<qint64> faceIds;
  for (const auto& r : in.results) {
    const qint64 imageId = image.run(
        [&](sqlite3_stmt* s) {
          sqlite3_bind_text(s, 1, r.path.c_str(), int(r.path.size()), SQLITE_STATIC);
          sqlite3_bind_int64(s, 2, 1);
        },
        true);
    for (size_t k = 0; k < r.faces.size(); ++k) {
      const auto& f = r.faces[k];
      // input() gives every face its landmarks, so they are read without a test.
      const auto& l = *f.landmarks;
      // Declared outside the lambda because SQLITE_STATIC makes SQLite keep the pointer without
      // copying. The bytes must outlive the step, which run() takes after the lambda has returned.
      const QByteArray blob = zv::fc::embeddingToBlob(r.embeddings[k]);
      face.run([&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, imageId);
        const double box[] = {f.box.x, f.box.y, f.box.width, f.box.height, f.score};
        // Parameters 2 to 5 are the box and 6 the score; the embedding is 7 and the landmarks 8 to
        // 17. has_closed_eye and landmarks_106_json are literals in the SQL and take no number.
        for (int i = 0; i < 5; ++i) sqlite3_bind_double(s, 2 + i, box[i]);
        sqlite3_bind_blob(s, 7, blob.constData(), int(blob.size()), SQLITE_STATIC);
        const float pts[] = {l.leftEye.first,  l.leftEye.second,  l.rightEye.first,  l.rightEye.second,
                             l.nose.first,     l.nose.second,     l.leftMouth.first, l.leftMouth.second,
                             l.rightMouth.first, l.rightMouth.second};
        for (int i = 0; i < 10; ++i) sqlite3_bind_double(s, 8 + i, pts[i]);
      });
      faceIds.push_back(sqlite3_last_insert_rowid(db));
    }
  }
  Stmt cluster(db, "INSERT INTO ogp_clusters (project_id, image_count, is_isolated, created_at, updated_at) VALUES "
                   "(1, 0, ?, 0, 0)");
  Stmt member(db, "UPDATE ogp_faces SET cluster_id = ? WHERE id = ?");
  Stmt representative(db, "UPDATE ogp_clusters SET representative_face_id = ? WHERE id = ?");
  Stmt count(db, "SELECT COUNT(DISTINCT ogp_images.id) AS count FROM ogp_faces INNER JOIN ogp_images ON "
                 "ogp_faces.image_id = ogp_images.id WHERE ogp_faces.cluster_id = ? AND ogp_images.is_deleted = 0");
  Stmt images(db, "UPDATE ogp_clusters SET image_count = ? WHERE id = ?");
  Stmt name(db, "UPDATE ogp_clusters SET name = ? WHERE id = ?");
  std::vector<qint64> rows;
  for (const auto& c : in.clusters) {
    cluster.run([&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, c.isIsolated ? 1 : 0); });
    rows.push_back(sqlite3_last_insert_rowid(db));
  }
  // rows[i] is the id of cluster i, since the clusters were inserted in input order.
  for (size_t i = 0; i < in.clusters.size(); ++i) {
    for (quint64 m : in.clusters[i].faceIndices) {
      member.run([&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, rows[i]);
        sqlite3_bind_int64(s, 2, faceIds[m]);
      });
    }
    representative.run([&](sqlite3_stmt* s) {
      sqlite3_bind_int64(s, 1, faceIds[in.clusters[i].representativeFaceIndex]);
      sqlite3_bind_int64(s, 2, rows[i]);
    });
    // Counts through cluster_id, so it has to follow the member updates above; before them it
    // would find no photo. Here it gives 30, as each person has one face in every photo.
    const qint64 n = count.run([&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, rows[i]); }, true);
    images.run([&](sqlite3_stmt* s) {
      sqlite3_bind_int64(s, 1, n);
      sqlite3_bind_int64(s, 2, rows[i]);
    });
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string text = "人物" + std::to_string(i + 1);
    name.run([&](sqlite3_stmt* s) {
      sqlite3_bind_text(s, 1, text.c_str(), int(text.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 2, rows[i]);
    });
  }
  // The literals 36 and 40 follow from input(): 40 clusters, four of them isolated. They must
  // change together with kFacesPerPhoto or the rule for isIsolated.
  check(db, sqlite3_exec(db, "UPDATE ogp_projects SET person_count = 36, cluster_count = 40, is_clustered = 1, "
                             "updated_at = 0 WHERE id = 1",
                         nullptr, nullptr, nullptr));
  check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

Times runBare(const std::vector<QString>& paths) {
  std::vector<sqlite3*> dbs;
  for (const QString& path : paths) {
    dbs.push_back(openBare(path));
  }
  // Opening and closing the files stays outside the measured time, while preparing the statements
  // and the commit fall inside it.
  const Stopwatch watch;
  for (sqlite3* db : dbs) saveBare(db);
  const Times t = watch.read();
  for (sqlite3* db : dbs) sqlite3_close_v2(db);
  return t;
}

Times runRepository(const std::vector<QString>& paths) {
  std::vector<std::unique_ptr<zv::AppDatabase>> dbs;
  for (const QString& path : paths) {
    dbs.push_back(std::make_unique<zv::AppDatabase>(
        zv::AppDatabase::Options{.databasePath = path, .appVersion = QStringLiteral("bench")}));
    // Waited for here so that this work is not counted in the saves timed below.
    dbs.back()->database().waitForFinished();
  }
  const Stopwatch watch;
  for (auto& db : dbs) {
    db->runWrite([](zv::SqliteConnection& c) {
        zv::ogp::OgpClusterRepository::saveClusterResult(c, input().clusters, input().results, 1);
      }).waitForFinished();
  }
  // The time is read before dbs is destroyed, so tearing down the databases is not counted.
  return watch.read();
}

void BM_OgpClusterSaveOverBare(benchmark::State& state) {
  // Builds the static input now, or the first timed run would pay for generating it.
  input();
  AlternatingRounds rounds;
  for (auto _ : state) {
    QTemporaryDir dir;
    std::vector<QString> barePaths, repoPaths;
    for (int i = 0; i < kRuns; ++i) {
      barePaths.push_back(makeDatabase(dir, QStringLiteral("bare%1.db").arg(i)));
      repoPaths.push_back(makeDatabase(dir, QStringLiteral("repo%1.db").arg(i)));
    }
    // b is the bare time and r the repository's, whichever ran first.
    const auto [b, r] = rounds.run([&] { return runBare(barePaths); }, [&] { return runRepository(repoPaths); });
    std::printf("round %d: bare %.4f s, repository %.4f s, ratio %.2f (processor: ratio %.2f)\n", rounds.rounds,
                b.wall, r.wall, b.wall / r.wall, b.cpu / r.cpu);
    std::fflush(stdout);
    state.SetIterationTime(b.wall + r.wall);
  }
  // A ratio of sums, so longer rounds weigh more: bare 1 s and 3 s against 2 s and 3 s gives 4 / 5
  // = 0.8, where the mean of the two ratios would be 0.75.
  state.counters["ratio"] = rounds.bare.wall / rounds.app.wall;
  state.counters["cpu_ratio"] = rounds.bare.cpu / rounds.app.cpu;
}

}  // namespace

BENCHMARK(BM_OgpClusterSaveOverBare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(zv::bench::rounds(4));

int main(int argc, char** argv) {
  qputenv("QT_LOGGING_RULES", "*.info=false");
  QCoreApplication app(argc, argv);
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    // The benchmark and counter names must match those registered above. At 0.8 the repository
    // takes 1.25 times as long as bare SQLite.
    zv::bench::print_goal("bare SQLite / the repository, one clustering result",
                          reporter.counter("BM_OgpClusterSaveOverBare", "ratio"), 0.8, false);
  });
}
