#include "service/errors/io_failure_text.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zv {

namespace {

struct IoCause {
  int code;
  const char* english;  // the C library's text for the code
  const char* chinese;
};

// Linux error numbers; the texts a file operation can meet.
constexpr IoCause kCauses[] = {
    {1, "Operation not permitted", "没有权限"},
    {2, "No such file or directory", "文件不存在"},
    {4, "Interrupted system call", "操作被中断"},
    {5, "Input/output error", "读写磁盘时出错"},
    {6, "No such device or address", "设备不存在"},
    {9, "Bad file descriptor", "文件已被关闭"},
    {11, "Resource temporarily unavailable", "系统繁忙，请稍后重试"},
    {12, "Cannot allocate memory", "内存不足"},
    {13, "Permission denied", "没有权限"},
    {16, "Device or resource busy", "文件正被占用"},
    {19, "No such device", "设备不存在"},
    {17, "File exists", "文件已存在"},
    {18, "Invalid cross-device link", "不能跨磁盘移动"},
    {20, "Not a directory", "路径中有一级不是文件夹"},
    {21, "Is a directory", "这是文件夹，不是文件"},
    {22, "Invalid argument", "参数无效"},
    {23, "Too many open files in system", "同时打开的文件过多"},
    {24, "Too many open files", "同时打开的文件过多"},
    {26, "Text file busy", "文件正被占用"},
    {27, "File too large", "文件过大"},
    {28, "No space left on device", "磁盘空间不足"},
    {30, "Read-only file system", "磁盘为只读，无法写入"},
    {32, "Broken pipe", "连接已断开"},
    {36, "File name too long", "文件名过长"},
    {38, "Function not implemented", "系统不支持此操作"},
    {39, "Directory not empty", "文件夹不是空的"},
    {40, "Too many levels of symbolic links", "链接层数过多"},
    {61, "No data available", "没有数据"},
    {71, "Protocol error", "通信出错"},
    {75, "Value too large for defined data type", "文件过大"},
    {84, "Invalid or incomplete multibyte or wide character", "文件名含有无法识别的字符"},
    {95, "Operation not supported", "系统不支持此操作"},
    {98, "Address already in use", "端口已被占用"},
    {99, "Cannot assign requested address", "无法使用该网络地址"},
    {100, "Network is down", "网络已断开"},
    {101, "Network is unreachable", "网络不可达"},
    {103, "Software caused connection abort", "连接已中断"},
    {104, "Connection reset by peer", "连接被对方断开"},
    {107, "Transport endpoint is not connected", "网络连接已断开"},
    {110, "Connection timed out", "连接超时"},
    {111, "Connection refused", "连接被拒绝"},
    {112, "Host is down", "对方主机未开机"},
    {113, "No route to host", "无法连接到对方主机"},
    {116, "Stale file handle", "网络上的文件已失效"},
    {122, "Disk quota exceeded", "磁盘配额已用完"},
    {125, "Operation canceled", "操作已取消"},
};

// Where a path starts in an engine text: a separator or a drive after a
// space or a colon (the texts put the path after their Chinese words).
qsizetype pathStart(const QString& head) {
  static const QRegularExpression re(QStringLiteral(R"((?:^| |：)(/|[A-Za-z]:[\\/]))"));
  const QRegularExpressionMatch m = re.match(head);
  return m.hasMatch() ? m.capturedStart(1) : -1;
}

// The RAW decoder's error kinds as the engine names them ("libraw error:
// DataError"), in the user's words.
constexpr std::pair<const char*, const char*> kRawKinds[] = {
    {"FileUnsupported", "不是可识别的 RAW 文件"},
    {"DataError", "RAW 数据已损坏"},
    {"IoError", "读取文件时出错"},
    {"InputClosed", "读取文件时出错"},
    {"UnsufficientMemory", "内存不足"},
    {"MempoolOverflow", "内存不足"},
    {"TooBig", "图片过大"},
    {"NoThumbnail", "文件中没有内嵌预览图"},
    {"RequestForNonexistentThumbnail", "文件中没有内嵌预览图"},
    {"UnsupportedThumbnail", "内嵌预览图的格式不受支持"},
    {"RequestForNonexistentImage", "文件中没有这张图像"},
    {"CancelledByCallback", "操作已取消"},
    {"BadCrop", "裁剪区域无效"},
};

QString rawKindText(const QString& kind) {
  for (const auto& [name, chinese] : kRawKinds)
    if (kind == QLatin1String(name)) return QString::fromUtf8(chinese);
  return QStringLiteral("RAW 解码出错");
}

// The code of a system cause in the user's language: Qt hands on the C
// library's translation ("权限被拒绝" under a Chinese desktop) or its own for
// the commonest ones.
std::optional<int> localeCauseCode(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80; })) return std::nullopt;
  char buffer[256];
  for (const IoCause& c : kCauses) {
    if (t == QCoreApplication::translate("QIODevice", c.english)) return c.code;
    // The GNU form returns the text, in the buffer or its own.
    if (t == QString::fromLocal8Bit(strerror_r(c.code, buffer, sizeof buffer))) return c.code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> chineseIoCause(std::optional<int> code, const QString& englishText) {
  if (!code) code = localeCauseCode(englishText);
  for (const IoCause& c : kCauses) {
    if (code ? c.code == *code : englishText.compare(QLatin1String(c.english), Qt::CaseInsensitive) == 0) {
      return QString::fromUtf8(c.chinese);
    }
  }
  if (code) return QStringLiteral("读写文件时出错（错误码 %1）").arg(*code);
  return std::nullopt;
}

namespace {

// A system cause in English: letters, spaces and the few signs its texts
// use; a file's name (with its extension) is none.
bool isEnglishCause(const QString& text) {
  static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9 /'.,()_-]*$)"));
  static const QRegularExpression fileName(QStringLiteral(R"(\.[A-Za-z0-9]{1,5}$)"));
  return re.match(text).hasMatch() && !fileName.match(text).hasMatch();
}

// A cause as the system words it: in English, or in the user's language
// as the C library translated it.
bool isSystemCause(const QString& text) { return isEnglishCause(text) || chineseIoCause(std::nullopt, text).has_value(); }

// [head] with a path in it cut to the file's name.
QString withFileNameOnly(QString head) {
  if (const qsizetype at = pathStart(head); at >= 0) {
    const QString path = head.mid(at);
    const QString name = path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    head = head.left(at).trimmed();
    if (!name.isEmpty())
      head = head.isEmpty() ? name : head + (head.endsWith(QStringLiteral("：")) ? QString() : QStringLiteral(" ")) + name;
  }
  return head;
}

}  // namespace

QString withChineseIoCause(const QString& text) {
  QString rest = text.trimmed();
  // The standard library's file errors: "filesystem error: cannot open
  // file: Permission denied [/p/a.jpg]"; its words before the cause are its
  // own, so the file's name stands for them.
  static const QRegularExpression fsError(
      QStringLiteral(R"(^filesystem error: [^\[]*?: ([^:\[]+?)\s*\[([^\]]*)\](?:\s*\[[^\]]*\])?$)"));
  if (const QRegularExpressionMatch m = fsError.match(rest); m.hasMatch()) {
    const QString name = withFileNameOnly(QStringLiteral(" ") + m.captured(2));
    const QString cause = chineseIoCause(std::nullopt, m.captured(1).trimmed()).value_or(QStringLiteral("读写文件时出错"));
    return name.isEmpty() ? cause : name + QStringLiteral("：") + cause;
  }
  // A cause in brackets after what failed: "无法写入 /p/a.jpg（Permission
  // denied）", "… /p/a.jpg (Permission denied)".
  static const QRegularExpression bracketed(QStringLiteral(R"(^(.*\S)\s*(?:（([^（）]+)）|\(([^()]+)\))$)"));
  if (const QRegularExpressionMatch m = bracketed.match(rest); m.hasMatch()) {
    const QString inner = (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).trimmed();
    static const QRegularExpression codeOnly(QStringLiteral(R"(^(?:os error|errno\s*=?)\s*-?\d+$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (isSystemCause(inner) && !codeOnly.match(inner).hasMatch())
      if (const std::optional<QString> cause = chineseIoCause(std::nullopt, inner)) {
        const QString head = withFileNameOnly(m.captured(1).trimmed());
        return head.isEmpty() ? *cause : head + QStringLiteral("：") + *cause;
      }
  }
  static const QRegularExpression rawKind(QStringLiteral(R"((?:^|[:：]\s*)libraw error: ([A-Za-z]+)$)"));
  if (const QRegularExpressionMatch m = rawKind.match(rest); m.hasMatch()) {
    const QString head = withFileNameOnly(rest.left(m.capturedStart()).trimmed());
    const QString cause = rawKindText(m.captured(1));
    return head.isEmpty() ? cause : head + QStringLiteral("：") + cause;
  }
  // The error number the system or a library put at the end: "(os error
  // 13)", "(errno = 13)", "(errno 13)".
  static const QRegularExpression codeTail(QStringLiteral(R"(\s*\((?:os error|errno\s*=?)\s*(-?\d+)\)\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
  std::optional<int> code;
  if (const QRegularExpressionMatch m = codeTail.match(rest); m.hasMatch()) {
    code = m.captured(1).toInt();
    rest = rest.left(m.capturedStart()).trimmed();
  }
  // What failed before the last colon, the English cause after it; a text
  // that is all English is a bare cause.
  QString head, english;
  const qsizetype colon = std::max(rest.lastIndexOf(QStringLiteral(": ")), rest.lastIndexOf(QStringLiteral("：")));
  const QString after = colon >= 0 ? rest.mid(colon + 1).trimmed() : QString();
  if (colon >= 0 && isSystemCause(after)) {
    head = rest.left(colon).trimmed();
    english = after;
  } else if (isSystemCause(rest)) {
    english = rest;
  } else {
    head = rest;
  }
  if (!code && english.isEmpty()) return text;
  std::optional<QString> cause = chineseIoCause(code, english);
  if (!cause) {
    // A library's own English sentence, unknown here: what failed is said
    // without it. A single word ("webp") may be what the text names.
    if (head.isEmpty() || isEnglishCause(head) || !english.contains(QLatin1Char(' '))) return text;
    const QString shorter = withChineseIoCause(head);
    return shorter == head ? withFileNameOnly(head) : shorter;
  }
  head = withFileNameOnly(head);
  // A library's own words for what failed ("Cannot open device for
  // writing") say nothing the cause does not.
  if (isEnglishCause(head)) head.clear();
  return head.isEmpty() ? *cause : head + QStringLiteral("：") + *cause;
}

}  // namespace zv
