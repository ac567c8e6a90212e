#include "utils/json_text_writer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace zv {
namespace {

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

}  // namespace
}  // namespace zv
