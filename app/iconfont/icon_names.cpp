/*
 * Maps icon values to their text names and back through one table. The enumeration value is the
 * table index, so both lists must keep the same order; a swapped pair would compile and give the
 * wrong name.
 */
#include "iconfont/icon_names.h"

#include <array>

namespace zv {

namespace {

// Too many entries fail to compile, but a missing one leaves a null pointer at the end.
constexpr std::array<const char*, kIconCount> kNames = {
    "chushimaoxian",
    "zhongzi",
    "bangzhuzhongxin",
    "mohu",
    "xiangpica",
    "chuangketie_02",
    "chuangketie",
    "tuzhangshenpi",
    "renlianguanli",
    "hezhaohuanlian",
    "heyingmingdan",
    "heyingmingdan_2",
    "hezhaohuanlian_2",
    "yasuo_tool",
    "shuiyin_1",
    "pintu",
    "renxiangkoutu_2",
    "renxiangkoutu",
    "kuaisuxuanpian_2",
    "chuanbangxiufu",
    "kuaisuxuanpian",
    "chuanbangxiufu_2",
    "zuoyoufanzhuan_huaban_1",
    "chuizhifanzhuan_huaban_1",
    "flag_checked",
    "flag_empty",
    "flag_cancel",
    "icon_question",
    "sousuobianxiao",
    "sousuofangda",
    "bianjisekuai",
    "portrait_retouch",
    "color_retouch",
    "beta",
    "qiehuanyuantu",
    "a_tuxiangchaofenbeifen_2",
    "zhinengshanxuanbeifen",
    "renlianchaoqingbeifen",
    "a_zhinengpaibanbeifen_2",
    "renlianfenpianbeifen",
    "a_renxiangcuxiubeifen_2",
    "tianjiachajian",
    "renlianchaoqing_2",
    "renlianchaoqing",
    "xuantupian",
    "a_zhinengshanxuan_2",
    "a_renxiangcuxiu_2",
    "a_zhinengpaiban_2",
    "tuxiangchaofen",
    "renlianfenpian",
    "zhinengpaiban",
    "xuanwenjianjia",
    "tuichu",
    "denglu",
    "renxiangcuxiu",
    "a_tuxiangchaofen_2",
    "a_renlianfenpian_2",
    "zhinengshanxuan",
};

}  // namespace

// Indexes without a range check, so the value must lie between 0 and kIconCount - 1.
QString iconName(IconNames name) { return QString::fromLatin1(kNames[size_t(name)]); }

QString iconNamesText(IconNames name) { return QStringLiteral("IconNames.") + iconName(name); }

std::optional<IconNames> iconNamesFromText(const QString& text) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    // The match is exact and case-sensitive: "mohu" gives index 3, while "IconNames.mohu" runs
    // through the table and gives nothing.
    if (text == QLatin1String(kNames[i])) return IconNames(int(i));
  }
  return std::nullopt;
}

}  // namespace zv
