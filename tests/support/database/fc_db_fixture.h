// A temporary database with the face-clustering tables and small helpers
// that write rows directly, for the repository and controller tests.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "../future_wait.h"
#include "data/database.h"
#include "data/face_cluster/fc_sql.h"

namespace zv::fc::testing {

// The cluster and project counts and each cluster's cover face of
// [project], as a saved clustering leaves them.
inline void settleClusteringCounts(SqliteConnection& c, qint64 project) {
  // DISTINCT makes a photo with several faces of one cluster count once: faces 4 and 7 in image 1
  // and face 9 in image 2 give an image_count of 2 and cover face 4, the lowest id. A cluster
  // without faces gets 0 and a NULL cover.
  c.execute(QStringLiteral("UPDATE fc_clusters SET image_count = (SELECT COUNT(DISTINCT image_id) FROM fc_faces WHERE "
                           "cluster_id = fc_clusters.id), representative_face_id = (SELECT MIN(id) FROM fc_faces WHERE "
                           "cluster_id = fc_clusters.id) WHERE project_id = ?"),
            {project});
  // The numbered ?1 lets one bound value serve all four places. Isolated clusters count in
  // cluster_count but not in person_count, so two named clusters and one isolated one give 3 and
  // 2.
  c.execute(QStringLiteral("UPDATE fc_projects SET image_count = (SELECT COUNT(*) FROM fc_images WHERE project_id = ?1), "
                           "person_count = (SELECT COUNT(*) FROM fc_clusters WHERE project_id = ?1 AND is_isolated = 0), "
                           "cluster_count = (SELECT COUNT(*) FROM fc_clusters WHERE project_id = ?1) WHERE id = ?1"),
            {project});
}

// GoogleTest builds a new fixture object for each test, so rows and ids never carry over from one
// test to the next. The row helpers all go through sql(), which hands back the finished result, so
// a row just added can be used on the next line.
class FcDbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(AppDatabase::Options{dir_.filePath(QStringLiteral("fc.db")), {}});
  }
  // Closes the database while its folder still exists; dir_ removes the folder only when the
  // fixture is destroyed.
  void TearDown() override { db_.reset(); }

  AppDatabase& db() { return *db_; }
  QString tempPath(const QString& name) const { return dir_.filePath(name); }

  template <typename F>
  auto sql(F fn) {
    // Reads take the write path too, so they run on the same route as the inserts before them. The
    // helpers' lambdas capture their arguments by reference, so this must not return before fn has
    // run.
    return zv::testing_support::awaitResult(db_->runWrite(std::move(fn)));
  }
  QVariant value(const QString& query, const QVariantList& args = {}) {
    return sql([&](SqliteConnection& c) { return c.queryValue(query, args); });
  }
  void exec(const QString& statement, const QVariantList& args = {}) {
    sql([&](SqliteConnection& c) { return c.execute(statement, args); });
  }

  qint64 addProject(const QString& name = QStringLiteral("p"), const QString& path = QStringLiteral("/nowhere")) {
    return sql([&](SqliteConnection& c) {
      return c.insert("fc_projects", {{"name", name}, {"path", path}, {"created_at", 1}, {"updated_at", 1}});
    });
  }
  qint64 addImage(qint64 project, const QString& path, bool deleted = false, std::optional<int> w = {},
                  std::optional<int> h = {}) {
    return sql([&](SqliteConnection& c) {
      // A size that was not given is stored as an empty QVariant, which keeps it distinct from a
      // size of 0.
      return c.insert("fc_images", {{"project_id", project},
                                    {"path", path},
                                    {"created_at", nowMs()},
                                    {"is_deleted", deleted ? 1 : 0},
                                    {"width", w ? QVariant(*w) : QVariant()},
                                    {"height", h ? QVariant(*h) : QVariant()}});
    });
  }
  // imageCount is stored as given, whatever faces exist, until settleClusteringCounts overwrites
  // it.
  qint64 addCluster(qint64 project, const QString& name, bool isolated = false, int imageCount = 0) {
    return sql([&](SqliteConnection& c) {
      return c.insert("fc_clusters", {{"project_id", project},
                                      {"name", name},
                                      {"is_isolated", isolated ? 1 : 0},
                                      {"image_count", imageCount},
                                      {"created_at", 1},
                                      {"updated_at", 1}});
    });
  }
  // Without a cluster the face matches no cluster_id, so settleClusteringCounts leaves it out of
  // every count and cover.
  qint64 addFace(qint64 image, std::optional<qint64> cluster, std::optional<double> confidence = 0.9,
                 const QByteArray& feature = QByteArray(8, '\0')) {
    return sql([&](SqliteConnection& c) {
      return c.insert("fc_faces", {{"image_id", image},
                                   {"cluster_id", cluster ? QVariant(*cluster) : QVariant()},
                                   {"x", 1.0},
                                   {"y", 2.0},
                                   {"width", 30.0},
                                   {"height", 40.0},
                                   {"confidence", confidence ? QVariant(*confidence) : QVariant()},
                                   {"feature", feature}});
    });
  }

 private:
  QTemporaryDir dir_;
  // Declared after dir_ so that it is destroyed first.
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace zv::fc::testing
