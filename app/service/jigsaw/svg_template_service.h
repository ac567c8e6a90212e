#pragma once

// The SVG jigsaw templates the backend publishes, read leniently and grouped
// by photo count.

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include "service/api/base_service.h"

namespace zv::jigsaw {

struct SvgTemplate {
  int id = 0;
  QString title;
  QString url;
  int photoCount = 0;
  int orderNum = 0;

  // Integer fields take an integer or a decimal text, else 0; "url" falls
  // back to "link", the counts to their snake-case keys.
  static SvgTemplate fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// Sorted by photo count, order number and id, then grouped by photo count.
QMap<int, QList<SvgTemplate>> groupSvgTemplates(QList<SvgTemplate> templates);

class SvgTemplateService : public BaseService {
 public:
  using BaseService::BaseService;

  // GET "/jigsaw/svg/template/list". A reply without data is an empty map;
  // one that cannot be read (no text code, data not a list of objects)
  // fails the future with ApiTypeError.
  QFuture<QMap<int, QList<SvgTemplate>>> list();
};

}  // namespace zv::jigsaw
