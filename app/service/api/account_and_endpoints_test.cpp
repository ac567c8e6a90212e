#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "service/api/api_error.h"
#include "service/api/invite_service.h"
#include "service/api/login_service.h"
#include "service/api/photog.h"
#include "service/api/short_link_service.h"
#include "service/api/system_config_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace zv {

namespace {

// The valid record that tests copy and then damage in one place. Its token "tok" is the text
// searched for later in the settings.
QJsonObject account() { return standin::photogJson(1001, "13800138000", "tok"); }

TEST(PhotogRecord, ReadsDefaultsFlagsAndNumericTexts) {
  QJsonObject o = account();
  o.remove("showContactNum");
  QJsonObject level = o.value("level").toObject();
  level.remove("isSeed");
  // toObject returned a copy, so the changed level has to be put back into the account.
  o.insert("level", level);
  const Photog p = Photog::fromJson(o);
  EXPECT_EQ(p.showContactNum, 1);
  EXPECT_EQ(p.level.isSeed, 0);
  EXPECT_EQ(p.lastUpdateTime, 1700000000000);
  EXPECT_FALSE(p.toJson().contains("password"));

  struct Flag {
    QJsonValue v;
    qint64 want;
  };
  // The text "true", the boolean and the number 1 count as set. Other text and null read as 0
  // instead of failing, unlike the numeric fields in the next test.
  for (const Flag& f : {Flag{"true", 1}, Flag{true, 1}, Flag{1, 1}, Flag{"yes", 0}, Flag{QJsonValue(), 0}}) {
    EXPECT_EQ(Photog::readFlag(f.v), f.want);
  }
  // With isAiSeed gone, the value can only come from the snake-case key. The day arrives as text
  // and has to be read as the number 12.
  o.remove("isAiSeed");
  o.insert("is_ai_seed", 1);
  o.insert("aiSeedDay", "12");
  const Photog seed = Photog::fromJson(o);
  EXPECT_EQ(seed.isAiSeed, 1);
  EXPECT_EQ(seed.displayAiSeedDay(), 12);
}

TEST(PhotogRecord, WrongTypesFailTheReader) {
  // Each change is made to a fresh account, so exactly one field is wrong: a text that is no
  // number, a fraction where a whole number is needed, and a price entry that is not an object.
  // All must throw instead of falling back to a default.
  for (auto mutate : std::initializer_list<std::function<void(QJsonObject&)>>{
           [](QJsonObject& o) { o.insert("createTime", "abc"); },
           [](QJsonObject& o) { o.insert("createTime", 1.5); },
           [](QJsonObject& o) {
             QJsonObject l = o.value("level").toObject();
             l.insert("priceList", QJsonArray{1});
             o.insert("level", l);
           },
       }) {
    QJsonObject o = account();
    mutate(o);
    EXPECT_THROW(Photog::fromJson(o), ApiTypeError);
  }
}

TEST(PhotogRecord, SeedDayCountFromSinceDate) {
  // A fixed day keeps the results independent of the clock. The count includes both ends, so the
  // same day gives 1 and May 1 to May 10 gives 10; the time of day does not matter. A future date
  // or unreadable text gives no count.
  const QDate today(2024, 5, 10);
  EXPECT_EQ(Photog::dayCountSince(QString("2024-05-10"), today), 1);
  EXPECT_EQ(Photog::dayCountSince(QString("2024-05-01T08:00:00"), today), 10);
  EXPECT_EQ(Photog::dayCountSince(QString("2024-05-11"), today), std::nullopt);
  EXPECT_EQ(Photog::dayCountSince(QString("soon"), today), std::nullopt);
}

class AccountStoreTest : public standin::BackendTestEnv {};

TEST_F(AccountStoreTest, UnreadableStoredAccountIsRemoved) {
  // Reading must delete the bad entry as well as return nothing, or every later read would meet
  // the same text again.
  store->write("photog", QString("not an account"));
  EXPECT_FALSE(Photog::getFromLocal().has_value());
  EXPECT_FALSE(store->values.contains("photog"));
}

TEST_F(AccountStoreTest, TokenLivesInOwnerOnlyFileNotInSettings) {
  Photog::saveToLocal(Photog::fromJson(account()));
  ASSERT_TRUE(wait(SessionTokenVault::instance().ready()));
  // The file may be written after saveToLocal has returned, so the test polls for it for up to two
  // seconds.
  EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(tokenPath()); }, 2000));
  QFile f(tokenPath());
  ASSERT_TRUE(f.exists());
  // No read or write bit may be set for group or others: mode 0600 passes and 0644 fails.
  EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  // The whole store is searched as text, so the token would be found under any key. The next check
  // shows that loading still brings it back into the record.
  EXPECT_FALSE(QJsonDocument(store->values).toJson().contains("tok"));
  EXPECT_EQ(Photog::getFromLocal()->sessionToken, QString("tok"));
}

