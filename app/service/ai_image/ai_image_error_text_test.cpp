/*
 * Pins the exact wording and the order of the error rules. A table drives friendlyAiImageApiError
 * through its branches, a second test checks the 160-character limit on details, and a third
 * checks how text is taken from exceptions and how size complaints are recognised.
 */
#include "service/ai_image/ai_image_error_text.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/native/engine_errors.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using P = AiImageApiProvider;

TEST(AiImageErrorText, RulesPickTheFirstMatchingMessage) {
  const QString relayB = QString::fromUtf8(kRelayServiceBName);
  const QString relayA = QString::fromUtf8(kRelayServiceAName);
  const QString moderation =
      QStringLiteral("内容审核未通过：图片或提示词可能触发了服务商安全策略，请修改提示词或缩小选区后重试");
  const QString relayBToken = QStringLiteral("不要使用默认令牌，请在") + relayB +
                              QStringLiteral("控制台「新增令牌」，计费选「按量」，分组选 Sora2Official 或 GPTImage2 Enterprise。");
  struct Case {
    const char* what;
    QString error;
    std::optional<P> provider;
    QString api;
    std::optional<int> status;
    QString expected;
  };
  // Several rows guard the order of the rules rather than a single one. The first has both a 401
  // and a time-out, and "Host not found" must count as a connection failure, not a 404. The 402
  // rows reach the quota rule through their words alone, since no rule tests for that status.
  // "参考图不存在：a.jpg" mentions a reference image but must not be taken for a size complaint.
  const Case cases[] = {
      {"401 wins over a time-out", "TimeoutException: timed out", std::nullopt, {}, 401,
       "API Key 无效或未授权，请检查设置中的 Key 是否正确"},
      {"reset, official Google", "ClientException: Connection reset by peer", P::googleAiOfficial, {}, std::nullopt,
       "无法连接到 Google AI 官方服务，请检查网络与代理；中国大陆用户建议选择中转站"},
      {"refused, relay", "Connection refused", P::relayServiceA, {}, std::nullopt,
       "无法连接到 " + relayA + " 服务，请检查网络、代理或 Base URL 后重试"},
      {"refused, unknown", "ClientException: Host not found", std::nullopt, {}, std::nullopt,
       "无法连接到 API 服务器，请检查 Base URL、网络、代理或防火墙后重试"},
      {"time-out", "TimeoutException: reading timed out after 5 ms", std::nullopt, {}, std::nullopt,
       "请求超时，请检查网络后重试"},
      {"502 with relay", "HTTP 502", P::relayServiceA, {}, 502, "当前 API 服务商（" + relayA + "）暂时无法响应，请稍后重试"},
      {"502 without provider", "HTTP 502", std::nullopt, {}, 502, "当前调用的 API 服务商暂时无法响应，请稍后重试"},
      {"404", "HTTP 404", std::nullopt, {}, 404, "接口或模型不可用，请检查服务商与模型是否支持当前功能"},
      {"429", "HTTP 429", std::nullopt, "Rate limit reached", 429, "请求过于频繁，请稍后再试"},
      {"quota, relay B", "HTTP 402", P::relayServiceB, "insufficient balance", 402,
       "账户余额不足或计费方式不匹配，请确认已按文档新增按量令牌并充值"},
      {"quota", "HTTP 402", P::openAiOfficial, "You exceeded your current quota", 402, "账户余额不足或额度已用完，请充值后重试"},
      {"400 size multiple of 16", "HTTP 400", P::openAiOfficial,
       "Invalid value: the size must be a multiple of 16 (divisible by 16)", 400, "选区尺寸不符合要求，请调整框选后再试。"},
      {"engine aspect code", "OGP_AI_SIZE:selection_aspect:3.85", std::nullopt, {}, std::nullopt,
       "框选区域太细长了，长短边比例不能超过 3:1。\n请把较短的一边拉大一些后再试。"},
      {"engine small code", "OGP_AI_SIZE:selection_too_small", std::nullopt, {}, std::nullopt,
       "框选区域太小了，请扩大选区后再试。"},
      {"reference too small", "OGP_AI_SIZE:reference_too_small", std::nullopt, {}, std::nullopt,
       "参考图太小或太细长（长短边比例不能超过 3:1），请换一张后再试。"},
      {"reference invalid", "OGP_AI_SIZE:reference_invalid:4000x100", std::nullopt, {}, std::nullopt,
       "参考图尺寸不符合要求，请换一张后再试。"},
      {"403 safety", "HTTP 403", P::openAiOfficial, "Your request was rejected by the safety system.", 403,
       moderation + "\n详情：Your request was rejected by the safety system."},
      {"403 relay B", "HTTP 403", P::relayServiceB, "no such thing", 403, relayBToken + "\n详情：no such thing"},
      {"403 permission", "HTTP 403", P::openAiOfficial, "Permission denied for images", 403,
       "API Key 权限不足：当前 Key 可能没有图像编辑接口权限，请在服务商控制台确认令牌类型与分组设置\n详情：Permission denied "
       "for images"},
      {"403 short detail", "HTTP 403", std::nullopt, "Region locked", 403, "请求被拒绝：Region locked"},
      {"403 bare", "HTTP 403", std::nullopt, {}, 403,
       "请求被拒绝（403）：请检查 API Key 是否具有图像编辑权限；若图片含人物，也可能被内容审核拦截"},
      {"relay B token words", "令牌分组错误", P::relayServiceB, {}, std::nullopt, relayBToken},
      {"no image passes through", "API 未返回图片数据", std::nullopt, {}, std::nullopt, "API 未返回图片数据"},
      {"api detail", "HTTP 400", std::nullopt, "bad prompt", 400, "API 返回错误\n详情：bad prompt"},
      {"short text", "参考图不存在：a.jpg", std::nullopt, {}, std::nullopt, "参考图不存在：a.jpg"},
      {"418 empty body", "HTTP 418", std::nullopt, {}, 418, "API 请求失败（418），请检查设置与网络后重试"},
      {"nothing usable", QString(161, QLatin1Char('x')), std::nullopt, {}, std::nullopt,
       "AI 重绘失败，请检查 API 设置与网络后重试"},
  };
  for (const Case& c : cases) {
    // The expectation below sits on one line for the whole table, so the trace is what names the
    // failing row. EXPECT_EQ lets the remaining rows run after a failure.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(friendlyAiImageApiError(c.error, c.provider, c.api, c.status), c.expected);
  }
}

