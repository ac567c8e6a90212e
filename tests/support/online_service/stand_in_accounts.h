// The accounts the stand-in knows, as the online service sends them.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zv::standin {

inline constexpr const char* kValidSmsCode = "123456";
// A main account.
inline constexpr const char* kPhotogMobile = "13800138000";
inline constexpr qint64 kPhotogId = 1001;
// A staff member who may enter two photographers' accounts.
inline constexpr const char* kStaffMobile = "13900139000";
// A staff member who may enter one account.
inline constexpr const char* kSingleStaffMobile = "13700137000";
inline constexpr qint64 kStaffId = 501;

// A full account record; `password` is sent too, as careless services do.
QJsonObject photogJson(qint64 id, const QString& mobile, const QString& token);
QJsonObject staffJson(qint64 staffId, qint64 gid, const QString& mobile);
QJsonArray staffPhotogs(const QString& staffMobile);

}  // namespace zv::standin
