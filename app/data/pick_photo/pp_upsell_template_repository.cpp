#include "data/pick_photo/pp_upsell_template_repository.h"
#include "data/sql_null.h"

#include <QDateTime>

#include "data/database.h"
#include "data/pick_photo/pp_json_lists.h"

namespace zv {

namespace {


}  // namespace

PpUpsellTemplateRepository::PpUpsellTemplateRepository(AppDatabase& db) : db_(db) {}
PpUpsellTemplateRepository::PpUpsellTemplateRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<PpUpsellTemplate>> PpUpsellTemplateRepository::listTemplates(std::optional<qint64> categoryId) {
  return db_.read([categoryId](SqliteConnection& c) {
    const QList<QVariantMap> rows =
        categoryId ? c.query(QStringLiteral("SELECT * FROM pp_upsell_template WHERE category_id = ? "
                                            "ORDER BY updated_at DESC, id DESC"),
                             {*categoryId})
                   : c.query(QStringLiteral("SELECT * FROM pp_upsell_template ORDER BY updated_at DESC, id DESC"));
    QList<PpUpsellTemplate> out;
    for (const QVariantMap& row : rows) out << PpUpsellTemplate::fromMap(row);
    return out;
  });
}

QFuture<QList<PpUpsellTemplateCategory>> PpUpsellTemplateRepository::listCategories() {
  return db_.read([](SqliteConnection& c) {
    QList<PpUpsellTemplateCategory> out;
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT * FROM pp_upsell_template_category ORDER BY sort_order ASC, id ASC"))) {
      out << PpUpsellTemplateCategory::fromMap(row);
    }
    return out;
  });
}

QFuture<qint64> PpUpsellTemplateRepository::insertTemplate(std::optional<qint64> categoryId, QString name,
                                                           qint64 photoCount, qint64 priceCents, QStringList services,
                                                           std::optional<qint64> strikePriceCents) {
  return db_.runWrite([=](SqliteConnection& c) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return c.insert(QStringLiteral("pp_upsell_template"), {{"category_id", sqlOrNull(categoryId)},
                                                           {"name", name},
                                                           {"photo_count", photoCount},
                                                           {"services_json", sqlOrNull(ppEncodeServices(services))},
                                                           {"price_cents", priceCents},
                                                           {"strike_price_cents", sqlOrNull(strikePriceCents)},
                                                           {"created_at", now},
                                                           {"updated_at", now}});
  });
}

QFuture<void> PpUpsellTemplateRepository::updateTemplate(PpUpsellTemplate t) {
  t.updatedAt = QDateTime::currentMSecsSinceEpoch();
  return db_.runWrite([t](SqliteConnection& c) {
    c.update(QStringLiteral("pp_upsell_template"), t.toMap(), QStringLiteral("id = ?"), {t.id});
  });
}

QFuture<void> PpUpsellTemplateRepository::deleteTemplate(qint64 id) {
  return db_.runWrite(
      [id](SqliteConnection& c) { c.execute(QStringLiteral("DELETE FROM pp_upsell_template WHERE id = ?"), {id}); });
}

QFuture<qint64> PpUpsellTemplateRepository::insertCategory(QString name) {
  return db_.runWrite([name](SqliteConnection& c) {
    const QVariant n =
        c.queryValue(QStringLiteral("SELECT COALESCE(MAX(sort_order), -1) + 1 AS n FROM pp_upsell_template_category"));
    const qint64 order = n.isValid() && !n.isNull() ? n.toLongLong() : 0;
    return c.insert(QStringLiteral("pp_upsell_template_category"), {{"name", name}, {"sort_order", order}});
  });
}

QFuture<void> PpUpsellTemplateRepository::updateCategory(PpUpsellTemplateCategory category) {
  return db_.runWrite([category](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE pp_upsell_template_category SET name = ?, sort_order = ? WHERE id = ?"),
              {category.name, category.sortOrder, category.id});
  });
}

QFuture<void> PpUpsellTemplateRepository::deleteCategory(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    c.transaction([&] {
      c.execute(QStringLiteral("UPDATE pp_upsell_template SET category_id = NULL WHERE category_id = ?"), {id});
      c.execute(QStringLiteral("DELETE FROM pp_upsell_template_category WHERE id = ?"), {id});
    });
  });
}

}  // namespace zv
