/*
 * Turns workbook bytes into one sheet's cell texts and pictures. The archive becomes a map from
 * part name to bytes, and relationship files lead from the package to the workbook, on to the
 * sheet and its shared strings, and from the sheet through its drawings to the image parts. Shared
 * strings are loaded before the cells, which refer to them by index. Broken structure throws
 * through fail(), while a workbook that lists no sheet gives nullopt.
 */
#include "utils/spreadsheet/xlsx_sheet_reader.h"

#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/xlsx_archive.h"

#include <QDir>
#include <QXmlStreamReader>

namespace zv {

namespace {

// A workbook made by people or office programs stays far below these.
constexpr XlsxArchiveLimits kLimits{4096, 64LL * 1024 * 1024, 256LL * 1024 * 1024};
constexpr int kMaxRows = 1048576;
// The last column is XFD: 24 * 676 + 6 * 26 + 4 = 16384.
constexpr int kMaxColumns = 16384;

using Parts = QHash<QString, QByteArray>;

[[noreturn]] void fail(const QString& text) { throw ExcelFormatError(text); }

// Every document is read through this: a DTD (and with it any entity) ends
// the read.
class SafeXml : public QXmlStreamReader {
 public:
  SafeXml(const QByteArray& data, const QString& part) : QXmlStreamReader(data), part_(part) {}
  // Steps one token and returns false at the end of the document. Malformed XML met by readNext()
  // throws, so a truncated part isn't taken for a complete one.
  bool next() {
    if (atEnd()) return false;
    readNext();
    if (tokenType() == DTD) fail(QStringLiteral("xlsx 部件 %1 含有 DTD").arg(part_));
    if (hasError()) fail(QStringLiteral("xlsx 部件 %1 无法解析: %2").arg(part_, errorString()));
    return !atEnd();
  }
  // Compares local names, so a file that writes x:row instead of row reads the same.
  bool startOf(QLatin1StringView name) const { return isStartElement() && this->name() == name; }
  bool endOf(QLatin1StringView name) const { return isEndElement() && this->name() == name; }

