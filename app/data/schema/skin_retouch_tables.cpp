/*
 * Defines three tables and one index: projects, their images and a very wide preset table. The
 * first two have fixed SQL bodies, while the preset body is assembled from lists of column names,
 * because most of its columns differ only in name and default. The order of the append calls is
 * the column order of the table. Presets refer to no project, and their table can be created
 * separately from the other two.
 */
#include <QStringList>

#include "data/schema/schema_helpers.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {

// current_selected_image_id is a plain number without REFERENCES, so deleting the image does not
// reset it. image_count has a default but no NOT NULL, so an explicit NULL is accepted there.
constexpr char kPrProjects[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  image_count INTEGER DEFAULT 0,
  current_selected_index INTEGER NOT NULL DEFAULT 0,
  current_selected_image_id INTEGER NOT NULL DEFAULT 0,
  current_panel INTEGER NOT NULL DEFAULT 0,
  realtime_color_adjust INTEGER NOT NULL DEFAULT 0)";

// Deleting a project deletes its images, provided foreign keys are enabled on the connection.
// file_size and shoot_time_ms may be NULL.
constexpr char kPrImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES pr_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  file_size INTEGER,
  created_at INTEGER NOT NULL,
  shoot_time_ms INTEGER)";

// The 182 columns of pr_presets, in table order. Every parameter column is
// REAL DEFAULT 0 unless listed otherwise.
QString prPresetsBody() {
  QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("name TEXT NOT NULL")};
  // Appends one column per name, all with the same default. The default is SQL text: "0.6" for
  // skin_preset_degree gives "skin_preset_degree REAL DEFAULT 0.6".
  const auto real = [&](std::initializer_list<const char*> names, const char* defaultValue = "0") {
    for (const char* name : names) columns.append(QStringLiteral("%1 REAL DEFAULT %2").arg(name, defaultValue));
  };
  // Appends three columns for one stem: "jawline" gives jawline_left and jawline_right, both 0,
  // and jawline_linked, an INTEGER that starts at 1.
  const auto leftRightLinked = [&](const char* stem) {
    columns.append(QStringLiteral("%1_left REAL DEFAULT 0").arg(stem));
    columns.append(QStringLiteral("%1_right REAL DEFAULT 0").arg(stem));
    columns.append(QStringLiteral("%1_linked INTEGER DEFAULT 1").arg(stem));
  };

  real({"flaw_removal_degree", "flaw_removal_body_degree", "retouch_degree", "retouch_body_degree",
        "neutral_gray_skin_degree", "skin_whitening_degree", "skin_brightness_degree", "skin_clarity_degree",
        "skin_tone_unify_body_degree", "skin_temperature", "skin_tint"});
  // An INTEGER column, so it cannot go through real(). It is appended between two real() calls to
  // hold its place in the table order.
  columns.append(QStringLiteral("skin_preset_index INTEGER DEFAULT 0"));
  real({"skin_preset_degree"}, "0.6");
  real({"face_slimming_degree"});
  leftRightLinked("cheekbone");
  leftRightLinked("jawline");
  real({"face_width_adjust", "face_short_adjust", "small_face_adjust", "philtrum_adjust", "middle_face_adjust",
        "lower_face_adjust", "chin_length_adjust"});
  leftRightLinked("pointed_chin");
  real({"chin_tuck_adjust"});
  // Nine stems with three columns each add 27 columns.
  for (const char* stem : {"brow_thickness", "brow_distance", "brow_tilt", "brow_shape", "brow_position",
                           "eye_size", "eye_distance", "eye_tilt", "eye_position"}) {
    leftRightLinked(stem);
  }
  real({"nose_size_adjust", "nose_height_adjust", "nose_lr_adjust", "nose_bridge_adjust", "nose_ala_adjust",
        "nose_tip_adjust", "mouth_size_adjust", "mouth_width_adjust", "mouth_ud_adjust", "mouth_lr_adjust",
        "mouth_tilt_adjust", "teeth_whitening_degree", "eye_brightening_degree", "ai_body_reshaping",
        "head_shrink_adjust", "neck_length_adjust", "neck_slimming", "arm_slimming", "waist_slimming",
        "waist_length_adjust", "upper_body_length_adjust", "leg_lengthening", "long_legs", "leg_slimming",
        "hair_crown_adjust"});
  leftRightLinked("hair_volume");
  real({"hairline_adjust", "global_temperature", "global_tint", "exposure", "contrast", "color_brightness",
        "highlights", "shadows", "whites", "blacks", "clarity", "dehaze", "vibrance", "color_saturation",
        "curve_highlights", "curve_lights", "curve_darks", "curve_shadows"});
  real({"curve_shadow_split"}, "0.25");
  real({"curve_midtone_split"}, "0.5");
  real({"curve_highlight_split"}, "0.75");
  // Text columns among the numeric ones. The single quotes belong to the SQL literal, so a new row
  // holds 0,0,1,1.
  for (const char* curve : {"curve_rgb_points", "curve_luma_points", "curve_red_points", "curve_green_points",
                            "curve_blue_points"}) {
    columns.append(QStringLiteral("%1 TEXT DEFAULT '0,0,1,1'").arg(curve));
  }
  // Twelve stems times three parts add 36 columns, in the order hsl_red_hue, hsl_red_sat,
  // hsl_red_lum, hsl_orange_hue and so on.
  for (const char* band : {"hsl_red", "hsl_orange", "hsl_yellow", "hsl_green", "hsl_aqua", "hsl_blue", "hsl_purple",
                           "hsl_magenta", "cg_shadow", "cg_midtone", "cg_highlight", "cg_global"}) {
    for (const char* part : {"hue", "sat", "lum"}) columns.append(QStringLiteral("%1_%2 REAL DEFAULT 0").arg(band, part));
  }
  real({"cg_blending"}, "0.5");
  real({"cg_balance", "ce_hue_center"});
  real({"ce_hue_range"}, "30");
  real({"ce_smoothness"}, "0.5");
  real({"ce_hue_shift", "ce_sat_shift", "ce_lum_shift", "sharpen_amount"});
  real({"sharpen_radius"}, "0.1");
  real({"sharpen_detail"}, "0.25");
  real({"noise_reduction"});
  real({"nr_detail"}, "0.5");
  real({"nr_contrast", "color_noise_reduction"});
  real({"cnr_detail", "cnr_smoothness"}, "0.5");
  real({"grain_amount", "lens_distortion"});
  columns.append(QStringLiteral("lens_constrain_crop INTEGER DEFAULT 1"));
  real({"lens_vignette"});
  real({"lens_vignette_midpoint"}, "0.5");
  real({"lens_defringe_purple", "lens_defringe_green", "calib_shadow_tint", "calib_red_hue", "calib_red_sat",
        "calib_green_hue", "calib_green_sat", "calib_blue_hue", "calib_blue_sat"});
  // Has no default, so an insert must supply it along with name; the parameter columns can be left
  // out.
  columns.append(QStringLiteral("created_at INTEGER NOT NULL"));
  // Joining puts a comma between columns and none after the last one, where SQLite would report a
  // syntax error.
  return QStringLiteral("  ") + columns.join(QStringLiteral(",\n  "));
}

}  // namespace

void createSkinRetouchTables(SqliteConnection& db) {
  // With IfNotExists::No an existing pr_projects or pr_images raises an error here, so this
  // function fits only a file that has neither.
  createTable(db, "pr_projects", kPrProjects, IfNotExists::No);
  createTable(db, "pr_images", kPrImages, IfNotExists::No);
  createIndex(db, "idx_pr_images_project_id", "pr_images", "project_id", IfNotExists::No);
  createPrPresetsTable(db);
}

// Does nothing when pr_presets exists, so it can run alone on a file that lacks only this table.
// It does not add new columns to an existing one.
void createPrPresetsTable(SqliteConnection& db) {
  createTable(db, "pr_presets", prPresetsBody(), IfNotExists::Yes);
}

}  // namespace zv
