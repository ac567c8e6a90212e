#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/pick_photo/pp_upsell_records.h"

namespace zv {

class AppDatabase;

// The photographer's library of package templates in categories
// (pp_upsell_template, pp_upsell_template_category).
class PpUpsellTemplateRepository {
 public:
  explicit PpUpsellTemplateRepository(AppDatabase& db);
  PpUpsellTemplateRepository();  // the process-wide database

  // Newest change first; only one category's when given.
  QFuture<QList<PpUpsellTemplate>> listTemplates(std::optional<qint64> categoryId = std::nullopt);
  // By sort_order, then id.
  QFuture<QList<PpUpsellTemplateCategory>> listCategories();

  // created_at = updated_at = now; services_json NULL for no service.
  QFuture<qint64> insertTemplate(std::optional<qint64> categoryId, QString name, qint64 photoCount,
                                 qint64 priceCents, QStringList services, std::optional<qint64> strikePriceCents);
  // Stamps updated_at now and writes the template's columns.
  QFuture<void> updateTemplate(PpUpsellTemplate t);
  QFuture<void> deleteTemplate(qint64 id);

  // Appended after the highest sort order (0 for the first).
  QFuture<qint64> insertCategory(QString name);
  QFuture<void> updateCategory(PpUpsellTemplateCategory category);
  // Its templates become uncategorised first.
  QFuture<void> deleteCategory(qint64 id);

 private:
  AppDatabase& db_;
};

}  // namespace zv
