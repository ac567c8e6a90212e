#include "online_service/online_service_stand_in.h"

#include "online_service/stand_in_accounts.h"
#include "online_service/stand_in_jigsaw.h"
#include "online_service/stand_in_reachability.h"

#include <QDebug>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace zv::standin {

namespace {

// Qt leaves out headers whose value is empty, so an absent gid, sid or
// sessiontoken counts as empty; version and platform must be there.
const QStringList kRequiredHeaders{QStringLiteral("version"), QStringLiteral("platform")};

HttpResponse envelope(const QString& code, const QString& message, const QJsonValue& data = QJsonValue()) {
  QJsonObject o{{"code", code}, {"message", message}};
  if (!data.isUndefined()) o.insert(QStringLiteral("data"), data);
  return HttpResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

const QString kModelPrefix = QStringLiteral("/model/");
const QString kHelpPrefix = QStringLiteral("/help/");
const QString kShortLinkPrefix = QStringLiteral("/s/");
// Long enough for a connection across a real network, short enough for the
// application's request time-out.
constexpr int kPingTimeoutMs = 3000;

// The help documents the application links to, by id.
struct HelpDocument {
  const char* id;
  const char* name;
  const char* body;
};
const HelpDocument kHelpDocuments[] = {
    {"0001", "用户协议", "这是本地测试服务提供的用户协议示例文本。正式版本以官网发布的协议为准。"},
    {"0002", "隐私政策", "这是本地测试服务提供的隐私政策示例文本。正式版本以官网发布的政策为准。"},
    {"0008", "帮助中心", "欢迎使用卓维克-AI实验室。这是本地测试服务提供的帮助中心示例页面。"},
};

HttpResponse ok(const QJsonValue& data = QJsonValue()) { return envelope(QStringLiteral("0000"), QStringLiteral("成功"), data); }

QUrlQuery formOf(const HttpRequest& req) {
  return QUrlQuery(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
}

QString formValue(const QUrlQuery& form, const char* key) {
  return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

}  // namespace

OnlineServiceStandIn::OnlineServiceStandIn() : server_([this](const HttpRequest& r) { return handle(r); }) {
  system_config_ = {QJsonObject{{"configKey", "invite_enable"}, {"configValue", "1"}},
                    QJsonObject{{"configKey", "dn_host"}, {"configValue", "https://dl.zorvik-ai.com/"}},
                    // The AI region edit is offered, so the tool can be reached.
                    QJsonObject{{"configKey", "ai_inpait_enable"}, {"configValue", "1"}}};
  tracking_config_ = R"({"flush_interval_sec":30,"batch_size":100})";
}

bool OnlineServiceStandIn::start(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

QString OnlineServiceStandIn::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void OnlineServiceStandIn::queueFault(const QString& path, const HttpResponse& response) {
  faults_[path].push_back(response);
}

void OnlineServiceStandIn::queueEnvelope(const QString& path, const QString& code, const QString& message) {
  queueFault(path, envelope(code, message));
}

QList<HttpRequest> OnlineServiceStandIn::requestsTo(const QString& path) const {
  QList<HttpRequest> out;
  for (const HttpRequest& r : requests_) {
    if (r.path == path) out << r;
  }
  return out;
}

bool OnlineServiceStandIn::serveModelFiles(const QString& cacheDir, QString* error, const QString& ocrDir,
                                           QString* ocrNote) {
  if (!models_.prepare(cacheDir, defaultModelScript(), error)) return false;
  QString note;
  if (!models_.prepareRealOcr(cacheDir, ocrDir, defaultOcrTableScript(), &note) && ocrNote) *ocrNote = note;
  QString nerNote;
  if (!models_.prepareNer(cacheDir, defaultNerScript(), &nerNote)) {
    qWarning().noquote() << "[standin] name model placeholder only:" << nerNote;
  }
  setSystemConfigValue(QStringLiteral("dn_host"), baseUrl());
  return true;
}

void OnlineServiceStandIn::setSystemConfigValue(const QString& key, const QString& value) {
  const QJsonObject entry{{"configKey", key}, {"configValue", value}};
  for (qsizetype i = 0; i < system_config_.size(); ++i) {
    if (system_config_[i].toObject().value(QStringLiteral("configKey")).toString() == key) {
      system_config_[i] = entry;
      return;
    }
  }
  system_config_.append(entry);
}

int OnlineServiceStandIn::modelDownloads() const {
  int n = 0;
  for (const HttpRequest& r : requests_) n += r.method == QLatin1String("GET") && r.path.startsWith(kModelPrefix);
  return n;
}

HttpResponse OnlineServiceStandIn::modelFile(const HttpRequest& req) const {
  if (req.method != QLatin1String("GET") && req.method != QLatin1String("HEAD")) {
    return HttpResponse::json(R"({"error":"method not allowed"})", 405);
  }
  const std::optional<QByteArray> bytes = models_.fileFor(req.path.mid(kModelPrefix.size()));
  if (!bytes) return HttpResponse::json(R"({"error":"not found"})", 404);
  return HttpResponse::bytes(*bytes);
}

HttpResponse OnlineServiceStandIn::handle(const HttpRequest& req) {
  requests_ << req;
  HttpResponse r = respond(req);
  if (observer_) observer_(req);
  return r;
}

HttpResponse OnlineServiceStandIn::respond(const HttpRequest& req) {
  auto it = faults_.find(req.path);
  if (it != faults_.end() && !it->empty()) {
    HttpResponse r = it->front();
    it->pop_front();
    return r;
  }
  if (req.path.startsWith(kModelPrefix)) return modelFile(req);
  // Opened by a browser, which sends none of the application's headers.
  if (req.path.startsWith(kHelpPrefix)) return helpDocument(req);
  if (req.method == QLatin1String("GET") && req.path.size() > kShortLinkPrefix.size() &&
      req.path.startsWith(kShortLinkPrefix)) {
    return openShortLink(req);
  }
  if (req.path.startsWith(kJigsawSvgPrefix)) {
    const auto svg = jigsawSvgFile(req.path.mid(kJigsawSvgPrefix.size()));
    return svg ? HttpResponse::bytes(*svg, "image/svg+xml") : HttpResponse::json(R"({"error":"not found"})", 404);
  }
  for (const QString& h : kRequiredHeaders) {
    if (req.header(h).isEmpty()) return HttpResponse::json("missing header " + h.toUtf8(), 400);
  }
  return route(req);
}

QString OnlineServiceStandIn::helpDocumentUrl(const QString& id) const {
  return baseUrl() + kHelpPrefix + id + QStringLiteral(".html");
}

HttpResponse OnlineServiceStandIn::helpDocument(const HttpRequest& req) const {
  const QString file = req.path.mid(kHelpPrefix.size());
  for (const HelpDocument& d : kHelpDocuments) {
    if (file != QString::fromLatin1(d.id) + QStringLiteral(".html")) continue;
    const QString html = QStringLiteral("<!DOCTYPE html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "</head><body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(QString::fromUtf8(d.name), QString::fromUtf8(d.body));
    return HttpResponse::bytes(html.toUtf8(), "text/html; charset=utf-8");
  }
  return HttpResponse::json(R"({"error":"not found"})", 404);
}

HttpResponse OnlineServiceStandIn::pingIpv6(const HttpRequest& req) const {
  const auto answer = [](bool reachable, qint64 latencyMs, const QString& error) {
    QJsonObject data{{"reachable", reachable}};
    if (reachable) data.insert(QStringLiteral("latencyMs"), double(latencyMs));
    if (!reachable) data.insert(QStringLiteral("error"), error);
    return ok(data);
  };
  if (ipv6_answer_) return answer(ipv6_answer_->first, 1, ipv6_answer_->second);
  const QString address = req.query.queryItemValue(QStringLiteral("ipv6"), QUrl::FullyDecoded);
  const QString port = req.query.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded);
  return HttpResponse::deferred([address, port, answer](HttpResponse::Reply reply) {
    probeTcpReachability(address, port, kPingTimeoutMs, [reply, answer](const ReachabilityOutcome& o) {
      reply(answer(o.reachable, o.latencyMs, o.error));
    });
  });
}

HttpResponse OnlineServiceStandIn::makeShortLink(const HttpRequest& req) {
  const QString url = QJsonDocument::fromJson(req.body).object().value(QStringLiteral("url")).toString();
  if (url.isEmpty()) return envelope(QStringLiteral("1005"), QStringLiteral("链接为空"));
  // Only web addresses: the redirect must never send a browser elsewhere.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
    return envelope(QStringLiteral("1007"), QStringLiteral("链接无效"));
  }
  QString id = short_links_.key(url);
  if (id.isEmpty()) {
    id = QString::number(next_short_id_++);
    short_links_.insert(id, url);
  }
  return ok(QJsonObject{{"shortId", id.toLongLong()}});
}

HttpResponse OnlineServiceStandIn::openShortLink(const HttpRequest& req) const {
  const auto it = short_links_.constFind(req.path.mid(kShortLinkPrefix.size()));
  if (it == short_links_.constEnd()) {
    HttpResponse missing = HttpResponse::bytes(QStringLiteral("<!DOCTYPE html><html lang=\"zh\"><head><meta charset=\"utf-8\"></head>"
                                              "<body><p>链接不存在或已失效</p></body></html>")
                                   .toUtf8(),
                               "text/html; charset=utf-8");
    missing.status = 404;
    return missing;
  }
  return HttpResponse::redirect(QUrl(*it).toEncoded());
}

QString OnlineServiceStandIn::issueToken() {
  const QString token = QStringLiteral("st-%1-%2").arg(next_token_++).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  tokens_.insert(token);
  return token;
}

bool OnlineServiceStandIn::authorised(const HttpRequest& req) const {
  return tokens_.contains(req.header(QStringLiteral("sessiontoken")));
}

HttpResponse OnlineServiceStandIn::login(const HttpRequest& req, const QUrlQuery& form) {
  const QString mobile = formValue(form, "mobileNum");
  if (formValue(form, "code") != QLatin1String(kValidSmsCode)) return envelope(QStringLiteral("1002"), QStringLiteral("验证码错误"));
  if (req.path == QLatin1String("/login/code/v2")) {
    if (mobile != QLatin1String(kPhotogMobile)) return envelope(QStringLiteral("1003"), QStringLiteral("账号不存在"));
    const QString token = issueToken();
    token_accounts_.insert(token, kPhotogId);
    return ok(photogJson(kPhotogId, mobile, token));
  }
  // Sub-account login into the chosen photographer.
  const qint64 gid = formValue(form, "gid").toLongLong();
  bool allowed = false;
  for (const QJsonValue& p : staffPhotogs(mobile)) allowed = allowed || p.toObject().value(QStringLiteral("id")).toInteger() == gid;
  if (!allowed) return envelope(QStringLiteral("1004"), QStringLiteral("无权进入该账号"));
  const QString token = issueToken();
  token_accounts_.insert(token, gid);
  QJsonObject photog = photogJson(gid, QStringLiteral("13800138000"), token);
  photog.insert(QStringLiteral("staff"), staffJson(kStaffId, gid, mobile));
  return ok(photog);
}

HttpResponse OnlineServiceStandIn::route(const HttpRequest& req) {
  const QString& p = req.path;
  const bool post = req.method == QLatin1String("POST");
  const QUrlQuery form = formOf(req);
  if (p == QLatin1String("/login/prefix/list")) {
    return ok(QJsonArray{QJsonObject{{"prefix", "86"}, {"name", "中国大陆"}}, QJsonObject{{"prefix", "852"}, {"name", "中国香港"}},
                         QJsonObject{{"prefix", "853"}, {"name", "中国澳门"}}, QJsonObject{{"prefix", "886"}, {"name", "中国台湾"}},
                         QJsonObject{{"prefix", "65"}, {"name", "新加坡"}}});
  }
  if (post && (p == QLatin1String("/login/code/get") || p == QLatin1String("/login/staff/code/get"))) {
    if (formValue(form, "mobileNum").isEmpty()) return envelope(QStringLiteral("1001"), QStringLiteral("请填写手机号码"));
    return ok();
  }
  if (post && (p == QLatin1String("/login/code/v2") || p == QLatin1String("/login/staff/code"))) return login(req, form);
  if (post && p == QLatin1String("/login/list")) {
    if (formValue(form, "code") != QLatin1String(kValidSmsCode)) return envelope(QStringLiteral("1002"), QStringLiteral("验证码错误"));
    return ok(staffPhotogs(formValue(form, "mobileNum")));
  }
  if (p == QLatin1String("/photog/info")) {
    if (!authorised(req)) return envelope(QStringLiteral("0001"), QStringLiteral("请先登录"));
    const QString token = req.header(QStringLiteral("sessiontoken"));
    return ok(photogJson(token_accounts_.value(token), QStringLiteral("13800138000"), token));
  }
  if (p == QLatin1String("/system/config/list")) return ok(system_config_);
  if (p == QLatin1String("/version/last")) {
    return ok(QJsonObject{{"id", 7}, {"platform", "windows"}, {"version", 100}, {"versionName", "1.0.0"}, {"desc", ""},
                          {"downUrl", ""}, {"reviewStatus", 1}, {"activeStatus", 1}, {"createTime", "1700000000000"}});
  }
  if (p == QLatin1String("/version/detail")) return ok(QJsonArray{});
  if (p == QLatin1String("/advertisement/latest")) return ok(advertisement_.isEmpty() ? QJsonValue() : QJsonValue(advertisement_));
  if (p == QLatin1String("/helper/docs")) {
    QJsonArray docs;
    for (const HelpDocument& d : kHelpDocuments) {
      docs.append(QJsonObject{{"id", QString::fromLatin1(d.id)},
                              {"name", QString::fromUtf8(d.name)},
                              {"url", helpDocumentUrl(QString::fromLatin1(d.id))}});
    }
    return ok(docs);
  }
  if (p == QLatin1String("/jigsaw/svg/template/list")) return ok(jigsawSvgTemplateList(baseUrl()));
  if (p == QLatin1String("/network/ipv6/ping")) return pingIpv6(req);
  if (p == QLatin1String("/invite/code/list")) {
    if (!authorised(req)) return envelope(QStringLiteral("0001"), QStringLiteral("请先登录"));
    QJsonArray codes;
    for (int i = 0; i < invite_batches_ * 3; ++i) {
      codes.append(QJsonObject{{"code", QStringLiteral("ZV%1").arg(1000 + i)}, {"status", i % 3 == 0 ? 1 : 0},
                               {"createTime", qint64(1700000000000) + i * 1000}});
    }
    return ok(codes);
  }
  if (post && p == QLatin1String("/invite/code")) {
    if (!authorised(req)) return envelope(QStringLiteral("0001"), QStringLiteral("请先登录"));
    ++invite_batches_;
    return ok();
  }
  if (post && p == kShortLinkPrefix) return makeShortLink(req);
  if (p == QLatin1String("/id/photo/spec/list")) {
    // As the service lists them: categories, pixel sizes at 300 dpi and the
    // printed millimetres; one custom entry the picker never offers.
    const auto spec = [](const char* id, const char* name, const char* category, int w, int h, double wmm, double hmm) {
      QJsonObject s{{"id", id}, {"name", QString::fromUtf8(name)}, {"category", category}, {"widthPx", w},
                    {"heightPx", h}, {"dpi", 300}};
      if (wmm > 0) {
        s.insert(QStringLiteral("widthMm"), wmm);
        s.insert(QStringLiteral("heightMm"), hmm);
      }
      return s;
    };
    const QJsonArray specs{spec("one_inch", "一寸", "standard", 295, 413, 25, 35),
                           spec("two_inch", "二寸", "standard", 413, 579, 35, 49),
                           spec("small_two_inch", "小二寸", "standard", 413, 531, 35, 45),
                           spec("id_card", "身份证", "document", 358, 441, 26, 32),
                           spec("driver_license", "驾驶证", "document", 260, 378, 22, 32),
                           spec("civil_exam", "公务员考试", "exam", 295, 413, 25, 35),
                           spec("cet", "英语四六级", "exam", 144, 192, 0, 0),
                           spec("us_visa", "美国签证", "visa", 600, 600, 51, 51),
                           spec("japan_visa", "日本签证", "visa", 531, 531, 45, 45)};
    QJsonArray withCustom = specs;
    withCustom.append(QJsonObject{{"id", "custom"}, {"name", QStringLiteral("自定义尺寸")}, {"custom", true}});
    const QJsonArray categories{QJsonObject{{"id", "standard"}, {"label", QStringLiteral("常用标准")}},
                                QJsonObject{{"id", "document"}, {"label", QStringLiteral("证件办理")}},
                                QJsonObject{{"id", "exam"}, {"label", QStringLiteral("考试报名")}},
                                QJsonObject{{"id", "visa"}, {"label", QStringLiteral("签证护照")}}};
    return ok(QJsonObject{{"categories", categories}, {"specs", withCustom}});
  }
  if (p == QLatin1String("/logs/config")) {
    return HttpResponse::json(R"({"code":"0000","message":"成功","data":)" + tracking_config_ + "}");
  }
  if (post && p == QLatin1String("/logs/batch")) {
    const QJsonDocument doc = QJsonDocument::fromJson(req.body);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("events")).isArray()) {
      return HttpResponse::json(R"({"code":"1006","msg":"events missing"})");
    }
    for (const QJsonValue& e : doc.object().value(QStringLiteral("events")).toArray()) events_.append(e);
    return HttpResponse::json(R"({"code":0,"msg":"ok"})");
  }
  return HttpResponse::json(R"({"error":"not found"})", 404);
}

}  // namespace zv::standin
