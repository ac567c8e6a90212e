// The help documents (id -> URL) and their process-wide cache, loaded once.
#pragma once

#include "service/api/base_service.h"

#include <QHash>
#include <QList>
#include <optional>

namespace zv {

struct HelperDocItem {
  QString id;
  QString url;
};

class HelperService : public BaseService {
 public:
  using BaseService::BaseService;
  // The code is not looked at; `data` that is not a list fails.
  QFuture<QList<HelperDocItem>> getDocs();
};

class HelperDocsCache {
 public:
  static HelperDocsCache& instance();
  // The one load of the process; every caller gets the same future.
  QFuture<void> ensureLoaded(const QString& baseUrl);
  std::optional<QString> urlOf(const QString& docId) const;

 private:
  QHash<QString, QString> urls_;
  std::optional<QFuture<void>> load_;
};

}  // namespace zv