 private:
  QString part_;
};

// A relationship attribute (r:id, r:embed) whatever prefix the file uses.
QString relationAttribute(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
  // Matching the end of the namespace accepts both the transitional and the strict form of the
  // format.
  for (const QXmlStreamAttribute& a : attributes) {
    if (a.name() == name && a.namespaceUri().endsWith(QLatin1StringView("/relationships"))) return a.value().toString();
  }
  return {};
}

QString folderOf(const QString& part) {
  const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : part.left(slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part gives "_rels/.rels", the
// relationships of the package itself.
QString relsOf(const QString& part) {
  return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

// From "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" becomes
// "xl/drawings/drawing1.xml". A leading slash counts from the package root. The result must have
// the same cleaned form as the keys of Parts, or lookups miss.
QString resolve(const QString& base, const QString& target) {
  if (target.startsWith(QLatin1Char('/'))) return QDir::cleanPath(target.mid(1));
  return QDir::cleanPath(folderOf(base) + target);
}

struct Relation {
  QString target;
  QString type;
};

// Relationship id -> target part (resolved against [part]).
QHash<QString, Relation> relations(const Parts& parts, const QString& part) {
  QHash<QString, Relation> out;
  const QString name = relsOf(part);
  // Having no relationships is normal, as for a sheet without pictures, so the result is empty and
  // nothing throws.
  if (!parts.contains(name)) return out;
  SafeXml xml(parts.value(name), name);
  while (xml.next()) {
    if (!xml.startOf(QLatin1StringView("Relationship"))) continue;
    const auto a = xml.attributes();
    // External targets lie outside the archive and name no part.
    if (a.value(QLatin1StringView("TargetMode")) == QLatin1StringView("External")) continue;
    out.insert(a.value(QLatin1StringView("Id")).toString(),
               {resolve(part, a.value(QLatin1StringView("Target")).toString()), a.value(QLatin1StringView("Type")).toString()});
  }
  return out;
}

QString workbookPart(const Parts& parts) {
  for (const Relation& r : relations(parts, QString())) {
    if (r.type.endsWith(QLatin1StringView("/officeDocument"))) return r.target;
  }
  return QStringLiteral("xl/workbook.xml");
}

// A string's position in the list is the index that cells use, so an empty <si> must still add an
// entry. Text runs inside one <si> are joined: "Ab" and "cd" give "Abcd".
QStringList sharedStrings(const Parts& parts, const QHash<QString, Relation>& bookRels) {
  QString name;
  for (const Relation& r : bookRels) {
    if (r.type.endsWith(QLatin1StringView("/sharedStrings"))) name = r.target;
  }
  QStringList out;
  if (name.isEmpty() || !parts.contains(name)) return out;
  SafeXml xml(parts.value(name), name);
  QString current;
  // Above zero inside <rPh>, the reading aid beside East Asian text, whose <t> must not mix into
  // the string.
  int phonetic = 0;
  while (xml.next()) {
    if (xml.startOf(QLatin1StringView("si"))) current.clear();
    else if (xml.startOf(QLatin1StringView("rPh"))) ++phonetic;
    else if (xml.endOf(QLatin1StringView("rPh"))) --phonetic;
    else if (xml.startOf(QLatin1StringView("t")) && phonetic == 0) current += xml.readElementText(QXmlStreamReader::IncludeChildElements);
    else if (xml.endOf(QLatin1StringView("si"))) out << current;
  }
  return out;
}

// "C12" -> (11, 2); false for anything else.
bool cellPosition(QStringView ref, int& row, int& column) {
  int i = 0;
  column = 0;
  while (i < ref.size() && ref[i].isLetter()) {
    // Letters are digits from 1 to 26: "AB" gives 1 * 26 + 2 = 28, index 27 after the final
    // decrement. Testing the limit on each letter stops a long run before the int can overflow.
    column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    if (column > kMaxColumns) return false;
    ++i;
  }
  bool ok = false;
  row = ref.mid(i).toInt(&ok);
  if (i == 0 || !ok || row < 1 || row > kMaxRows) return false;
  --row;
  --column;
  return true;
}

void readCells(const Parts& parts, const QString& name, const QStringList& strings, XlsxSheet& sheet) {
  SafeXml xml(parts.value(name), name);
  // Starts at -1 so that a first row without a number becomes index 0.
  int rowIndex = -1;
  int nextColumn = 0;
  while (xml.next()) {
    if (xml.startOf(QLatin1StringView("row"))) {
      bool ok = false;
      const int r = xml.attributes().value(QLatin1StringView("r")).toInt(&ok);
      // A row without "r" follows the one before: after r="5" (index 4) comes index 5.
      rowIndex = ok ? r - 1 : rowIndex + 1;
      if (rowIndex < 0 || rowIndex >= kMaxRows) fail(QStringLiteral("工作表行号无效"));
      nextColumn = 0;
      continue;
    }
    if (!xml.startOf(QLatin1StringView("c"))) continue;
    const auto a = xml.attributes();
    const QString type = a.value(QLatin1StringView("t")).toString();
    // A cell without "r" takes the column after its predecessor. One that has it takes both row
    // and column from there, whatever row encloses it.
    int row = rowIndex, column = nextColumn;
    if (a.hasAttribute(QLatin1StringView("r")) && !cellPosition(a.value(QLatin1StringView("r")), row, column)) {
      fail(QStringLiteral("工作表单元格位置无效"));
    }
    if (row < 0) row = 0;
    nextColumn = column + 1;
    // Stays unset for a cell that carries only a style, whereas an empty <v> gives an empty text.
    // A formula's <f> is passed over and its cached <v> is kept.
    std::optional<QString> value;
    while (xml.next() && !xml.endOf(QLatin1StringView("c"))) {
      if (xml.startOf(QLatin1StringView("v"))) value = xml.readElementText();
      else if (xml.startOf(QLatin1StringView("is"))) {
        QString text;
        while (xml.next() && !xml.endOf(QLatin1StringView("is"))) {
          if (xml.startOf(QLatin1StringView("t"))) text += xml.readElementText();
        }
        value = text;
      }
    }
    if (!value) continue;
    if (type == QLatin1StringView("s")) {
      bool ok = false;
      const int index = value->toInt(&ok);
      // With 3 strings only 0 to 2 are valid; anything else throws.
      if (!ok || index < 0 || index >= strings.size()) fail(QStringLiteral("工作表共享字符串无效"));
      value = strings[index];
    } else if (type == QLatin1StringView("b")) {
      value = *value == QLatin1StringView("1") ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Creates the row only now that there is a value, so trailing rows without values don't raise
    // rowCount(). A repeated position keeps the later value.
    sheet.rows[row].insert(column, *value);
  }
}

void readPictures(const Parts& parts, const QString& sheetPart, XlsxSheet& sheet) {
  for (const Relation& drawing : relations(parts, sheetPart)) {
    if (!drawing.type.endsWith(QLatin1StringView("/drawing")) || !parts.contains(drawing.target)) continue;
    // Picture ids belong to the drawing's own relationships; the same id may mean something else
    // in the sheet's.
    const QHash<QString, Relation> media = relations(parts, drawing.target);
    SafeXml xml(parts.value(drawing.target), drawing.target);
    int anchorRow = -1;
    while (xml.next()) {
      // An absolute anchor has no cell, so nothing inside it belongs to a row.
      if (xml.startOf(QLatin1StringView("twoCellAnchor")) || xml.startOf(QLatin1StringView("oneCellAnchor")) ||
          xml.startOf(QLatin1StringView("absoluteAnchor"))) {
        anchorRow = -1;
      } else if (xml.startOf(QLatin1StringView("from"))) {
        // Reading just <from> keeps the row of <to>, where the picture ends, from replacing the
        // starting row.
        while (xml.next() && !xml.endOf(QLatin1StringView("from"))) {
          if (!xml.startOf(QLatin1StringView("row"))) continue;
          bool ok = false;
          const int row = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toInt(&ok);
          anchorRow = ok && row >= 0 && row < kMaxRows ? row : -1;
        }
      } else if (xml.startOf(QLatin1StringView("blip")) && anchorRow >= 0) {
        const QString id = relationAttribute(xml.attributes(), QLatin1StringView("embed"));
        const auto it = media.constFind(id);
        // Anchor rows count from 0 and the keys from 1: <row>1</row> is stored under 2, the second
        // sheet row.
        if (it != media.constEnd() && parts.contains(it->target) && !sheet.picturesByRow.contains(anchorRow + 1)) {
          sheet.picturesByRow.insert(anchorRow + 1, parts.value(it->target));
        }
      }
    }
  }
}

}  // namespace

// nullopt covers both a missing row and a missing column, and differs from a cell that holds empty
// text.
std::optional<QString> XlsxSheet::cell(int row, int column) const {
  const auto r = rows.constFind(row);
  if (r == rows.constEnd()) return std::nullopt;
  const auto c = r->constFind(column);
  if (c == r->constEnd()) return std::nullopt;
  return *c;
}

std::optional<XlsxSheet> readFirstXlsxSheet(const QByteArray& bytes) { return readXlsxSheetNamedOrFirst(bytes, {}); }

std::optional<XlsxSheet> readXlsxSheetNamedOrFirst(const QByteArray& bytes, const QString& wantedName) {
  Parts parts;
  for (const XlsxArchiveEntry& entry : readXlsxArchive(bytes, kLimits)) {
    // Brings names to the form resolve() produces, so "/xl/workbook.xml" is found as
    // "xl/workbook.xml". If two entries share a name, the later one wins.
    parts.insert(QDir::cleanPath(entry.name.startsWith(QLatin1Char('/')) ? entry.name.mid(1) : entry.name), entry.data);
  }
  const QString book = workbookPart(parts);
  if (!parts.contains(book)) fail(QStringLiteral("xlsx 文件缺少工作簿"));
  const QHash<QString, Relation> bookRels = relations(parts, book);

  QString firstSheetId;
  {
    SafeXml xml(parts.value(book), book);
    QString namedId;
    while (xml.next()) {
      if (!xml.startOf(QLatin1StringView("sheet"))) continue;
      const QString id = relationAttribute(xml.attributes(), QLatin1StringView("id"));
      if (firstSheetId.isEmpty()) firstSheetId = id;
      // The comparison is exact, including case. An empty wantedName switches it off, which is how
      // readFirstXlsxSheet gets the first sheet.
      if (!wantedName.isEmpty() && xml.attributes().value(QLatin1StringView("name")) == wantedName) {
        namedId = id;
        break;
      }
    }
    if (!namedId.isEmpty()) firstSheetId = namedId;
  }
  if (firstSheetId.isEmpty()) return std::nullopt;
  const QString sheetPart = bookRels.value(firstSheetId).target;
  // A sheet that is listed but has no part is a damaged file and throws, unlike the empty list
  // above.
  if (sheetPart.isEmpty() || !parts.contains(sheetPart)) fail(QStringLiteral("xlsx 文件缺少工作表 ") + firstSheetId);

  XlsxSheet sheet;
  readCells(parts, sheetPart, sharedStrings(parts, bookRels), sheet);
  readPictures(parts, sheetPart, sheet);
  return sheet;
}

QString imageExtensionFromMagic(const QByteArray& b) {
  if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral(".jpg");
  if (b.startsWith("\x89PNG")) return QStringLiteral(".png");
  if (b.startsWith("GIF8")) return QStringLiteral(".gif");
  if (b.startsWith("BM")) return QStringLiteral(".bmp");
  // RIFF also holds other media, so bytes 8 to 11 decide. On shorter input mid() returns less, the
  // test fails and the default applies.
  if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral(".webp");
  return QStringLiteral(".png");
}

}  // namespace zv
