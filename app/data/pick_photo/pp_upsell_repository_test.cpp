#include "data/pick_photo/pp_upsell_package_repository.h"
#include "data/pick_photo/pp_upsell_template_repository.h"

#include <gtest/gtest.h>

#include "database/pp_db_fixture.h"
#include "data/pick_photo/pp_json_lists.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class PpUpsell : public testing_support::PpDbFixture {};

TEST(PpServicesJson, ElementsReadAsTextsAndBrokenListsAsNone) {
  const struct {
    std::optional<QString> text;
    QStringList services;
  } cases[] = {{"[1,\"a\"]", {"1", "a"}}, {"{\"a\":1}", {}}, {"", {}}, {std::nullopt, {}}, {"not json", {}},
               {"[1.5,true,null]", {"1.5", "true", "null"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>").toStdString());
    EXPECT_EQ(ppDecodeServices(c.text), c.services);
  }
  EXPECT_FALSE(ppEncodeServices({}).has_value());
  EXPECT_EQ(ppDecodeServices(ppEncodeServices({"精修 5 张", "\"相框\""})), (QStringList{"精修 5 张", "\"相框\""}));
}

TEST_F(PpUpsell, PackagesRoundTripAndAppendAfterTheHighestOrder) {
  const qint64 projectId = addProject();
  EXPECT_EQ(awaitResult(projectPackages->nextSortOrder(projectId)), 0);
  PpProjectUpsellPackage p;
  p.projectId = projectId;
  p.name = QStringLiteral("满5赠1");
  p.photoCount = 5;
  p.priceCents = 19900;
  p.isRequired = 1;
  const qint64 id = awaitResult(projectPackages->insert(p));
  EXPECT_TRUE(value("SELECT services_json FROM pp_project_upsell_package").isNull());
  PpProjectUpsellPackage read = *awaitResult(projectPackages->getById(id));
  EXPECT_TRUE(read.services.isEmpty());
  EXPECT_FALSE(read.strikePriceCents.has_value());
  EXPECT_EQ(read.isRequired, 1);
  read.services = {QStringLiteral("精修")};
  read.strikePriceCents = 29900;
  read.sortOrder = 5;
  settle(projectPackages->update(read));
  addPackage(projectId, "b", {{"sort_order", 1}});
  addPackage(projectId, "c", {{"sort_order", 0}});
  EXPECT_EQ(awaitResult(projectPackages->nextSortOrder(projectId)), 6);
  QStringList order;
  for (const auto& pkg : awaitResult(projectPackages->listByProject(projectId))) order << pkg.name;
  EXPECT_EQ(order, (QStringList{"c", "b", "满5赠1"}));
  EXPECT_EQ(awaitResult(projectPackages->getById(id))->strikePriceCents, 29900);
  settle(projectPackages->remove(id));
  EXPECT_FALSE(awaitResult(projectPackages->getById(id)).has_value());

  // A preset's default packages behave the same on their own table.
  const qint64 presetId =
      insert("pp_pick_presets", {{"name", "p"}, {"wm_type", 0}, {"wm_layout", 0}, {"wm_text_color", 1}});
  PpGlobalDefaultUpsellPackage d;
  d.pickPresetId = presetId;
  d.sortOrder = 3;
  awaitResult(presetPackages->insert(d));
  EXPECT_EQ(awaitResult(presetPackages->nextSortOrder(presetId)), 4);
  EXPECT_EQ(awaitResult(presetPackages->listByPickPresetId(presetId)).size(), 1);
}

TEST_F(PpUpsell, TemplatesMakePackagesAndCategoriesLeaveTheirTemplatesUncategorised) {
  const qint64 first = awaitResult(templates->insertCategory(QStringLiteral("婚纱")));
  const qint64 second = awaitResult(templates->insertCategory(QStringLiteral("儿童")));
  EXPECT_EQ(value("SELECT sort_order FROM pp_upsell_template_category WHERE id = ?", {second}).toInt(), 1);
  const qint64 t1 = awaitResult(templates->insertTemplate(first, QStringLiteral("十张"), 10, 5000, {}, std::nullopt));
  const qint64 t2 =
      awaitResult(templates->insertTemplate(second, QStringLiteral("二十张"), 20, 9000, {"相册"}, 12000));
  exec("UPDATE pp_upsell_template SET updated_at = 1 WHERE id = ?", {t1});
  QList<PpUpsellTemplate> all = awaitResult(templates->listTemplates());
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all.first().id, t2) << "newest change first";
  EXPECT_EQ(awaitResult(templates->listTemplates(first)).size(), 1);

  const PpUpsellTemplate t = all.last();
  const PpProjectUpsellPackage p = PpProjectUpsellPackage::fromTemplate(7, t, 3);
  EXPECT_EQ((std::tuple{p.id, p.projectId, p.photoCount, p.priceCents, p.sortOrder, p.isRequired}),
            (std::tuple{qint64(0), qint64(7), qint64(10), qint64(5000), qint64(3), 0}));
  EXPECT_FALSE(p.strikePriceCents.has_value());

  PpUpsellTemplate edited = all.first();
  edited.name = QStringLiteral("二十张精修");
  edited.categoryId = std::nullopt;
  exec("UPDATE pp_upsell_template SET updated_at = 1 WHERE id = ?", {t2});
  settle(templates->updateTemplate(edited));
  EXPECT_GT(value("SELECT updated_at FROM pp_upsell_template WHERE id = ?", {t2}).toLongLong(), 1);
  EXPECT_EQ(value("SELECT name FROM pp_upsell_template WHERE id = ?", {t2}).toString(), QStringLiteral("二十张精修"));
  EXPECT_TRUE(value("SELECT category_id FROM pp_upsell_template WHERE id = ?", {t2}).isNull());

  settle(templates->updateCategory({first, QStringLiteral("婚纱照"), 9}));
  settle(templates->deleteCategory(first));
  EXPECT_TRUE(value("SELECT category_id FROM pp_upsell_template WHERE id = ?", {t1}).isNull());
  const QList<PpUpsellTemplateCategory> left = awaitResult(templates->listCategories());
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().name, QStringLiteral("儿童"));
  settle(templates->deleteTemplate(t1));
  EXPECT_EQ(awaitResult(templates->listTemplates()).size(), 1);
}

}  // namespace
}  // namespace zv
