#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "utils/pp_pick_quota.h"

namespace zv {

// Records of the upsell package and template tables. Money is whole cents.
// A required column that is missing or of another type throws StateError;
// a broken services_json reads as no service.

struct PpUpsellTemplate {
  qint64 id = 0;
  std::optional<qint64> categoryId;
  QString name;
  qint64 photoCount = 0;
  QStringList services;
  qint64 priceCents = 0;
  std::optional<qint64> strikePriceCents;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;

  static PpUpsellTemplate fromMap(const QVariantMap& row);
  // category_id, name, photo_count, services_json, price_cents,
  // strike_price_cents, updated_at.
  QVariantMap toMap() const;
};

struct PpUpsellTemplateCategory {
  qint64 id = 0;
  QString name;
  qint64 sortOrder = 0;

  static PpUpsellTemplateCategory fromMap(const QVariantMap& row);
};

// The fields a project's package and a preset's default package share.
struct PpUpsellPackageFields {
  qint64 id = 0;  // 0 before the row is inserted
  QString name;
  qint64 photoCount = 0;
  QStringList services;
  qint64 priceCents = 0;
  std::optional<qint64> strikePriceCents;
  int isRecommended = 0;
  int isRequired = 0;
  qint64 sortOrder = 0;

  void readFields(const QVariantMap& row);
  // The eight columns after the owner (no id); services_json NULL when empty.
  QVariantMap fieldsMap() const;
  void copyFromTemplate(const PpUpsellTemplate& t, qint64 sortOrder);
  PpQuotaPackage quota() const { return {id, photoCount, priceCents}; }
};

// What the quota rules read of a list of packages.
template <typename Packages>
QList<PpQuotaPackage> ppQuotaPackages(const Packages& packages) {
  QList<PpQuotaPackage> out;
  for (const auto& p : packages) out << p.quota();
  return out;
}

struct PpProjectUpsellPackage : PpUpsellPackageFields {
  qint64 projectId = 0;

  static PpProjectUpsellPackage fromMap(const QVariantMap& row);
  QVariantMap toMap() const;
  static PpProjectUpsellPackage fromTemplate(qint64 projectId, const PpUpsellTemplate& t, qint64 sortOrder);
};

struct PpGlobalDefaultUpsellPackage : PpUpsellPackageFields {
  qint64 pickPresetId = 0;

  static PpGlobalDefaultUpsellPackage fromMap(const QVariantMap& row);
  QVariantMap toMap() const;
  static PpGlobalDefaultUpsellPackage fromTemplate(qint64 presetId, const PpUpsellTemplate& t, qint64 sortOrder);
};

}  // namespace zv
