#include "service/errors/io_failure_text.h"

#include <QRegularExpression>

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
    {5, "Input/output error", "读写磁盘时出错"},
    {12, "Cannot allocate memory", "内存不足"},
    {13, "Permission denied", "没有权限"},
    {16, "Device or resource busy", "文件正被占用"},
    {17, "File exists", "文件已存在"},
    {18, "Invalid cross-device link", "不能跨磁盘移动"},
    {20, "Not a directory", "路径中有一级不是文件夹"},
    {21, "Is a directory", "这是文件夹，不是文件"},
    {23, "Too many open files in system", "同时打开的文件过多"},
    {24, "Too many open files", "同时打开的文件过多"},
    {26, "Text file busy", "文件正被占用"},
    {27, "File too large", "文件过大"},
    {28, "No space left on device", "磁盘空间不足"},
    {30, "Read-only file system", "磁盘为只读，无法写入"},
    {36, "File name too long", "文件名过长"},
    {39, "Directory not empty", "文件夹不是空的"},
    {40, "Too many levels of symbolic links", "链接层数过多"},
    {116, "Stale file handle", "网络上的文件已失效"},
    {122, "Disk quota exceeded", "磁盘配额已用完"},
};

// Where a path starts in an engine text: a separator or a drive after a
// space (the texts put the path after their Chinese words).
qsizetype pathStart(const QString& head) {
  static const QRegularExpression re(QStringLiteral(R"((?:^| )(/|[A-Za-z]:[\\/]))"));
  const QRegularExpressionMatch m = re.match(head);
  return m.hasMatch() ? m.capturedStart(1) : -1;
}

}  // namespace

std::optional<QString> chineseIoCause(std::optional<int> code, const QString& englishText) {
  for (const IoCause& c : kCauses) {
    if (code ? c.code == *code : englishText.compare(QLatin1String(c.english), Qt::CaseInsensitive) == 0) {
      return QString::fromUtf8(c.chinese);
    }
  }
  if (code) return QStringLiteral("读写文件时出错（错误码 %1）").arg(*code);
  return std::nullopt;
}

QString withChineseIoCause(const QString& text) {
  // "…: <English cause>" or "…: <English cause> (os error N)" at the end.
  static const QRegularExpression tail(QStringLiteral(R"(^(.*?):\s+([A-Za-z][A-Za-z /'-]*?)(?:\s*\(os error (\d+)\))?\s*$)"),
                                       QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = tail.match(text);
  if (!m.hasMatch()) return text;
  const std::optional<int> code = m.capturedLength(3) > 0 ? std::optional<int>(m.captured(3).toInt()) : std::nullopt;
  const std::optional<QString> cause = chineseIoCause(code, m.captured(2).trimmed());
  if (!cause) return text;
  QString head = m.captured(1).trimmed();
  if (const qsizetype at = pathStart(head); at >= 0) {
    const QString path = head.mid(at);
    const QString name = path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    head = head.left(at).trimmed();
    if (!name.isEmpty()) head = head.isEmpty() ? name : head + QLatin1Char(' ') + name;
  }
  return head.isEmpty() ? *cause : head + QStringLiteral("：") + *cause;
}

}  // namespace zv
