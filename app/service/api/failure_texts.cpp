#include "service/api/failure_texts.h"

#include <array>

namespace zv {

namespace {

const QString kTimeout = QStringLiteral("连接服务器超时\n请检查网络是否稳定，或切换网络后重试");

struct TextRule {
  std::array<const char*, 4> needles;  // unused slots are null
  const char* message;
};

}  // namespace

QString httpFailureMessage(int status) {
  if (status == 503) return QStringLiteral("服务正在维护\n请稍后再试");
  if (status == 502) return QStringLiteral("服务暂时异常\n请稍后再试");
  if (status >= 500) return QStringLiteral("服务器繁忙\n请稍后再试");
  if (status < 400) return QStringLiteral("操作失败\n请稍后重试");
  return QStringLiteral("请求未成功\n请重试，若仍失败请联系客服");
}

bool isConnectionFailureStatus(std::optional<int> status) {
  return !status || *status == 408 || *status == 504 || *status == 599;
}

QString connectionFailureMessage(std::optional<int> status, const QString& statusText) {
  if (status && (*status == 408 || *status == 504 || *status == 599)) return kTimeout;
  static const std::array<TextRule, 8> rules{{
      {{"timeout"}, "连接服务器超时\n请检查网络是否稳定，或切换网络后重试"},
      {{"handshake", "tls", "certificate", "cert_"},
       "无法与服务器建立安全连接\n请检查电脑日期时间是否正确，关闭 VPN/系统代理，并在杀毒软件中允许本软件联网"},
      {{"failed host lookup", "no address associated with hostname", "errno = 8"},
       "找不到服务器\n请确认电脑已联网，并能正常打开网页"},
      {{"connection refused"}, "服务器暂时无响应\n请稍后再试"},
      {{"network is unreachable", "os error: 10051"}, "当前无法访问互联网\n请检查网线或 Wi-Fi 是否已连接"},
      {{"connection reset", "broken pipe", "os error: 10054"}, "网络连接意外中断\n请重新操作一次"},
      {{"proxy"},
       "代理连接失败\n若未使用代理，请在「设置 → 网络和 Internet → 代理」中关闭；若使用代理，请确认代理软件允许本软件联网"},
      {{"socketexception", "software caused connection abort", "os error: 10053"},
       "无法连接服务器\n请将本软件加入防火墙或杀毒软件的联网白名单"},
  }};
  const QString text = statusText.toLower();
  for (const TextRule& rule : rules) {
    for (const char* needle : rule.needles) {
      if (needle && text.contains(QLatin1String(needle))) return QString::fromUtf8(rule.message);
    }
  }
  return QStringLiteral("无法连接服务器\n请检查网络是否正常，并确认防火墙、代理未拦截本软件");
}

QString networkErrorStatusText(QNetworkReply::NetworkError error, const QString& errorString, bool timedOut) {
  QString phrase;
  if (timedOut) {
    phrase = QStringLiteral("timeout");
  } else {
    switch (error) {
      case QNetworkReply::TimeoutError: phrase = QStringLiteral("timeout"); break;
      case QNetworkReply::ConnectionRefusedError: phrase = QStringLiteral("connection refused"); break;
      case QNetworkReply::HostNotFoundError: phrase = QStringLiteral("failed host lookup"); break;
      case QNetworkReply::ContentReSendError:
      case QNetworkReply::RemoteHostClosedError: phrase = QStringLiteral("connection reset by peer"); break;
      case QNetworkReply::SslHandshakeFailedError: phrase = QStringLiteral("tls handshake failed"); break;
      case QNetworkReply::TemporaryNetworkFailureError:
      case QNetworkReply::NetworkSessionFailedError: phrase = QStringLiteral("network is unreachable"); break;
      case QNetworkReply::ProxyConnectionRefusedError:
      case QNetworkReply::ProxyConnectionClosedError:
      case QNetworkReply::ProxyNotFoundError:
      case QNetworkReply::ProxyTimeoutError:
      case QNetworkReply::ProxyAuthenticationRequiredError: phrase = QStringLiteral("proxy error"); break;
      case QNetworkReply::UnknownNetworkError: phrase = QStringLiteral("socketexception"); break;
      default: break;
    }
  }
  if (phrase.isEmpty()) return errorString;
  return phrase + QStringLiteral(": ") + errorString;
}

}  // namespace zv
