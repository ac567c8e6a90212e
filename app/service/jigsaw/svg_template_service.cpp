/*
 * Loads the list of SVG templates and groups it by photo count. Each JSON entry is read leniently,
 * accepting two spellings of some keys and numbers written as text, then the entries are sorted
 * and split into groups.
 */
#include "service/jigsaw/svg_template_service.h"

#include <QJsonArray>

#include <algorithm>

#include "service/api/api_result.h"
#include "service/api/json_readers.h"

namespace zv::jigsaw {

namespace {

// The second key is consulted only if the first counts as absent.
QJsonValue svgEntryValue(const QJsonObject& o, const char* key, const char* fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return json::isAbsent(v) ? o.value(QLatin1String(fallback)) : v;
}

// Accepts an integer or a string holding one, so 3 and " 3 " both give 3; the rest becomes 0.
int svgEntryInt(const QJsonValue& v) {
  if (json::isInteger(v)) return int(v.toInteger());
  if (v.isString()) {
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
  }
  return 0;
}

QString svgEntryText(const QJsonValue& v) {
  QString t = json::anyAsText(v).trimmed();
  // Drops one trailing comma: `a.svg,` becomes `a.svg`.
  if (t.endsWith(QLatin1Char(','))) t.chop(1);
  return t;
}

}  // namespace

SvgTemplate SvgTemplate::fromJson(const QJsonObject& o) {
  SvgTemplate t;
  t.id = svgEntryInt(o.value(QStringLiteral("id")));
  t.title = svgEntryText(o.value(QStringLiteral("title")));
  t.url = svgEntryText(svgEntryValue(o, "url", "link"));
  t.photoCount = svgEntryInt(svgEntryValue(o, "photoCount", "photo_count"));
  t.orderNum = svgEntryInt(svgEntryValue(o, "orderNum", "order_num"));
  return t;
}

// Writes the underscore keys, which fromJson accepts as its second spelling, so the output can be
// read back.
QJsonObject SvgTemplate::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("url"), url},
          {QStringLiteral("photo_count"), photoCount},
          {QStringLiteral("order_num"), orderNum}};
}

QMap<int, QList<SvgTemplate>> groupSvgTemplates(QList<SvgTemplate> templates) {
  // Sorting before the split leaves each group ordered by orderNum, then id; the map itself keeps
  // the photo counts ascending.
  std::stable_sort(templates.begin(), templates.end(), [](const SvgTemplate& a, const SvgTemplate& b) {
    return std::tie(a.photoCount, a.orderNum, a.id) < std::tie(b.photoCount, b.orderNum, b.id);
  });
  QMap<int, QList<SvgTemplate>> groups;
  for (const auto& t : templates) groups[t.photoCount].append(t);
  return groups;
}

QFuture<QMap<int, QList<SvgTemplate>>> SvgTemplateService::list() {
  return getData(QStringLiteral("/jigsaw/svg/template/list")).then([](const QJsonObject& reply) {
    const auto result = ApiResult<QList<SvgTemplate>>::fromJson(reply, [](const QJsonValue& data) {
      QList<SvgTemplate> list;
      for (const QJsonValue& v : json::objectList(data, QStringLiteral("data"))) list.append(SvgTemplate::fromJson(v.toObject()));
      return list;
    });
    // A result without data gives an empty map, not an error.
    return groupSvgTemplates(result.data.value_or(QList<SvgTemplate>{}));
  });
}

}  // namespace zv::jigsaw
