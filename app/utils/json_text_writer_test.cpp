#include "utils/json_text_writer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace zv {
namespace {

// JSON's escapes written plainly, a byte at a time.
QByteArray quoted(QByteArrayView utf8) {
  QByteArray out = "\"";
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20) {
          out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

TEST(JsonTextWriter, EscapesWhatJsonNeedsAndKeepsTheRestAsWritten) {
  struct Case {
    QString text;
    QByteArray written;
  };
  const Case cases[] = {
      {QString(), R"("")"},
      {QStringLiteral("婚礼 DSC_1.jpg"), QStringLiteral("\"婚礼 DSC_1.jpg\"").toUtf8()},
      {QStringLiteral("a\"b\\c"), R"("a\"b\\c")"},
      {QStringLiteral("\n\r\t\b\f"), R"("\n\r\t\b\f")"},
      {QString(QChar(0x01)) + QStringLiteral("x") + QChar(0x1f), R"("\u0001x\u001f")"},
      {QStringLiteral("\"开头与结尾\\"), QStringLiteral("\"\\\"开头与结尾\\\\\"").toUtf8()},
  };
  for (const Case& c : cases) {
    JsonTextWriter w;
    w.value(c.text);
    EXPECT_EQ(w.text(), c.written) << c.text.toStdString();
    // What a reader makes of it is the text itself.
    JsonTextWriter o;
    o.beginObject().field("v", c.text).endObject();
    EXPECT_EQ(QJsonDocument::fromJson(o.text()).object().value(QStringLiteral("v")).toString(), c.text);
  }
}

TEST(JsonTextWriter, KeysStayInOrderAndNumbersAreExact) {
  JsonTextWriter w;
  w.beginObject()
      .field("z", qint64(-1))
      .field("a", std::numeric_limits<qint64>::max())
      .field("m", std::numeric_limits<qint64>::min())
      .field("t", true)
      .field("n", std::optional<QString>())
      .key("list")
      .beginArray()
      .value(0)
      .value(QStringLiteral("x"))
      .endArray()
      .endObject();
  EXPECT_EQ(w.text(),
            QByteArray(R"({"z":-1,"a":9223372036854775807,"m":-9223372036854775808,"t":true,"n":null,"list":[0,"x"]})"));
}

// Texts are scanned a word of eight bytes at a time: an escape at any
// place of a word, of its last partial word or of a short text is found.
TEST(JsonTextWriter, EscapesAreFoundAtEveryPlaceOfEveryLength) {
  const char specials[] = {'"', '\\', '\n', '\r', '\t', '\b', '\f', '\x01', '\x1f', '\0'};
  const QByteArray filler = QByteArrayLiteral(" !#[]~\x7f/0aZ:{}.");
  for (qsizetype size = 1; size <= 25; ++size) {
    for (qsizetype at = 0; at < size; ++at) {
      for (char special : specials) {
        QByteArray text;
        for (qsizetype i = 0; i < size; ++i) text += filler[i % filler.size()];
        text[at] = special;
        if (at + 2 < size) text[at + 2] = special;  // two in one word
        JsonTextWriter fromBytes;
        fromBytes.value(QUtf8StringView(text.constData(), text.size()));
        ASSERT_EQ(fromBytes.text(), quoted(text)) << "size " << size << " at " << at << " byte " << int(special);
        JsonTextWriter fromText;
        fromText.value(QString::fromLatin1(text));
        ASSERT_EQ(fromText.text(), quoted(text)) << "size " << size << " at " << at << " byte " << int(special);
      }
    }
    const QByteArray plain = filler.left(size).repeated(2);
    JsonTextWriter w;
    w.value(QUtf8StringView(plain.constData(), plain.size()));
    EXPECT_EQ(w.text(), quoted(plain));
  }
}

// Stored bytes are written as their QString::fromUtf8 text would be, which
// is always UTF-8 (a page closes its socket on a text frame that is not).
TEST(JsonTextWriter, StoredBytesAreWrittenAsTheirDecodedText) {
  const QByteArray cases[] = {
      "",
      "DSC_0001.JPG",
      "\xe5\xa9\x9a\xe7\xa4\xbc \"\xe7\xb2\xbe\xe4\xbf\xae\"\n",  // 婚礼 "精修"
      "\xf0\x9f\x98\x80\xee\x80\x80\xef\xbf\xbd",                  // U+1F600 U+E000 U+FFFD
      "\xef\xbf\xbe\xef\xbf\xbf\xf4\x8f\xbf\xbf",                  // U+FFFE U+FFFF U+10FFFF
      QByteArray("a\0b", 3),
      "\xef\xbb\xbf" "bom.jpg",       // a leading mark is dropped
      "x\xef\xbb\xbf" "y",            // elsewhere it stays
      "\xef\xbb\xbf",
      "bad\xff\xfe.jpg",
      "\xc3(",                       // a broken pair
      "\xe4\xbd",                    // cut short
      "\xc0\xaf\xe0\x80\xaf",         // overlong
      "\xed\xa0\x80\xed\xbf\xbf",     // surrogates
      "\xf4\x90\x80\x80\xf8\x88\x80\x80\x80",  // beyond U+10FFFF
      "\x80\xbf plain after stray continuations \"and a quote\"",
      "\xe7\xb2\xbe\xe4\xbf\xae\xe7\xb2\xbe\xe4\xbf\xae\xe7\xb2",  // long, cut in its last word
  };
  for (const QByteArray& bytes : cases) {
    JsonTextWriter direct;
    direct.value(QUtf8StringView(bytes.constData(), bytes.size()));
    JsonTextWriter decoded;
    decoded.value(QString::fromUtf8(bytes));
    EXPECT_EQ(direct.text(), decoded.text()) << bytes.toHex().constData();
    EXPECT_TRUE(direct.text().isValidUtf8()) << bytes.toHex().constData();
  }
  JsonTextWriter none;
  none.beginArray().value(std::optional<QUtf8StringView>()).value(std::optional<QUtf8StringView>(QUtf8StringView(""))).endArray();
  EXPECT_EQ(none.text(), QByteArray(R"([null,""])"));
}

// One writer can hold many texts, read between writes; a copy of what was
// read stays as it was while the writer goes on.
TEST(JsonTextWriter, TopLevelValuesFollowOneAnotherAndReadingKeepsCopiesWhole) {
  JsonTextWriter w;
  w.beginObject().field("a", 1).endObject();
  EXPECT_EQ(w.size(), 7);
  const QByteArray first = w.text();
  w.beginArray().value(true).endArray().value(QStringLiteral("x"));
  EXPECT_EQ(first, QByteArray(R"({"a":1})"));
  EXPECT_EQ(w.text(), QByteArray(R"({"a":1}[true]"x")"));
  QByteArray expected = w.text();
  for (int i = 0; i < 20000; ++i) {
    w.beginObject().field("i", i).endObject();
    expected += "{\"i\":" + QByteArray::number(i) + "}";
  }
  EXPECT_EQ(w.size(), expected.size());
  const QByteArray taken = w.take();
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(w.size(), 0);
  w.value(qint64(5));
  EXPECT_EQ(w.take(), QByteArray("5"));
  EXPECT_EQ(taken, expected);
}

}  // namespace
}  // namespace zv
