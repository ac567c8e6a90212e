/*
 * Tests the styles repair on three levels: fixStylesXml on short texts, the whole archive round
 * trip on a workbook written by LibreOffice, and the errors that reach the caller through the
 * future. The archive tests unpack the fixture, swap its styles part with withStyles(), pack it
 * again and compare the entries after the repair with those before.
 */
#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_archive.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

QByteArray libreOfficeWorkbook() {
  // Written by LibreOffice Calc 7.4 (--convert-to xlsx) from a small CSV of
  // names, dates and percentages.
  QFile file(QStringLiteral(ZV_SOURCE_DIR "/app/utils/spreadsheet/testdata/libreoffice_names.xlsx"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// The first entry of that name, or empty bytes when there is none.
QByteArray entry(const QList<XlsxArchiveEntry>& entries, const QString& name) {
  for (const auto& e : entries)
    if (e.name == name) return e.data;
  return {};
}

// Works on its own copy, so the caller's list keeps the old styles. It replaces and does not add:
// a list without a styles entry comes back unchanged.
QList<XlsxArchiveEntry> withStyles(QList<XlsxArchiveEntry> entries, const QByteArray& styles) {
  for (auto& e : entries)
    if (e.name == "xl/styles.xml") e.data = styles;
  return entries;
}

TEST(ExcelUtil, LibreOfficeWorkbookWithCustomIdsIsReencodedUnchanged) {
  const QByteArray original = libreOfficeWorkbook();
  const QList<XlsxArchiveEntry> before = readXlsxArchive(original);
  ASSERT_GE(before.size(), 5);
  // Makes sure that the fixture really holds a custom id; without one this test would prove
  // little.
  ASSERT_TRUE(entry(before, "xl/styles.xml").contains("numFmtId=\"165\""));

  QFuture<QByteArray> fixed = ExcelUtil::fixExcelFormat(original);
  // Keeps the event loop running for up to ten seconds, so a stuck worker fails the test instead
  // of hanging it in result().
  ASSERT_TRUE(QTest::qWaitFor([&] { return fixed.isFinished(); }, 10000));
  const QList<XlsxArchiveEntry> after = readXlsxArchive(fixed.result());
  ASSERT_EQ(after.size(), before.size());
  // Nothing was repaired, so the order must be the same too. Entries are compared unpacked, as the
  // compressed bytes may differ.
  for (qsizetype i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].name.toStdString());
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].data, before[i].data);
  }
}

TEST(ExcelUtil, BuiltInDeclarationsInALibreOfficeWorkbookAreRemovedAndReferencesReset) {
  // Other writers put built-in ids into the list, one declaration per line.
  const QList<XlsxArchiveEntry> base = readXlsxArchive(libreOfficeWorkbook());
  QByteArray styles = entry(base, "xl/styles.xml");
  // Puts 14 on a line of its own before the existing three declarations, since the list is
  // filtered line by line. The count of 4 must fall back to 3.
  styles.replace("<numFmts count=\"3\">",
                 "<numFmts count=\"4\">\n    <numFmt numFmtId=\"14\" formatCode=\"yyyy/m/d\"/>\n    ");
  // Adds blank lines to the list, which the repair drops.
  styles.replace("</numFmts>", "\n\n  </numFmts>");
  // With both 14 and 1 in use, resetting 1 must not cut into 14 and leave a 04 behind.
  styles.replace("</cellXfs>", "<xf numFmtId=\"14\" fontId=\"0\"/><xf numFmtId=\"1\"/></cellXfs>");
  const QByteArray input = writeXlsxArchive(withStyles(base, styles));

  const QByteArray repaired = ExcelUtil::fixExcelFormatSync(input);
  QFile kept(QStringLiteral(ZV_TEST_TMP_DIR "/repaired_libreoffice_names.xlsx"));  // for opening by hand
  if (QDir().mkpath(ZV_TEST_TMP_DIR) && kept.open(QIODevice::WriteOnly)) kept.write(repaired);
  const QList<XlsxArchiveEntry> out = readXlsxArchive(repaired);
  ASSERT_EQ(out.size(), base.size());
  // A changed styles part is taken out and appended, so it is found last.
  EXPECT_EQ(out.last().name, "xl/styles.xml");
  const QString fixed = QString::fromUtf8(out.last().data);
  EXPECT_FALSE(fixed.contains("numFmtId=\"14\""));
  EXPECT_FALSE(fixed.contains("numFmtId=\"1\""));
  EXPECT_FALSE(fixed.contains("numFmtId=\"9\""));  // LibreOffice's own built-in references go to 0 too
  EXPECT_TRUE(fixed.contains("<xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"0\"/>"));
  // The LibreOffice declarations sat on one line after the built-in one and stay.
  EXPECT_TRUE(fixed.contains("<numFmts count=\"3\">\n    <numFmt numFmtId=\"164\""));
  EXPECT_TRUE(fixed.contains("numFmtId=\"166\" formatCode=\"@\"/>\n  </numFmts>"));
  EXPECT_EQ(entry(out, "xl/worksheets/sheet1.xml"), entry(base, "xl/worksheets/sheet1.xml"));
}

