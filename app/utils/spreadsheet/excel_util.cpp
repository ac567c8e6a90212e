/*
 * Repairs a workbook's styles part as text, with regular expressions instead of an XML parser, so
 * everything it does not match keeps its exact spelling. fixExcelFormat runs fixExcelFormatSync on
 * a worker thread; that unpacks the archive, hands the decoded styles to fixStylesXml and packs
 * the entries again. fixStylesXml gathers the ids first, then rebuilds the declaration list, then
 * resets references.
 */
#include "utils/spreadsheet/excel_util.h"

#include "utils/spreadsheet/xlsx_archive.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

namespace {

constexpr int kFirstCustomId = 164;
const QString kStylesEntry = QStringLiteral("xl/styles.xml");

// The patterns are built on first use and then shared; C++ makes that initialisation thread-safe,
// which matters as repairs run on worker threads.
const QRegularExpression& listOpenPattern() {
  static const QRegularExpression re(QStringLiteral("<numFmts[^>]*>"));
  return re;
}
const QRegularExpression& declarationPattern() {
  static const QRegularExpression re(
      QStringLiteral(R"re(<numFmt[^>]*numFmtId="(\d+)"[^>]*(?:formatCode="([^"]*)")?[^>]*/?>)re"));
  return re;
}
const QRegularExpression& formatElementPattern() {
  static const QRegularExpression re(QStringLiteral(R"re(<xf[^>]*numFmtId="(\d+)"[^>]*>)re"));
  return re;
}

// Lines of the list body kept: a custom first declaration, or no declaration
// and not blank.
QStringList keptListLines(const QString& body) {
  QStringList kept;
  for (const QString& line : body.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch match = declarationPattern().match(line);
    if (match.hasMatch()) {
      if (match.captured(1).toLongLong() >= kFirstCustomId) kept << line;
    } else if (!line.trimmed().isEmpty()) {
      kept << line;
    }
  }
  return kept;
}

}  // namespace

QString ExcelUtil::fixStylesXml(const QString& styles) {
  QList<qint64> custom;
  QList<qint64> builtInDeclared;
  QList<qint64> builtInReferenced;
  for (auto it = declarationPattern().globalMatch(styles); it.hasNext();) {
    const qint64 id = it.next().captured(1).toLongLong();
    (id >= kFirstCustomId ? custom : builtInDeclared) << id;
  }
  for (auto it = formatElementPattern().globalMatch(styles); it.hasNext();) {
    const qint64 id = it.next().captured(1).toLongLong();
    if (id < kFirstCustomId) builtInReferenced << id;
  }
  // References alone are no reason to change anything: with just 170 declared, an xf using 14
  // stays as it is.
  if (builtInDeclared.isEmpty()) return styles;

  QString text = styles;
  const QRegularExpressionMatch open = listOpenPattern().match(text);
  if (open.hasMatch()) {
    const qsizetype close = text.indexOf(QStringLiteral("</numFmts>"), open.capturedEnd());
    if (close >= 0) {
      const qsizetype end = close + qsizetype(QStringLiteral("</numFmts>").size());
      if (custom.isEmpty()) {
        text.remove(open.capturedStart(), end - open.capturedStart());
      } else {
        // Counts declarations, not lines, as several may share one line.
        QString list = QStringLiteral("<numFmts count=\"%1\">\n").arg(custom.size());
        for (const QString& line : keptListLines(text.mid(open.capturedEnd(), close - open.capturedEnd()))) {
          list += line + QLatin1Char('\n');
        }
        list += QStringLiteral("  </numFmts>");
        // The offsets were taken from the unedited text, so all pieces must be cut from it before
        // it is replaced.
        text = text.left(open.capturedStart()) + list + text.mid(end);
      }
    }
  }
  // The closing quote is part of the searched text, so 1 does not hit 14.
  for (qint64 id : builtInReferenced) {
    // Works on the whole text; a repeated id finds nothing the second time.
    text.replace(QStringLiteral("numFmtId=\"%1\"").arg(id), QStringLiteral("numFmtId=\"0\""));
  }
  return text;
}

QByteArray ExcelUtil::fixExcelFormatSync(const QByteArray& bytes) {
  QList<XlsxArchiveEntry> entries = readXlsxArchive(bytes);
  qsizetype stylesIndex = -1;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries[i].name == kStylesEntry) {
      stylesIndex = i;
      break;
    }
  }
  if (stylesIndex < 0) throw ExcelFormatError(QStringLiteral("找不到styles.xml"));

  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString styles = decoder.decode(entries[stylesIndex].data);
  // Decoding happens on conversion to QString above, so the error flag is meaningful from here on.
  if (decoder.hasError()) throw ExcelFormatError(QStringLiteral("styles.xml 不是有效的 UTF-8 文本"));

  const QString fixed = fixStylesXml(styles);
  if (fixed != styles) {
    // A changed styles part moves to the end of the archive; otherwise the order stays.
    entries.removeAt(stylesIndex);
    entries << XlsxArchiveEntry{kStylesEntry, fixed.toUtf8()};
  }
  return writeXlsxArchive(entries);
}

QFuture<QByteArray> ExcelUtil::fixExcelFormat(const QByteArray& bytes) {
  return QtConcurrent::run([bytes] { return fixExcelFormatSync(bytes); });
}

}  // namespace zv
