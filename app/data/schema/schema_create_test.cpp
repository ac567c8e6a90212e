/*
 * Opens a new database through openDatabaseWithMigrations and checks the resulting schema from the
 * outside, with plain SQL. The fixture gives each test its own temporary directory and connection,
 * so rows with fixed ids such as 1 never collide between tests. One test compares table, column
 * and index counts, one inserts minimal rows and reads back the defaults, and two build small
 * parent and child graphs and delete the parents. The delete tests depend on foreign keys being
 * enforced on the connection, because SQLite ignores cascade clauses otherwise. Refused inserts
 * are expected to surface as SqliteError.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/schema/schema_migrator.h"
#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_error.h"

namespace zv {
namespace {

// Members are destroyed in reverse order of declaration, so db_ goes before dir_ and the
// connection is released before the directory and its file are removed. Keep that order when
// adding members.
class FreshSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so db_ is not used when there was
    // no directory to open it in.
    ASSERT_TRUE(dir_.isValid());
    // The directory is new, so the file does not exist yet and the open takes the creation branch
    // instead of the upgrade ladder.
    db_ = openDatabaseWithMigrations(dir_.filePath("fresh.db"), "1.0.0");  // foreign keys on
  }
  QVariant value(const QString& sql, const QVariantList& args = {}) { return db_->queryValue(sql, args); }
  // The table name is joined into the text because SQL parameters can stand for values only, not
  // for identifiers. Pass constant names.
  int count(const QString& table) { return value("SELECT COUNT(*) FROM " + table).toInt(); }

  QTemporaryDir dir_;
  std::unique_ptr<SqliteConnection> db_;
};

// A schema change that adds a table, column or index has to be repeated here: in the list, in the
// total of 41 tables or in the total of 36 indexes.
TEST_F(FreshSchemaTest, HasEveryTableWithItsColumnCount) {
  const struct {
    const char* table;
    int columns;
  } tables[] = {{"fc_projects", 12}, {"fc_images", 8}, {"fc_clusters", 10}, {"fc_faces", 19},
                {"fc_scene_clusters", 6}, {"fc_image_scenes", 2}, {"fc_target_person_images", 7},
                {"fc_target_persons", 5}, {"fc_target_person_faces", 20}, {"ogp_projects", 12},
                {"ogp_images", 11}, {"ogp_clusters", 8}, {"ogp_faces", 26}, {"ogp_baked_images", 7},
                {"ogp_baked_faces", 28}, {"ogp_face_replacements", 17}, {"ogp_ai_inpaint_edits", 21},
                {"gpr_projects", 9}, {"gpr_group_image", 6}, {"gpr_id_image", 12}, {"gpr_group_face", 15},
                {"gpr_group_face_recycle", 16}, {"pp_settings", 7}, {"pp_projects", 17},
                {"pp_project_settings", 25}, {"pp_images", 15}, {"pp_pick_presets", 22},
                {"pp_global_default_upsell_package", 10}, {"pp_project_upsell_package", 10},
                {"pp_upsell_template_category", 3}, {"pp_upsell_template", 9}, {"pr_projects", 10},
                {"pr_images", 6}, {"pr_presets", 182}, {"tracking_events", 5}, {"sp_projects", 12},
                {"sp_images", 19}, {"ip_projects", 8}, {"ip_images", 5}, {"pm_projects", 7}, {"pm_images", 14}};
  // Tables with AUTOINCREMENT make SQLite create its own sqlite_sequence table, so internal names
  // are filtered out before counting. The total catches an extra table, which the loop below would
  // not notice.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'").toInt(), 41);
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    EXPECT_EQ(value("SELECT COUNT(*) FROM pragma_table_info(?)", {t.table}).toInt(), t.columns);
  }
  // Indexes that SQLite makes for UNIQUE and PRIMARY KEY clauses are named sqlite_autoindex_...,
  // so the prefix limits the count to indexes created explicitly.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'").toInt(), 36);
}

TEST_F(FreshSchemaTest, NewRowsTakeTheirDefaults) {
  // Only name and created_at are given, so the other columns of the row show what the table
  // definition supplies. The loop then picks the expected value from the column name alone.
  db_->execute("INSERT INTO pr_presets (name, created_at) VALUES ('p', 0)");
  const QVariantMap preset = db_->query("SELECT * FROM pr_presets").first();
  for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const QString& c = it.key();
    if (c == "id" || c == "name" || c == "created_at") continue;
    // Both ends of the name are needed: curve_highlights and curve_shadow_split also start with
    // curve_ but hold numbers, and they belong in the last branch.
    if (c.startsWith("curve_") && c.endsWith("_points")) {
      EXPECT_EQ(it.value().toString(), "0,0,1,1");
    } else if (c.endsWith("_linked") || c == "lens_constrain_crop") {
      EXPECT_EQ(it.value().toInt(), 1);
    } else {
      // Lists just the numeric defaults that differ from 0. A column that is not in the map is
      // expected to be 0, so a new parameter with another default must be added here.
      static const QMap<QString, double> special{
          {"skin_preset_degree", 0.6}, {"curve_shadow_split", 0.25}, {"curve_midtone_split", 0.5},
          {"curve_highlight_split", 0.75}, {"cg_blending", 0.5}, {"ce_smoothness", 0.5}, {"nr_detail", 0.5},
          {"cnr_detail", 0.5}, {"cnr_smoothness", 0.5}, {"lens_vignette_midpoint", 0.5}, {"ce_hue_range", 30},
          {"sharpen_radius", 0.1}, {"sharpen_detail", 0.25}};
      EXPECT_DOUBLE_EQ(it.value().toDouble(), special.value(c, 0.0));
    }
  }
  db_->execute("INSERT INTO pp_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
  db_->execute("INSERT INTO pp_project_settings (project_id) VALUES (1)");
  // 4294967295 does not fit a signed 32-bit int, hence the LL literals; reading this column with
  // toInt would not give the stored number.
  EXPECT_EQ(db_->query("SELECT wm_text_color, wm_opacity, wm_grid_index FROM pp_project_settings").first(),
            (QVariantMap{{"wm_text_color", 4294967295LL}, {"wm_opacity", 30LL}, {"wm_grid_index", 4LL}}));
  EXPECT_THROW(db_->execute("INSERT INTO pp_pick_presets (name, wm_layout, wm_text_color) VALUES ('x', 0, 0)"),
               SqliteError);
  db_->execute("INSERT INTO pm_projects (id, name, path, created_at, updated_at) VALUES (1, 'm', '/m', 0, 0)");
  db_->execute("INSERT INTO pm_images (project_id, path, created_at) VALUES (1, 'a', 0)");
  EXPECT_EQ(db_->query("SELECT subject_scale, subject_offset_x, background_index, has_preview, "
                       "id_photo_crop_enabled, id_photo_spec_id FROM pm_images")
                .first(),
            (QVariantMap{{"subject_scale", 1.0}, {"subject_offset_x", 0.0}, {"background_index", 0LL},
                         {"has_preview", 0LL}, {"id_photo_crop_enabled", 0LL}, {"id_photo_spec_id", ""}}));
  db_->execute("INSERT INTO tracking_events (event_id, payload, created_at) VALUES ('e1', '{}', 0)");
  // The payload is the same and created_at differs (1 instead of 0), so the repeated event_id 'e1'
  // is what the insert is refused for.
  EXPECT_THROW(db_->execute("INSERT INTO tracking_events (event_id, payload, created_at) VALUES ('e1', '{}', 1)"),
               SqliteError);
}

// Photo 1 owns face 1 and baked face 1, photo 2 owns faces 2 and 3. The five replacement rows
// point at these in different roles, so a single photo delete exercises each kind of link at once.
TEST_F(FreshSchemaTest, DeletingAPhotoCascadesThroughFacesBakedFacesAndReplacements) {
  db_->execute("INSERT INTO ogp_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
  db_->execute("INSERT INTO ogp_images (id, project_id, path, created_at) VALUES (1, 1, 'a', 0), (2, 1, 'b', 0)");
  db_->execute("INSERT INTO ogp_faces (id, image_id, x, y, width, height, feature) VALUES "
               "(1, 1, 0, 0, 1, 1, x'00'), (2, 2, 0, 0, 1, 1, x'00'), (3, 2, 0, 0, 1, 1, x'00')");
  db_->execute("INSERT INTO ogp_baked_images (id, image_id, path, baked_at) VALUES (1, 1, 'k', 0)");
  // The path differs from the first row, so this shows that a photo can have one baked image at
  // most.
  EXPECT_THROW(db_->execute("INSERT INTO ogp_baked_images (image_id, path, baked_at) VALUES (1, 'k2', 0)"),
               SqliteError);
  db_->execute("INSERT INTO ogp_baked_faces (id, baked_image_id, image_id, x, y, width, height, feature) VALUES "
               "(1, 1, 1, 0, 0, 1, 1, x'00')");
  // 1: target face on photo 1; 2: source face on photo 1; 3: target baked face of photo 1;
  // 4: source baked face of photo 1 (kept, source emptied); 5: unrelated.
  db_->execute("INSERT INTO ogp_face_replacements (id, project_id, target_face_id, source_face_id, "
               "target_baked_face_id, source_baked_face_id, updated_at) VALUES "
               "(1, 1, 1, 2, NULL, NULL, 0), (2, 1, 2, 1, NULL, NULL, 0), (3, 1, NULL, 3, 1, NULL, 0), "
               "(4, 1, 3, 2, NULL, 1, 0), (5, 1, NULL, 3, NULL, NULL, 0)");
  // Repeats target face 1 of row 1. Rows 3 and 5 both have a NULL target and were accepted, as
  // SQLite treats NULLs as distinct in a unique index.
  EXPECT_THROW(db_->execute("INSERT INTO ogp_face_replacements (project_id, target_face_id, source_face_id, "
                            "updated_at) VALUES (1, 1, 2, 0)"),
               SqliteError);
  // Removes face 1 and baked face 1 through their parents. Row 1 then loses its target face, row 2
  // its source face and row 3 its baked target, so these three go. Row 4 loses only its baked
  // source, which is set to NULL, and row 5 refers to nothing on photo 1.
  db_->execute("DELETE FROM ogp_images WHERE id = 1");
  // IFNULL is required: joining text with NULL gives NULL, and group_concat skips NULLs, so rows 4
  // and 5 would vanish from the result. The inner ORDER BY fixes the sequence of the ids.
  EXPECT_EQ(value("SELECT group_concat(id || ':' || IFNULL(source_baked_face_id, '-')) FROM "
                  "(SELECT * FROM ogp_face_replacements ORDER BY id)")
                .toString(),
            "4:-,5:-");
  EXPECT_EQ(count("ogp_baked_faces"), 0);
}

TEST_F(FreshSchemaTest, ParentDeletesCascadeOrEmptyTheLink) {
  db_->execute("INSERT INTO fc_projects (id, name, path, created_at, updated_at) VALUES (1, 'p', '/p', 0, 0)");
  db_->execute("INSERT INTO fc_images (id, project_id, path, created_at) VALUES (1, 1, 'a', 0)");
  db_->execute("INSERT INTO fc_clusters (id, project_id, created_at, updated_at) VALUES (1, 1, 0, 0)");
  db_->execute("INSERT INTO fc_faces (id, image_id, cluster_id, x, y, width, height, feature) VALUES "
               "(1, 1, 1, 0, 0, 1, 1, x'00')");
  // Cluster and face point at each other. The cluster is inserted first without a representative,
  // then the face that names the cluster, and this update closes the circle.
  db_->execute("UPDATE fc_clusters SET representative_face_id = 1");
  db_->execute("INSERT INTO fc_scene_clusters (id, project_id, name, created_at, updated_at) VALUES "
               "(1, 1, 's', 0, 0), (2, 1, 't', 0, 0)");
  // Photo 1 may be in scenes 1 and 2 together, because the key covers the pair; only the repeated
  // pair (1, 2) is refused below.
  db_->execute("INSERT INTO fc_image_scenes VALUES (1, 1), (1, 2)");
  EXPECT_THROW(db_->execute("INSERT INTO fc_image_scenes VALUES (1, 2)"), SqliteError);
  db_->execute("INSERT INTO fc_target_persons (id, project_id, created_at, updated_at) VALUES (1, 1, 0, 0)");
  db_->execute("INSERT INTO fc_target_person_images (id, project_id, path, created_at) VALUES (1, 1, 'r', 0)");
  db_->execute("INSERT INTO fc_target_person_faces (target_person_id, target_person_image_id, feature, x, y, "
               "width, height, created_at) VALUES (1, 1, x'00', 0, 0, 1, 1, 0)");
  // The same person and reference image a second time must be refused.
  EXPECT_THROW(db_->execute("INSERT INTO fc_target_person_faces (target_person_id, target_person_image_id, "
                            "feature, x, y, width, height, created_at) VALUES (1, 1, x'00', 0, 0, 1, 1, 0)"),
               SqliteError);
  // Deleting the face empties the cluster's link to it. It also leaves fc_faces without rows,
  // which is why that table is not in the list checked after the project delete.
  db_->execute("DELETE FROM fc_faces WHERE id = 1");
  EXPECT_FALSE(value("SELECT representative_face_id FROM fc_clusters").isValid());
  db_->execute("DELETE FROM fc_projects WHERE id = 1");
  for (const char* table : {"fc_images", "fc_clusters", "fc_scene_clusters", "fc_image_scenes", "fc_target_persons",
                            "fc_target_person_images", "fc_target_person_faces"}) {
    EXPECT_EQ(count(table), 0) << table;
  }

  db_->execute("INSERT INTO gpr_projects (id, name, path, created_at, updated_at) VALUES (1, 'g', '/g', 0, 0)");
  db_->execute("INSERT INTO gpr_group_image (project_id, stored_path, created_at) VALUES (1, 's', 0)");
  EXPECT_THROW(db_->execute("INSERT INTO gpr_group_image (project_id, stored_path, created_at) VALUES (1, 't', 0)"),
               SqliteError);
  db_->execute("INSERT INTO gpr_id_image (id, project_id, display_name, stored_path, feature, created_at) VALUES "
               "(1, 1, '张三', 'i', x'00', 0)");
  for (const char* table : {"gpr_group_face", "gpr_group_face_recycle"}) {
    // The recycle table needs one more value, so %2 and %3 expand to ", deleted_at" and ", 0" for
    // it and to nothing for gpr_group_face. They must change together to keep columns and values
    // paired.
    db_->execute(QStringLiteral("INSERT INTO %1 (project_id, x, y, width, height, feature, id_image_id, updated_at%2) "
                                "VALUES (1, 0, 0, 1, 1, x'00', 1, 0%3)")
                     .arg(table, QString(table).endsWith("recycle") ? ", deleted_at" : "",
                          QString(table).endsWith("recycle") ? ", 0" : ""));
  }
  db_->execute("DELETE FROM gpr_id_image");
  // Counting rows whose link is NULL proves two things: the face row survived the delete of its ID
  // image, and its link was emptied.
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face WHERE id_image_id IS NULL").toInt(), 1);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face_recycle WHERE id_image_id IS NULL").toInt(), 1);
  db_->execute("DELETE FROM gpr_projects");
  // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
  EXPECT_EQ(count("gpr_group_image") + count("gpr_group_face") + count("gpr_group_face_recycle"), 0);

  db_->execute("INSERT INTO pp_upsell_template_category (id, name) VALUES (1, 'c')");
  db_->execute("INSERT INTO pp_upsell_template (category_id, name, created_at, updated_at) VALUES (1, 't', 0, 0)");
  db_->execute("DELETE FROM pp_upsell_template_category");
  EXPECT_FALSE(value("SELECT category_id FROM pp_upsell_template").isValid());
  // These four areas share the same project and image pattern, so one loop covers them. Only sp
  // needs an additional settings_json value in its project row.
  for (const char* area : {"sp", "ip", "pm", "pr"}) {
    SCOPED_TRACE(area);
    const QString extra = QString(area) == "sp" ? ", settings_json" : "";
    db_->execute(QStringLiteral("INSERT INTO %1_projects (id, name, path, created_at, updated_at%2) "
                                "VALUES (9, 'n', '/n', 0, 0%3)")
                     .arg(area, extra, extra.isEmpty() ? "" : ", '{}'"));
    db_->execute(QStringLiteral("INSERT INTO %1_images (project_id, path, created_at) VALUES (9, 'a', 0)").arg(area));
    db_->execute(QStringLiteral("DELETE FROM %1_projects").arg(area));
    EXPECT_EQ(count(QStringLiteral("%1_images").arg(area)), 0);
  }
}

}  // namespace
}  // namespace zv