TEST_F(AccountStoreTest, LoginFormsLeaveOutPrefix86AndEmptyInviteCode) {
  LoginService login(base());
  take(login.getCode("13800138000", "86"));
  take(login.getCode("91234567", "852"));
  take(login.loginByCode("13800138000", "123456", "86", QString("")));
  const auto sent = service.requests();
  // The checks below go by position: two code requests, then the login.
  ASSERT_EQ(sent.size(), 3);
  auto form = [](const standin::HttpRequest& r) { return QUrlQuery(QString::fromUtf8(r.body)); };
  EXPECT_FALSE(form(sent[0]).hasQueryItem("mobileNumPrefix"));
  EXPECT_EQ(form(sent[1]).queryItemValue("mobileNumPrefix"), "852");
  // hasQueryItem tells a field that was left out from one sent empty; queryItemValue would return
  // an empty text for both.
  EXPECT_FALSE(form(sent[2]).hasQueryItem("inviteCode"));
  EXPECT_EQ(sent[2].header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(AccountStoreTest, LoginReturnsAccountAndRefusedCodeKeepsMessage) {
  LoginService login(base());
  const ApiResult<Photog> ok = take(login.loginByCode("13800138000", "123456", "86"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.data->id, 1001);
  // The service refuses this code. A refusal arrives as a result with code, message and no data,
  // not as an exception.
  const ApiResult<Photog> refused = take(login.loginByCode("13800138000", "000000", "86"));
  EXPECT_EQ(refused.code, "1002");
  EXPECT_EQ(refused.message, "验证码错误");
  EXPECT_FALSE(refused.data.has_value());
}

TEST_F(AccountStoreTest, ReplyWithoutCodeFailsWithUserText) {
  service.queueFault("/login/code/v2", standin::HttpResponse::json(R"({"message":"x"})"));
  // The LoginService is a temporary that is gone at the end of this statement, so the future has
  // to finish without it.
  QFuture<ApiResult<Photog>> f = LoginService(base()).loginByCode("13800138000", "123456", "86");
  ASSERT_TRUE(wait(f));
  try {
    f.result();
    // Reached only if result() does not throw, which would mean that a reply without a code was
    // accepted.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(userTextOfBackendError(e), "服务器返回的数据无法识别\n请稍后重试");
  }
}

TEST(SystemConfig, MapReadingRules) {
  // Each entry covers one rule: the snake-case keys are accepted, an empty configKey drops the
  // entry even though config_key is filled, the later of two equal keys wins, and the bare 5 is
  // passed over. The padded address must come out without spaces and without its last slash.
  const QJsonObject reply{{"code", "0000"},
                          {"data", QJsonArray{QJsonObject{{"config_key", "dn_host"}, {"config_value", "  https://dl.x/ "}},
                                              QJsonObject{{"configKey", ""}, {"config_key", "skipped"}, {"configValue", "1"}},
                                              QJsonObject{{"configKey", "k"}, {"configValue", "a"}},
                                              QJsonObject{{"configKey", "k"}, {"configValue", "b"}}, 5}}};
  const ConfigMap map = SystemConfigService::readConfigMap(reply);
  EXPECT_EQ(map.value("k"), "b");
  EXPECT_FALSE(map.contains("skipped"));
  EXPECT_FALSE(map.contains(""));
  MyStrings::applySystemConfig(map);
  EXPECT_EQ(MyStrings::dnHost(), "https://dl.x");
  // The data is still present here, so an empty map shows that the code is checked before any
  // entry is used.
  QJsonObject refused = reply;
  refused.insert("code", "9999");
  EXPECT_TRUE(SystemConfigService::readConfigMap(refused).isEmpty());
}

TEST(InviteCodes, UsedAndTimeRules) {
  auto item = [](QJsonObject o) { return InviteCodeItem::fromJson(o); };
  EXPECT_TRUE(item({{"status", "1"}}).used);
  // A numeric use time marks the code as used even with status 0, while the texts "null" and
  // "2024-01-01" do not.
  EXPECT_TRUE(item({{"status", 0}, {"useTime", 1700000000000.0}}).used);
  EXPECT_FALSE(item({{"useTime", "null"}}).used);
  EXPECT_FALSE(item({{"useTime", "2024-01-01"}}).used);
  // The ISO text and the number name the same instant; a missing time reads as the epoch, 0.
  EXPECT_EQ(item({{"createTime", "2024-01-02T03:04:05Z"}}).createTime.toMSecsSinceEpoch(), 1704164645000);
  EXPECT_EQ(item({{"createTime", 1704164645000.0}}).createTime.toMSecsSinceEpoch(), 1704164645000);
  EXPECT_EQ(item({}).createTime.toMSecsSinceEpoch(), 0);
}

// The raw answer of a GET to the stand-in, redirects not followed, with
// the headers the application sends.
struct RawAnswer {
  int status = 0;
  QByteArray location;
  QByteArray body;
};

RawAnswer rawGet(const QUrl& url, bool appHeaders) {
  QNetworkAccessManager nam;
  QNetworkRequest request(url);
  // Without this, Qt may follow the redirect and the test would see the target's answer instead of
  // the 302 and its Location.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (appHeaders) {
    request.setRawHeader("version", "100");
    request.setRawHeader("platform", "windows");
  }
  QNetworkReply* reply = nam.get(request);
  EXPECT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) << url.toString().toStdString();
  RawAnswer out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
                reply->readAll()};
  delete reply;
  return out;
}

