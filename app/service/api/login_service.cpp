/*
 * Sends the login forms and turns the replies into typed results. Each POST builds its form
 * through withPrefix() and attaches a continuation that reads the reply: the two code requests
 * keep only code and message, the others also read `data`. A code that reports failure does not by
 * itself fail the future in statusOnly(), so callers must look at the result's code.
 */
#include "service/api/login_service.h"

#include <QCoreApplication>

namespace zv {

namespace {

// Leaves `data` unread, so a payload of an unexpected kind cannot turn an SMS request into an
// error.
ApiResult<NoPayload> statusOnly(const QJsonObject& reply) {
  ApiResult<NoPayload> r;
  r.code = replyCode(reply);
  r.message = replyMessage(reply);
  return r;
}

// A null or missing `data` throws here too, since isObject() is false for both.
Photog readPhotog(const QJsonValue& v) {
  if (!v.isObject()) throw ApiTypeError(QStringLiteral("data: expected object"));
  return Photog::fromJson(v.toObject());
}

QList<PhotogSimple> readPhotogSimples(const QJsonValue& v) {
  QList<PhotogSimple> out;
  // One entry that is not an object fails the whole list; none is skipped.
  for (const QJsonValue& e : json::objectList(v, QStringLiteral("data"))) out << PhotogSimple::fromJson(e.toObject());
  return out;
}

}  // namespace

QVariantMap LoginService::withPrefix(QVariantMap form, const QString& mobileNumPrefix) {
  // The comparison is exact: "86" leaves the form as it was, "852" adds mobileNumPrefix=852, and
  // an empty prefix is sent as an empty field. The form is taken by value, so the caller's map
  // does not change.
  if (mobileNumPrefix != QLatin1String("86")) form.insert(QStringLiteral("mobileNumPrefix"), mobileNumPrefix);
  return form;
}

QFuture<QList<MobileNumPrefix>> LoginService::getMobileNumPrefixList() {
  return getData(QStringLiteral("/login/prefix/list")).then([](const QJsonObject& reply) {
    QList<MobileNumPrefix> out;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // Has to come before objectList(), which would throw for a null or missing list.
    if (json::isAbsent(data)) return out;
    for (const QJsonValue& e : json::objectList(data, QStringLiteral("data"))) out << MobileNumPrefix::fromJson(e.toObject());
    return out;
  });
}

QFuture<ApiResult<NoPayload>> LoginService::getCode(const QString& mobileNum, const QString& mobileNumPrefix) {
  return postData(QStringLiteral("/login/code/get"), withPrefix({{"mobileNum", mobileNum}}, mobileNumPrefix))
      .then(statusOnly);
}

// Differs from getCode() only in the path; number and prefix are handled the same way.
QFuture<ApiResult<NoPayload>> LoginService::getStaffCode(const QString& mobileNum, const QString& mobileNumPrefix) {
  return postData(QStringLiteral("/login/staff/code/get"), withPrefix({{"mobileNum", mobileNum}}, mobileNumPrefix))
      .then(statusOnly);
}

QFuture<ApiResult<Photog>> LoginService::loginByCode(const QString& mobileNum, const QString& code,
                                                     const QString& mobileNumPrefix,
                                                     const std::optional<QString>& inviteCode) {
  QVariantMap form = withPrefix({{"mobileNum", mobileNum}, {"code", code}}, mobileNumPrefix);
  // No invite code and an empty one are treated alike: the field is left out, not sent empty.
  if (inviteCode && !inviteCode->isEmpty()) form.insert(QStringLiteral("inviteCode"), *inviteCode);
  return postData(QStringLiteral("/login/code/v2"), form).then([](const QJsonObject& reply) {
    return ApiResult<Photog>::fromJson(reply, readPhotog);
  });
}

// Sends the same fields as loginByCode() without an invite code, but reads `data` as a list of
// entries instead of one Photog.
QFuture<ApiResult<QList<PhotogSimple>>> LoginService::getPhotogByStaff(const QString& mobileNum, const QString& code,
                                                                       const QString& mobileNumPrefix) {
  return postData(QStringLiteral("/login/list"), withPrefix({{"mobileNum", mobileNum}, {"code", code}}, mobileNumPrefix))
      .then([](const QJsonObject& reply) { return ApiResult<QList<PhotogSimple>>::fromJson(reply, readPhotogSimples); });
}

QFuture<ApiResult<Photog>> LoginService::loginStaffByCode(qint64 gid, const QString& mobileNum, const QString& code,
                                                          const QString& mobileNumPrefix) {
  // The fields of getPhotogByStaff() plus the gid, which the caller has to supply; the reply is
  // then read as one Photog, as in loginByCode().
  const QVariantMap form =
      withPrefix({{"gid", gid}, {"mobileNum", mobileNum}, {"code", code}}, mobileNumPrefix);
  return postData(QStringLiteral("/login/staff/code"), form).then([](const QJsonObject& reply) {
    return ApiResult<Photog>::fromJson(reply, readPhotog);
  });
}

}  // namespace zv