TEST(AiImageErrorText, DetailOf160CharactersIsAppendedAnd161IsNot) {
  // A run of "d" contains none of the rule words, so both texts pass the moderation and permission
  // checks and reach the last two returns of the 403 helper, where only the length decides.
  const QString d160(160, QLatin1Char('d'));
  const QString d161(161, QLatin1Char('d'));
  const QString base = QStringLiteral("请求被拒绝（403）：请检查 API Key 是否具有图像编辑权限；若图片含人物，也可能被内容审核拦截");
  EXPECT_EQ(friendlyAiImageApiError(QStringLiteral("HTTP 403"), std::nullopt, d160, 403), "请求被拒绝：" + d160);
  EXPECT_EQ(friendlyAiImageApiError(QStringLiteral("HTTP 403"), std::nullopt, d161, 403), base);
  // "blocked " has 8 characters and 152 more make 160. The word leads to the moderation message,
  // which tests the limit where a detail is appended: one more letter drops the detail and keeps
  // the message.
  const QString safety = QStringLiteral("blocked ") + QString(152, QLatin1Char('s'));
  ASSERT_EQ(safety.size(), 160);
  EXPECT_TRUE(friendlyAiImageApiError(QStringLiteral("HTTP 403"), std::nullopt, safety, 403).endsWith("\n详情：" + safety));
  EXPECT_FALSE(
      friendlyAiImageApiError(QStringLiteral("HTTP 403"), std::nullopt, safety + "s", 403).contains(QStringLiteral("详情")));
}

TEST(AiImageErrorText, ErrorValuesGiveTheirMessageAndSizeCodesAreFound) {
  const std::exception_ptr engine =
      std::make_exception_ptr(EngineException(QStringLiteral("OGP_AI_SIZE:selection_aspect:4.2")));
  EXPECT_EQ(aiImageErrorText(engine), "OGP_AI_SIZE:selection_aspect:4.2");
  EXPECT_TRUE(isAiImageSizeConstraintError(engine));
  // The code is cut out of the middle of a sentence: the value "4000x100" ends at the space, and
  // the words on both sides are left out.
  EXPECT_EQ(extractOgpAiSizeErrorCode(QStringLiteral("engine: OGP_AI_SIZE:reference_invalid:4000x100 at x")),
            "OGP_AI_SIZE:reference_invalid:4000x100");
  // The printed form has to give the same text as the exception object would: the wrapper goes and
  // the message inside stays.
  EXPECT_EQ(aiImageErrorText(QStringLiteral("EngineException(decode reference image)")), "decode reference image");
  EXPECT_EQ(aiImageErrorText(QStringLiteral("StateError: Exception: broken")), "broken");
  // A plain transport failure must not be taken for a size problem, or it would be shown in the
  // wrong place.
  EXPECT_FALSE(isAiImageSizeConstraintError(std::make_exception_ptr(std::runtime_error("connection reset"))));
  // No engine code and no known phrase here: the text counts only because dimensions and the word
  // "size" occur together.
  EXPECT_TRUE(isAiImageSizeConstraintError(QStringLiteral("output 4000 x 100 size not allowed")));
  // The generic 403 text holds "403" and "审核": worded again it reads as moderation.
  const QString generic = friendlyAiImageApiError(QStringLiteral("HTTP 403"), std::nullopt, {}, 403);
  // The text also contains "权限", a permission word, so this holds only while the moderation words
  // are tested before the permission words.
  EXPECT_TRUE(friendlyAiImageApiError(generic, std::nullopt).startsWith(QStringLiteral("内容审核未通过")));
}

}  // namespace
}  // namespace zv
