// The client of the help documents (id -> URL); the process-wide cache of
// their links is helper_docs_cache.h.
#pragma once

#include "service/api/base_service.h"

#include <QList>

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

}  // namespace zv
