#include "service/jigsaw/svg_template_service.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "online_service/backend_test_env.h"
#include "service/api/api_error.h"

namespace {

using namespace zv::jigsaw;
using zv::standin::HttpResponse;

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(SvgTemplate, EntriesAreReadLeniently) {
  const auto t = SvgTemplate::fromJson(object(R"({"id":"7","title":"  花边, ","link":"https://x/a.svg","photo_count":"3"})"));
  EXPECT_EQ(t.id, 7);
  EXPECT_EQ(t.title, QStringLiteral("花边"));
  EXPECT_EQ(t.url, "https://x/a.svg");
  EXPECT_EQ(t.photoCount, 3);
  EXPECT_EQ(t.orderNum, 0);
  const auto both = SvgTemplate::fromJson(object(R"({"id":1.5,"url":"","link":"https://x/b.svg","photoCount":[2]})"));
  EXPECT_EQ(both.url, "");
  EXPECT_EQ(both.id, 0);
  EXPECT_EQ(both.photoCount, 0);
  EXPECT_EQ(QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"id":7,"order_num":0,"photo_count":3,"title":"花边","url":"https://x/a.svg"})"));
}

TEST(SvgTemplate, GroupsSortByCountOrderAndId) {
  const auto groups = groupSvgTemplates({{5, "a", "", 4, 2}, {3, "b", "", 4, 2}, {9, "c", "", 4, 1}, {1, "d", "", 2, 0}});
  EXPECT_EQ(groups.keys(), (QList<int>{2, 4}));
  QList<int> ids;
  for (const auto& t : groups.value(4)) ids.append(t.id);
  EXPECT_EQ(ids, (QList<int>{9, 3, 5}));
}

class SvgTemplateServiceTest : public zv::standin::BackendTestEnv {};

TEST_F(SvgTemplateServiceTest, ListsTheStandInsTemplatesAndFailsOnUnreadableReplies) {
  SvgTemplateService client(base());
  const auto groups = take(client.list());
  ASSERT_EQ(groups.keys(), (QList<int>{2, 3}));
  EXPECT_EQ(groups.value(3).first().title, QStringLiteral("三个形状"));
  EXPECT_TRUE(groups.value(2).first().url.endsWith("two_hearts.svg"));

  const QString path = QStringLiteral("/jigsaw/svg/template/list");
  service.queueFault(path, HttpResponse::json(R"({"code":"0000","message":"","data":{"a":1}})"));
  EXPECT_THROW(take(client.list()), zv::ApiTypeError);
  // A failed request arrives as an envelope without data: an empty list.
  service.queueFault(path, HttpResponse::json("{}", 500));
  service.queueFault(path, HttpResponse::json("{}", 500));
  EXPECT_TRUE(take(client.list()).isEmpty());
}

}  // namespace
