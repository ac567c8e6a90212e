/*
 * Creates the pp_ tables and their indexes: projects with their settings, images and upsell
 * packages, and beside them the presets and package templates, which belong to no project.
 * createPickPhotoTables builds the whole set and hands three groups to smaller functions that can
 * also run alone. Existing tables are left as they are, so columns added later reach them through
 * ensurePickPhotoSchema and the other migration steps.
 */
#include "data/schema/schema_helpers.h"
#include "data/schema/table_bodies.h"
#include "data/schema/table_creators.h"

namespace zv {

namespace {


// These columns and defaults are repeated at the start of kPpProjectSettings, there with a
// project_id in front.
constexpr char kPpSettings[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pick_mode INTEGER DEFAULT 1,
  status_remark INTEGER DEFAULT 0,
  status_tags INTEGER DEFAULT 1,
  tags TEXT,
  random_order INTEGER DEFAULT 0,
  is_pass_mode INTEGER DEFAULT 0)";

// project_id is not UNIQUE, so the table itself accepts a second row for the same project.
// selected_upsell_package_ids is text, so the database cannot check the ids in it or remove one
// when its package is deleted. The default of wm_text_color is too large for a signed 32-bit
// integer and has to be read as a 64-bit one.
constexpr char kPpProjectSettings[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES pp_projects(id) ON DELETE CASCADE,
  pick_mode INTEGER DEFAULT 1,
  status_remark INTEGER DEFAULT 0,
  status_tags INTEGER DEFAULT 1,
  tags TEXT,
  random_order INTEGER DEFAULT 0,
  is_pass_mode INTEGER DEFAULT 0,
  recommend_pin_first INTEGER NOT NULL DEFAULT 0,
  base_selectable_count INTEGER,
  upsell_enabled INTEGER NOT NULL DEFAULT 0,
  upsell_per_photo_extra INTEGER NOT NULL DEFAULT 0,
  upsell_packages_allow_multi INTEGER NOT NULL DEFAULT 0,
  pick_list_layout INTEGER NOT NULL DEFAULT 0,
  pick_thumb_fit INTEGER NOT NULL DEFAULT 1,
  pick_show_photo_info INTEGER NOT NULL DEFAULT 0,
  wm_enabled INTEGER NOT NULL DEFAULT 0,
  wm_type INTEGER NOT NULL DEFAULT 0,
  wm_layout INTEGER NOT NULL DEFAULT 0,
  wm_grid_index INTEGER NOT NULL DEFAULT 4,
  wm_opacity INTEGER NOT NULL DEFAULT 30,
  wm_text TEXT,
  wm_text_color INTEGER NOT NULL DEFAULT 4294967295,
  wm_image_file TEXT,
  selected_upsell_package_ids TEXT)";

// status, stars and flag default to 0 but still accept an explicit null, whereas recommended
// refuses it. order_num also starts at 0, so images that were never ordered tie.
constexpr char kPpImages[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES pp_projects(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  width INTEGER DEFAULT 0,
  height INTEGER DEFAULT 0,
  status INTEGER DEFAULT 0,
  stars INTEGER DEFAULT 0,
  flag INTEGER DEFAULT 0,
  recommended INTEGER NOT NULL DEFAULT 0,
  tags TEXT,
  remark TEXT,
  order_num INTEGER DEFAULT 0,
  retouched_path TEXT,
  created_at INTEGER NOT NULL)";

// Not the same defaults as the project settings: status_tags starts at 0 here and at 1 there, and
// wm_type, wm_layout and wm_text_color have none, so an insert that omits one of them fails.
// is_default is a plain flag, and the table does not stop two presets from having it set.
constexpr char kPpPickPresets[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  pick_mode INTEGER NOT NULL DEFAULT 1,
  status_remark INTEGER NOT NULL DEFAULT 0,
  status_tags INTEGER NOT NULL DEFAULT 0,
  tags TEXT,
  random_order INTEGER NOT NULL DEFAULT 0,
  is_pass_mode INTEGER NOT NULL DEFAULT 0,
  recommend_pin_first INTEGER NOT NULL DEFAULT 0,
  base_selectable_count INTEGER,
  upsell_enabled INTEGER NOT NULL DEFAULT 0,
  upsell_per_photo_extra INTEGER NOT NULL DEFAULT 0,
  upsell_packages_allow_multi INTEGER NOT NULL DEFAULT 0,
  wm_enabled INTEGER NOT NULL DEFAULT 0,
  wm_type INTEGER NOT NULL,
  wm_layout INTEGER NOT NULL,
  wm_grid_index INTEGER NOT NULL DEFAULT 4,
  wm_opacity INTEGER NOT NULL DEFAULT 30,
  wm_text TEXT,
  wm_text_color INTEGER NOT NULL,
  wm_image_file TEXT)";

// Prices are whole cents, so 1999 means 19.99 and sums stay exact. A null strike_price_cents is
// distinct from a price of 0. The packages go when their preset is deleted.
constexpr char kPpGlobalDefaultUpsellPackage[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pick_preset_id INTEGER NOT NULL REFERENCES pp_pick_presets(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  photo_count INTEGER NOT NULL DEFAULT 0,
  services_json TEXT,
  price_cents INTEGER NOT NULL DEFAULT 0,
  strike_price_cents INTEGER,
  is_recommended INTEGER NOT NULL DEFAULT 0,
  is_required INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0)";

// Has the columns of the preset packages with a project as owner. No reference leads back to a
// preset, so changing or deleting one leaves the packages of a project as they are.
constexpr char kPpProjectUpsellPackage[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES pp_projects(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  photo_count INTEGER NOT NULL DEFAULT 0,
  services_json TEXT,
  price_cents INTEGER NOT NULL DEFAULT 0,
  strike_price_cents INTEGER,
  is_recommended INTEGER NOT NULL DEFAULT 0,
  is_required INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0)";

constexpr char kPpUpsellTemplateCategory[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0)";

// Deleting a category keeps its templates and sets their category_id to null, so readers have to
// expect templates without a category.
constexpr char kPpUpsellTemplate[] = R"(  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category_id INTEGER REFERENCES pp_upsell_template_category(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  photo_count INTEGER NOT NULL DEFAULT 0,
  services_json TEXT,
  price_cents INTEGER NOT NULL DEFAULT 0,
  strike_price_cents INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL)";

}  // namespace

// Each index comes after its table, since SQLite cannot index a table that does not exist yet.
// pp_projects uses the same body as migratePpLinkValidityDefaults, so fresh and rebuilt databases
// get the same columns and defaults.
void createPickPhotoTables(SqliteConnection& db) {
  createTable(db, "pp_settings", kPpSettings, kIfMissing);
  createTable(db, "pp_projects", kPpProjectsBody, kIfMissing);
  createTable(db, "pp_project_settings", kPpProjectSettings, kIfMissing);
  createTable(db, "pp_images", kPpImages, kIfMissing);
  createIndex(db, "idx_pp_images_project_id", "pp_images", "project_id", kIfMissing);
  createIndex(db, "idx_pp_project_settings_project_id", "pp_project_settings", "project_id", kIfMissing);
  createPickPresetTables(db);
  createPpProjectUpsellPackageTable(db);
  createPpUpsellTemplateTables(db);
}

// The packages refer to the presets, and with foreign keys enforced an insert that sets such a
// reference fails while the parent table is missing, so both tables are created together.
void createPickPresetTables(SqliteConnection& db) {
  createTable(db, "pp_pick_presets", kPpPickPresets, kIfMissing);
  createTable(db, "pp_global_default_upsell_package", kPpGlobalDefaultUpsellPackage, kIfMissing);
}

void createPpProjectUpsellPackageTable(SqliteConnection& db) {
  createTable(db, "pp_project_upsell_package", kPpProjectUpsellPackage, kIfMissing);
  // Serves reading the packages of one project, and also the cascade, which would otherwise scan
  // the whole table when a project is deleted.
  createIndex(db, "idx_pp_project_upsell_pkg_project", "pp_project_upsell_package", "project_id", kIfMissing);
}

void createPpUpsellTemplateTables(SqliteConnection& db) {
  createTable(db, "pp_upsell_template_category", kPpUpsellTemplateCategory, kIfMissing);
  createTable(db, "pp_upsell_template", kPpUpsellTemplate, kIfMissing);
  // Finds the templates of a category, both for listing them and for the SET NULL when the
  // category is deleted.
  createIndex(db, "idx_pp_upsell_tpl_category", "pp_upsell_template", "category_id", kIfMissing);
}

}  // namespace zv
