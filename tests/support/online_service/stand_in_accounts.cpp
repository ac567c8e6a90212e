#include "online_service/stand_in_accounts.h"

namespace zv::standin {

QJsonObject photogJson(qint64 id, const QString& mobile, const QString& token) {
  const QJsonObject level{{"id", 2},          {"type", 1},       {"title", "专业版"},
                          {"tag", "https://img.example.invalid/level2.png"},
                          {"storage", 1024},  {"rate", 5},       {"orderNum", 2},
                          {"isDefault", 0},   {"priceList", QJsonArray{}}};
  const QJsonObject wallet{{"photogId", id}, {"income", 0}, {"withdraw", 0}, {"balance", 1200},
                           {"balanceFroze", 0}, {"account", "6222000011112222"}, {"name", "张三"}};
  return {{"id", id},
          {"sessionToken", token},
          {"password", "never-store-me"},
          {"mobileNum", mobile},
          {"mobileNumPrefix", "86"},
          {"avatar", ""},
          {"nickname", id == kPhotogId ? "演示摄影师" : QStringLiteral("摄影师%1").arg(id)},
          {"infoCover", ""},
          {"platform", "windows"},
          {"storage", 1024},
          {"storageUsed", 12},
          {"lastUpdateTime", "1700000000000"},
          {"createTime", qint64(1700000000000)},
          {"wallet", wallet},
          {"level", level},
          {"isAiSeed", "true"},
          {"aiSeedDay", 12}};
}

QJsonObject staffJson(qint64 staffId, qint64 gid, const QString& mobile) {
  return {{"id", staffId}, {"gid", gid}, {"mobileNum", mobile}, {"avatar", ""}, {"nickname", "前台小王"},
          {"roles", "pick"}, {"lastUpdateTime", qint64(1700000000000)}, {"createTime", qint64(1700000000000)}};
}

QJsonArray staffPhotogs(const QString& staffMobile) {
  if (staffMobile == QLatin1String(kStaffMobile)) {
    return {QJsonObject{{"id", kPhotogId}, {"avatar", ""}, {"nickname", "演示摄影师"}, {"mobileNum", kPhotogMobile}},
            QJsonObject{{"id", 1002}, {"avatar", ""}, {"nickname", "第二家影楼"}, {"mobileNum", "13800138001"}}};
  }
  if (staffMobile == QLatin1String(kSingleStaffMobile)) {
    return {QJsonObject{{"id", kPhotogId}, {"avatar", ""}, {"nickname", "演示摄影师"}, {"mobileNum", kPhotogMobile}}};
  }
  return {};
}

}  // namespace zv::standin