// Compares whole texts, including line breaks: a rebuilt list has a newline after its opening tag
// and two blanks before its closing one, whatever the input had. The third case must come back
// untouched, because no built-in id is declared. In the last, 14 survives on an element other than
// xf, which is not collected as a reference.
TEST(ExcelUtil, StylesRulesOnSeparateLines) {
  const struct {
    const char* what;
    const char* input;
    const char* expected;
  } cases[] = {
      {"built-in and custom",
       "<a><numFmts count=\"2\">\n  <numFmt numFmtId=\"14\" formatCode=\"m/d\"/>\n"
       "  <numFmt numFmtId=\"165\" formatCode=\"0.0\"/>\n</numFmts>"
       "<xf numFmtId=\"14\"/><xf numFmtId=\"165\"/><xf numFmtId=\"0\"/></a>",
       "<a><numFmts count=\"1\">\n  <numFmt numFmtId=\"165\" formatCode=\"0.0\"/>\n  </numFmts>"
       "<xf numFmtId=\"0\"/><xf numFmtId=\"165\"/><xf numFmtId=\"0\"/></a>"},
      {"only built-in",
       "<a><numFmts count=\"2\">\n<numFmt numFmtId=\"14\" formatCode=\"m/d\"/>\n"
       "<numFmt numFmtId=\"22\" formatCode=\"m/d h:mm\"/>\n</numFmts><xf numFmtId=\"22\"/><xf numFmtId=\"14\"/></a>",
       "<a><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/></a>"},
      {"only custom",
       "<a><numFmts count=\"1\">\n<numFmt numFmtId=\"170\" formatCode=\"@\"/>\n</numFmts><xf numFmtId=\"14\"/></a>",
       "<a><numFmts count=\"1\">\n<numFmt numFmtId=\"170\" formatCode=\"@\"/>\n</numFmts><xf numFmtId=\"14\"/></a>"},
      {"id 1 leaves 14 alone",
       "<a><numFmts count=\"1\">\n<numFmt numFmtId=\"1\" formatCode=\"0\"/>\n</numFmts>"
       "<xf numFmtId=\"1\"/><c numFmtId=\"14\"/></a>",
       "<a><xf numFmtId=\"0\"/><c numFmtId=\"14\"/></a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExcelUtil::fixStylesXml(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
  }
}

TEST(ExcelUtil, RefusesWorkbooksItCannotRepair) {
  QList<XlsxArchiveEntry> noStyles = readXlsxArchive(libreOfficeWorkbook());
  // Gives two cases their start: used as it is, the styles part is missing; with an empty styles
  // entry added, withStyles() has something to fill.
  noStyles.removeIf([](const XlsxArchiveEntry& e) { return e.name == "xl/styles.xml"; });
  const struct {
    const char* what;
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {"no styles", writeXlsxArchive(noStyles), "找不到styles.xml"},
      {"not a zip", QByteArray("姓名,日期\n"), nullptr},
      {"styles not utf-8", writeXlsxArchive(withStyles(noStyles + QList<XlsxArchiveEntry>{{"xl/styles.xml", ""}},
                                                       QByteArray("<a>\xff\xfe</a>"))),
       "styles.xml 不是有效的 UTF-8 文本"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFuture<QByteArray> f = ExcelUtil::fixExcelFormat(c.bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 10000));
    try {
      // An exception thrown on the worker is kept in the future and thrown again here, which needs
      // the raise() and clone() of ExcelFormatError.
      f.waitForFinished();
      ADD_FAILURE() << "no error";
    } catch (const ExcelFormatError& e) {
      if (c.message) {
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
      }
    }
  }
}

}  // namespace
}  // namespace zv
