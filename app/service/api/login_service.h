// The login endpoints. Every POST is a form; the prefix "86" is never sent.
// None of them is repeated automatically: a second SMS or a second use of a
// code is not harmless.
#pragma once

#include "service/api/account_parts.h"
#include "service/api/api_result.h"
#include "service/api/base_service.h"
#include "service/api/photog.h"

#include <QFuture>
#include <QList>
#include <optional>

namespace zv {

struct NoPayload {};

class LoginService : public BaseService {
 public:
  using BaseService::BaseService;

  // An empty list when `data` is absent or null, whatever the code.
  QFuture<QList<MobileNumPrefix>> getMobileNumPrefixList();
  QFuture<ApiResult<NoPayload>> getCode(const QString& mobileNum, const QString& mobileNumPrefix);
  QFuture<ApiResult<NoPayload>> getStaffCode(const QString& mobileNum, const QString& mobileNumPrefix);
  QFuture<ApiResult<Photog>> loginByCode(const QString& mobileNum, const QString& code, const QString& mobileNumPrefix,
                                         const std::optional<QString>& inviteCode = std::nullopt);
  QFuture<ApiResult<QList<PhotogSimple>>> getPhotogByStaff(const QString& mobileNum, const QString& code,
                                                           const QString& mobileNumPrefix);
  QFuture<ApiResult<Photog>> loginStaffByCode(qint64 gid, const QString& mobileNum, const QString& code,
                                              const QString& mobileNumPrefix);

  // The form of a login request: the prefix left out when it is "86".
  static QVariantMap withPrefix(QVariantMap form, const QString& mobileNumPrefix);
};

}  // namespace zv
