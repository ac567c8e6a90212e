/*
 * Turns a failed AI image request into one Chinese message for the user. The text is taken from
 * the exception, joined with the service's own message, lower-cased and run through a ladder of
 * rules on HTTP status and words. The first rule that matches decides the wording, so moving a
 * rule changes messages. Size complaints and 403 replies have helpers of their own, and text that
 * no rule knows is shown as it is when short enough, else replaced by a general message.
 */
#include "service/ai_image/ai_image_error_text.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/native/engine_errors.h"

#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

namespace zv {

namespace {

const QString kAspectMessage =
    QStringLiteral("框选区域太细长了，长短边比例不能超过 3:1。\n请把较短的一边拉大一些后再试。");
const QString kTooSmallMessage = QStringLiteral("框选区域太小了，请扩大选区后再试。");
const QString kReferenceInvalidMessage = QStringLiteral("参考图尺寸不符合要求，请换一张后再试。");
const QString kSelectionInvalidMessage = QStringLiteral("选区尺寸不符合要求，请调整框选后再试。");

// Captures a reason and an optional value: "OGP_AI_SIZE:selection_aspect:3.85" gives
// "selection_aspect" and "3.85". The value may also be a size such as "4000x100".
const QRegularExpression& sizeCodePattern() {
  static const QRegularExpression re(
      QStringLiteral("OGP_AI_SIZE:([a-z_]+)(?::([0-9]+(?:\\.[0-9]+)?(?:x[0-9]+)?))?"));
  return re;
}

// Both numbers need two to five digits, so "4000 x 100" counts as dimensions while a ratio such as
// "3x1" does not.
const QRegularExpression& dimensionPattern() {
  static const QRegularExpression re(QStringLiteral("\\b\\d{2,5}\\s*[x×]\\s*\\d{2,5}\\b"));
  return re;
}

// Only the words are lower-cased here, so the caller must pass lower-cased text whenever the words
// hold Latin letters. Chinese words match either way.
bool containsAny(const QString& lower, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (lower.contains(QString::fromUtf8(w).toLower())) return true;
  }
  return false;
}

QString relayBTokenMessage() {
  return QStringLiteral("不要使用默认令牌，请在") + QString::fromUtf8(kRelayServiceBName) +
         QStringLiteral("控制台「新增令牌」，计费选「按量」，分组选 Sora2Official 或 GPTImage2 Enterprise。");
}

// The limit is inclusive: 160 characters pass, 161 do not. Text that begins with a status, such as
// "HTTP 418", is turned down too, so that the caller goes on to a worded message instead of
// showing the bare number.
bool isShortPresentable(const QString& text) {
  if (text.size() > 160) return false;
  if (text.contains(QLatin1String("#0 ")) || text.contains(QLatin1String("package:"))) return false;
  static const QRegularExpression httpStatus(QStringLiteral("^HTTP\\s*\\d{3}\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
  return !httpStatus.match(text.trimmed()).hasMatch();
}

QString withApiDetail(const QString& message, const QString& detail) {
  if (!detail.isEmpty() && isShortPresentable(detail) && !message.contains(detail)) {
    return message + QStringLiteral("\n详情：") + detail;
  }
  return message;
}

bool isSizeConstraint(const QString& lower, const QString& apiMessage, const QString& text) {
  const QString s = lower + QLatin1Char(' ') + apiMessage.toLower() + QLatin1Char(' ') + text.toLower();
  if (s.contains(QLatin1String("ogp_ai_size:"))) return true;
  if (containsAny(s, {"选区尺寸不符合", "选区过于细长", "选区尺寸过小", "选区无法满足", "选区过小", "参考图尺寸不符合",
                      "参考图过小", "参考图过小或比例过扁", "上传规划失败", "aspect ratio", "must be divisible by 16",
                      "divisible by 16", "invalid size", "unsupported size", "too many pixels", "too few pixels",
                      "min pixels", "max pixels", "655360", "8294400"})) {
    return true;
  }
  const bool dims = dimensionPattern().match(s).hasMatch();
  // These words are too general to prove a size problem alone, so a second sign is needed: a size
  // word, or dimensions as in "invalid value 4000x100".
  if (containsAny(s, {"invalid value", "invalid_value", "size must", "resolution"}) &&
      (containsAny(s, {"size", "pixel", "aspect", "width", "height", "尺寸", "像素"}) || dims)) {
    return true;
  }
  return dims && containsAny(s, {"size", "dimension", "width", "height", "像素", "尺寸"});
}

QString sizeConstraintUserMessage(const QString& text) {
  // An engine code names its reason exactly, so it is read before the wording is searched. A
  // reason without a message of its own gets the general selection text.
  const QRegularExpressionMatch m = sizeCodePattern().match(text);
  if (m.hasMatch()) {
    const QString reason = m.captured(1);
    if (reason == QLatin1String("selection_aspect")) return kAspectMessage;
    if (reason == QLatin1String("selection_too_small")) return kTooSmallMessage;
    if (reason == QLatin1String("reference_too_small")) {
      return QStringLiteral("参考图太小或太细长（长短边比例不能超过 3:1），请换一张后再试。");
    }
    if (reason == QLatin1String("reference_invalid")) return kReferenceInvalidMessage;
    return kSelectionInvalidMessage;
  }
  const QString t = text.trimmed();
  static const QRegularExpression approxRatio(QStringLiteral("约\\s*\\d+(\\.\\d+)?:1"));
  // Tested before the aspect wording, so that a reference image described as too narrow is not
  // reported as a fault of the selection.
  if (t.contains(QStringLiteral("参考图"))) return kReferenceInvalidMessage;
  if (t.contains(QStringLiteral("过于细长")) || approxRatio.match(t).hasMatch()) return kAspectMessage;
  if (containsAny(t, {"选区尺寸过小", "选区无法满足", "选区过小"})) return kTooSmallMessage;
  return kSelectionInvalidMessage;
}

QString messageFor403(const QString& lower, const QString& apiMessage, std::optional<AiImageApiProvider> provider) {
  const QString detail = apiMessage.trimmed();
  const QString s = lower + QLatin1Char(' ') + detail.toLower();
  // Moderation comes first for every provider, relay B included. After it, relay B gets its token
  // advice for whatever else a 403 says, so the permission words below only matter for other
  // providers or an unknown one.
  if (containsAny(s, {"content policy", "content_policy", "moderation", "safety", "blocked", "inappropriate", "nsfw",
                      "violat", "审核", "违规", "敏感"})) {
    return withApiDetail(
        QStringLiteral("内容审核未通过：图片或提示词可能触发了服务商安全策略，请修改提示词或缩小选区后重试"), detail);
  }
  if (provider == AiImageApiProvider::relayServiceB) return withApiDetail(relayBTokenMessage(), detail);
  if (containsAny(s, {"permission", "forbidden", "access denied", "not allowed", "no access", "scope", "无权", "权限",
                      "令牌", "token group", "分组", "按量", "按次", "enterprise", "sora2official"})) {
    return withApiDetail(
        QStringLiteral("API Key 权限不足：当前 Key 可能没有图像编辑接口权限，请在服务商控制台确认令牌类型与分组设置"),
        detail);
  }
  if (!detail.isEmpty() && isShortPresentable(detail)) return QStringLiteral("请求被拒绝：") + detail;
  return QStringLiteral("请求被拒绝（403）：请检查 API Key 是否具有图像编辑权限；若图片含人物，也可能被内容审核拦截");
}

}  // namespace

QString aiImageErrorText(const QString& printed) {
  static const QRegularExpression engineForm(QStringLiteral("^EngineException\\((.*)\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = engineForm.match(printed.trimmed());
  if (m.hasMatch()) return m.captured(1).trimmed();
  QString t = printed;
  // Each prefix is removed once, in this order, so "StateError: Exception: broken" becomes
  // "broken".
  for (const QString& prefix : {QStringLiteral("StateError: "), QStringLiteral("Exception: ")}) {
    const int at = t.indexOf(prefix);
    if (at >= 0) t.remove(at, prefix.size());
  }
  return t.trimmed();
}

QString aiImageErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const AiImageError& e) {
    return e.message().trimmed();
  } catch (const AiImageTransportError& e) {
    // Must not go through the prefix stripping used for other exceptions: that would find
    // "Exception: " inside "ClientException: " and cut up the very word the connection rule looks
    // for.
    return e.text().trimmed();
  } catch (const EngineException& e) {
    return e.message().trimmed();
  } catch (const std::exception& e) {
    return aiImageErrorText(QString::fromUtf8(e.what()));
  } catch (...) {
    return {};
  }
}

QString friendlyAiImageApiError(const QString& errorText, std::optional<AiImageApiProvider> provider,
                                const QString& apiMessage, std::optional<int> statusCode) {
  const QString t = errorText.trimmed();
  const QString api = apiMessage.trimmed();
  const QString m = api.isEmpty() ? t : t + QLatin1Char(' ') + api;
  const QString l = m.toLower();
  // 0 stands for a missing status and meets none of the numeric tests, which leaves the decision
  // to the words. The last step looks at statusCode itself to tell a missing status from a real
  // one.
  const int status = statusCode.value_or(0);

  if (status == 401 || containsAny(l, {"401", "invalid api key", "incorrect api key", "unauthorized"})) {
    return QStringLiteral("API Key 无效或未授权，请检查设置中的 Key 是否正确");
  }
  // Has to stay ahead of the 404 rule: "ClientException: Host not found" also contains "not found"
  // and would otherwise be blamed on the endpoint or model.
  if (containsAny(l, {"socketexception", "clientexception", "connection refused", "connection reset",
                      "connection closed", "failed host lookup", "network is unreachable", "handshake", "bad_decrypt",
                      "bad_record_mac", "software caused connection abort"})) {
    if (!provider) return QStringLiteral("无法连接到 API 服务器，请检查 Base URL、网络、代理或防火墙后重试");
    const QString name = providerDisplayName(*provider);
    if (providerIsOfficial(*provider)) {
      return QStringLiteral("无法连接到 ") + name + QStringLiteral(" 官方服务，请检查网络与代理；中国大陆用户建议选择中转站");
    }
    return QStringLiteral("无法连接到 ") + name + QStringLiteral(" 服务，请检查网络、代理或 Base URL 后重试");
  }
  if (containsAny(l, {"timeout", "timed out"})) return QStringLiteral("请求超时，请检查网络后重试");
  // Finds a server error that is only in the text, such as "HTTP 502" passed without a status
  // code.
  static const QRegularExpression http5xx(QStringLiteral("\\bhttp\\s*5\\d{2}\\b"));
  if (status >= 500 || containsAny(l, {"bad gateway", "gateway timeout", "service unavailable", "openresty"}) ||
      http5xx.match(l).hasMatch()) {
    if (!provider) return QStringLiteral("当前调用的 API 服务商暂时无法响应，请稍后重试");
    return QStringLiteral("当前 API 服务商（") + providerDisplayName(*provider) + QStringLiteral("）暂时无法响应，请稍后重试");
  }
  if (status == 404 || containsAny(l, {"404", "model_not_found", "not found"})) {
    return QStringLiteral("接口或模型不可用，请检查服务商与模型是否支持当前功能");
  }
  if (status == 429 || containsAny(l, {"429", "rate limit", "too many requests"})) {
    return QStringLiteral("请求过于频繁，请稍后再试");
  }
  if (containsAny(l, {"insufficient", "quota", "balance", "余额", "exceeded your current quota", "billing"})) {
    if (provider == AiImageApiProvider::relayServiceB) {
      return QStringLiteral("账户余额不足或计费方式不匹配，请确认已按文档新增按量令牌并充值");
    }
    return QStringLiteral("账户余额不足或额度已用完，请充值后重试");
  }
  // Only the error text is passed on, so with "HTTP 400" and a size complaint in the API's message
  // the result is the general selection text.
  if (isSizeConstraint(l, api, t)) return sizeConstraintUserMessage(t);
  // Catches token and billing-group complaints from relay B that come without a 403, such as
  // "令牌分组错误".
  if (provider == AiImageApiProvider::relayServiceB &&
      containsAny(l, {"分组", "按量", "按次", "token group", "sora2official", "enterprise", "令牌"})) {
    return relayBTokenMessage();
  }
  if (status == 403 || containsAny(l, {"403", "content policy", "moderation", "safety"})) {
    return messageFor403(l, api, provider);
  }
  // Returned whole, without the length check that the two steps below apply.
  if (containsAny(l, {"未返回图片", "无法解码", "base url 未配置"})) return m;
  // The service's own message is preferred to the error text: "HTTP 400" with "bad prompt" shows
  // "bad prompt" as the detail.
  if (!api.isEmpty() && isShortPresentable(api)) return withApiDetail(QStringLiteral("API 返回错误"), api);
  if (!t.isEmpty() && isShortPresentable(t)) return t;
  if (!statusCode) return QStringLiteral("AI 重绘失败，请检查 API 设置与网络后重试");
  return QStringLiteral("API 请求失败（") + QString::number(status) + QStringLiteral("），请检查设置与网络后重试");
}

QString friendlyAiImageApiError(const std::exception_ptr& error, std::optional<AiImageApiProvider> provider,
                                const QString& apiMessage, std::optional<int> statusCode) {
  return friendlyAiImageApiError(aiImageErrorText(error), provider, apiMessage, statusCode);
}

// Gives the code without the text around it: from "engine: OGP_AI_SIZE:selection_aspect:4.2 at x"
// it returns "OGP_AI_SIZE:selection_aspect:4.2".
std::optional<QString> extractOgpAiSizeErrorCode(const QString& errorText) {
  const QRegularExpressionMatch m = sizeCodePattern().match(errorText);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(0);
}

bool isAiImageSizeConstraintError(const QString& errorText) {
  if (extractOgpAiSizeErrorCode(errorText)) return true;
  return isSizeConstraint(errorText.toLower(), QString(), errorText);
}

bool isAiImageSizeConstraintError(const std::exception_ptr& error) {
  return isAiImageSizeConstraintError(aiImageErrorText(error));
}

}  // namespace zv
