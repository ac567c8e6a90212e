#include "utils/file_name_sort_key.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <random>
#include <string>

#include "utils/file_util.h"

namespace zv {
namespace {

std::string keyOf(const QString& name) {
  std::string key;
  appendFileNameSortKey(name.toLower(), key);
  return key;
}

int sign(int v) { return (v > 0) - (v < 0); }

// Names that meet at digit runs, leading zeros, the characters on either
// side of the digits ('/' and ':'), case, units above U+FFFF and below,
// and ends; then random names of the same pieces.
QStringList names() {
  QStringList out = {
      "",          "a",          "a0",          "a00",         "a000",       "a1",          "a01",
      "a001",      "a1b",        "a01b",        "a1/",         "a1:",        "a/",          "a:",
      "a10",       "a9",         "a9z",         "a10a",        "IMG_2.jpg",  "img_2.jpg",   "IMG_02.jpg",
      "IMG_2.JPG", "IMG_10.jpg", "img_0010.jpg", "x12345678901234567890.jpg", "x9.jpg", "x012345678901234567890",
      "0",         "00",         "7",           "007b",        "7a",         "照片2",       "照片10",
      "Éclair",    "éclair",     "eclair",      "İstanbul",    "istanbul",   "a１0",        "ß",
  };
  out << QString::fromUcs4(U"\U0001F600.jpg") << QString::fromUcs4(U"\uE000.jpg") << QString::fromUcs4(U"\uFFFF")
      << QString(QChar(0)) + QStringLiteral("1") << QStringLiteral("a") + QChar(0) + QStringLiteral("2");
  const QStringList pieces = {"0", "1", "9", "00", "01", "10", "a", "A", "/", ":", ".", "_", "é", "照",
                              QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\uE000")};
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    QString name;
    const int parts = int(random() % 6);
    for (int p = 0; p < parts; ++p) name += pieces[int(random() % pieces.size())];
    out << name;
  }
  return out;
}

// A sort by keys must give the order of the comparison it replaces, ties
// (the same lowered name) included.
TEST(FileNameSortKey, KeysOrderAsTheNaturalComparisonOfLoweredNames) {
  const QStringList all = names();
  std::vector<std::string> keys;
  for (const QString& n : all) keys.push_back(keyOf(n));
  for (qsizetype i = 0; i < all.size(); ++i) {
    for (qsizetype j = 0; j < all.size(); ++j) {
      const int expected = FileUtil::compareLoweredFileNames(all[i].toLower(), all[j].toLower());
      ASSERT_EQ(sign(keys[size_t(i)].compare(keys[size_t(j)])), expected)
          << all[i].toStdString() << " vs " << all[j].toStdString();
    }
  }
}

TEST(FileNameSortKey, AnAsciiNameLoweredOnTheWayHasTheKeyOfItsLoweredText) {
  const char* cases[] = {"", "IMG_0010.JPG", "DSC_1.jpg", "a/B:c", "Z9z00", "@[`{", "~\x7f\x01", "00000"};
  for (const char* c : cases) {
    std::string ascii = "kept";
    appendAsciiFileNameSortKey(QByteArrayView(c), ascii);
    EXPECT_EQ(ascii, "kept" + keyOf(QString::fromLatin1(c))) << c;
  }
}

}  // namespace
}  // namespace zv