TEST_F(AccountStoreTest, ShortLinksAndTheirReuse) {
  EXPECT_EQ(take(resolveRemoteShareUrl(base(), "https://pick/long")), base() + "/s/12345");
  EXPECT_EQ(take(resolveRemoteShareUrlIfUnchanged(base(), "https://pick/long", QString("https://pick/long"),
                                                  QString("https://s/1"))),
            "https://s/1");
  // Still one request after two calls: the second had an unchanged long link and reused the stored
  // short one. A refused request, below, falls back to the long link.
  EXPECT_EQ(service.requestsTo("/s/").size(), 1);
  service.queueEnvelope("/s/", "1005");
  EXPECT_EQ(take(resolveRemoteShareUrl(base(), "https://pick/other")), "https://pick/other");
}

TEST_F(AccountStoreTest, AShortLinkOpensItsOwnLongLinkInABrowser) {
  // The escaped plus sign, the ampersand and the IPv6 brackets must all come back unchanged in
  // Location; a %2B decoded on the way would alter the token.
  const QString a = QStringLiteral("http://[2001:db8::1]:9876/pick/7?t=abc%2Bdef&wsPort=9877");
  const QString b = QStringLiteral("http://[2001:db8::1]:9876/deliver/7?t=x");
  const QString shortA = take(resolveRemoteShareUrl(base(), a));
  const QString shortB = take(resolveRemoteShareUrl(base(), b));
  EXPECT_NE(shortA, shortB);
  EXPECT_EQ(take(resolveRemoteShareUrl(base(), a)), shortA) << "the same long link keeps its short one";
  for (const auto& [shortUrl, longUrl] : {std::pair{shortA, a}, std::pair{shortB, b}}) {
    SCOPED_TRACE(shortUrl.toStdString());
    const RawAnswer opened = rawGet(QUrl(shortUrl), false);  // a browser sends none of the app's headers
    EXPECT_EQ(opened.status, 302);
    EXPECT_EQ(QString::fromUtf8(opened.location), longUrl);
  }
  const RawAnswer unknown = rawGet(QUrl(base() + "/s/999"), false);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(QString::fromUtf8(unknown.body).contains(QStringLiteral("链接不存在"))) << unknown.body.toStdString();
  // Nothing but a web address is taken, so a short link never runs a script.
  EXPECT_EQ(take(resolveRemoteShareUrl(base(), "javascript:alert(1)")), "javascript:alert(1)");
}

TEST_F(AccountStoreTest, TheReachabilityPingConnectsToTheAddressAndPortItIsAsked) {
  QTcpServer listening;
  ASSERT_TRUE(listening.listen(QHostAddress::LocalHostIPv6));
  // Listening and then closing yields a port number that was free a moment ago and has no listener
  // now, so a connection to it is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHostIPv6));
  const quint16 closedPort = closed.serverPort();
  closed.close();
  const struct {
    QString address;
    QString port;
    bool reachable;
  } cases[] = {
      {"::1", QString::number(listening.serverPort()), true},
      {"::1", QString::number(closedPort), false},
      {"127.0.0.1", QString::number(listening.serverPort()), false},  // not IPv6
      {"not-an-address", "9876", false},
      {"::1", "0", false},
      {"::1", "70000", false},
  };
  // An unreachable or invalid target is still a successful call with status 200 and code 0000.
  // Only the data tells the cases apart, and the error text is empty exactly when the target was
  // reached.
  for (const auto& c : cases) {
    SCOPED_TRACE((c.address + " " + c.port).toStdString());
    QUrl url(base() + "/network/ipv6/ping");
    url.setQuery(QUrlQuery{{"ipv6", c.address}, {"port", c.port}});
    const RawAnswer answer = rawGet(url, true);
    ASSERT_EQ(answer.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
    EXPECT_EQ(reply.value("code").toString(), "0000");
    const QJsonObject data = reply.value("data").toObject();
    EXPECT_EQ(data.value("reachable").toBool(), c.reachable) << answer.body.toStdString();
    EXPECT_EQ(data.value("error").toString().isEmpty(), c.reachable);
  }
}

}  // namespace
}  // namespace zv
