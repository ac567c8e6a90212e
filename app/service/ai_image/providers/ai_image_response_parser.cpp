/*
 * Turns a reply body into image bytes, or into the service's error text. A body first becomes a
 * JSON value or plain text, then the known reply shapes are tried in a fixed order, and whichever
 * one finds a payload hands it to a single strict Base64 decoder. Finding nothing is an ordinary
 * outcome, reported as an empty optional, so each stage can simply pass on to the next. Apart from
 * two constant patterns no state is kept between calls, and large bodies run through the same
 * steps on a worker thread.
 */
#include "service/ai_image/providers/ai_image_response_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <limits>

#include "service/ai_image/providers/ai_image_bytes.h"

namespace zv {

namespace {

// The ASCII white space of a regular expression's \s.
bool aiReplyIsBase64Space(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// '=' is left out on purpose: padding is counted separately, and an '=' found among the letters
// must be refused.
bool aiReplyIsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Letters only, in groups of four, with at most two '=' closing the last.
qsizetype aiReplyCanonicalPadding(const QByteArray& text) {
  const qsizetype n = text.size();
  // A multiple of four that is not zero means at least four characters, so looking at the last two
  // stays in range. The upper bound is there because EVP_DecodeBlock takes its length as an int.
  if (n == 0 || n % 4 != 0 || n > std::numeric_limits<int>::max()) return -1;
  const char* p = text.constData();
  qsizetype pad = 0;
  while (pad < 2 && p[n - 1 - pad] == '=') ++pad;
  // Stops at any '=' that is not one of the last two. "QQ==QQ==" counts two pads, then meets '='
  // at index 2 and yields -1, as does "Q===" at index 1.
  for (qsizetype i = 0; i < n - pad; ++i) {
    if (!aiReplyIsBase64Letter(p[i])) return -1;
  }
  return pad;
}

// Answers carry megabytes of Base64: the usual canonical text goes through
// the fast decoder, anything else through Qt's strict one as before.
std::optional<QByteArray> decodeStrictBase64(const QString& text) {
  // One byte per UTF-16 unit is enough, since the loop writes at most one for each unit it reads.
  QByteArray compact(text.size(), Qt::Uninitialized);
  char* out = compact.data();
  qsizetype kept = 0;
  const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = in[i];
    if (aiReplyIsBase64Space(c)) continue;
    // A plain narrowing would keep the low byte only and turn U+0141 into 'A'. '?' is outside the
    // alphabet, so such text is rejected and not silently decoded.
    out[kept++] = c < 256 ? char(c) : '?';
  }
  compact.truncate(kept);
  if (compact.isEmpty()) return std::nullopt;
  if (const qsizetype pad = aiReplyCanonicalPadding(compact); pad >= 0) {
    // Three bytes for each group of four, padding included. EVP_DecodeBlock counts padded
    // positions as zero bytes: "QUI=" gives 3 bytes, and taking off pad = 1 leaves "AB".
    QByteArray decoded(compact.size() / 4 * 3, Qt::Uninitialized);
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                        reinterpret_cast<const unsigned char*>(compact.constData()), int(compact.size()));
    if (written == decoded.size()) {
      decoded.truncate(written - pad);
      if (decoded.isEmpty()) return std::nullopt;
      return decoded;
    }
  }
  // Reached by text that is not canonical, such as unpadded or url-safe input; whether it is
  // accepted is up to Qt's decoder alone.
  const QByteArray::FromBase64Result r =
      QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.isEmpty()) return std::nullopt;
  return r.decoded;
}

// Knows two part types and gives none for the rest, so text parts in a content list are passed
// over. "image_url" must hold a data URL, since a link is not fetched; "source.data" is bare
// Base64 without a prefix.
std::optional<QByteArray> parseContentPart(const QJsonObject& part) {
  const QString type = part.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("image_url") && part.value(QStringLiteral("image_url")).isObject()) {
    return parseAiImageFromDataUrl(part.value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString());
  }
  if (type == QLatin1String("image") && part.value(QStringLiteral("source")).isObject()) {
    const QString data = part.value(QStringLiteral("source")).toObject().value(QStringLiteral("data")).toString();
    if (!data.isEmpty()) return decodeStrictBase64(data);
  }
  return std::nullopt;
}

std::optional<QByteArray> fromChoices(const QJsonObject& o) {
  const QJsonArray choices = o.value(QStringLiteral("choices")).toArray();
  if (choices.isEmpty() || !choices.first().toObject().value(QStringLiteral("message")).isObject()) return std::nullopt;
  const QJsonValue content =
      choices.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
  if (content.isString()) return parseAiImageFromText(content.toString());
  // toArray() of a value that is not an array is empty, so a null or missing content skips the
  // loop. A part that fails to decode does not end the search.
  for (const QJsonValue& part : content.toArray()) {
    if (!part.isObject()) continue;
    if (std::optional<QByteArray> image = parseContentPart(part.toObject())) return image;
  }
  return std::nullopt;
}

std::optional<QByteArray> fromData(const QJsonObject& o) {
  const QJsonArray data = o.value(QStringLiteral("data")).toArray();
  if (data.isEmpty()) return std::nullopt;
  // Only the first entry is read. One that carries a "url" and no "b64_json" gives none, which
  // lets the caller go on to "candidates".
  const QString b64 = data.first().toObject().value(QStringLiteral("b64_json")).toString();
  if (b64.isEmpty()) return std::nullopt;
  return decodeStrictBase64(b64);
}

std::optional<QByteArray> fromCandidates(const QJsonObject& o) {
  const QJsonArray candidates = o.value(QStringLiteral("candidates")).toArray();
  if (candidates.isEmpty()) return std::nullopt;
  const QJsonValue content = candidates.first().toObject().value(QStringLiteral("content"));
  if (!content.isObject()) return std::nullopt;
  for (const QJsonValue& partValue : content.toObject().value(QStringLiteral("parts")).toArray()) {
    if (!partValue.isObject()) continue;
    const QJsonObject part = partValue.toObject();
    QJsonValue inlineData = part.value(QStringLiteral("inlineData"));
    // The second spelling is tried only when the first key is absent; an "inlineData" of null
    // counts as present.
    if (inlineData.isUndefined()) inlineData = part.value(QStringLiteral("inline_data"));
    const QString data = inlineData.toObject().value(QStringLiteral("data")).toString();
    if (inlineData.isObject() && !data.isEmpty()) {
      if (std::optional<QByteArray> image = decodeStrictBase64(data)) return image;
      // A part whose inline data does not decode is given up entirely; its text is not searched.
      continue;
    }
    if (part.value(QStringLiteral("text")).isString()) {
      if (std::optional<QByteArray> image = parseAiImageFromText(part.value(QStringLiteral("text")).toString())) {
        return image;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

QJsonValue aiImageReplyBodyValue(const QByteArray& body) {
  if (body.isEmpty()) return QJsonValue();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error == QJsonParseError::NoError) {
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
  }
  // Broken JSON ends up here as well as plain text, so a bare data URL sent as the whole body can
  // still be searched.
  return QString::fromUtf8(body);
}

std::optional<QByteArray> parseAiImageResponse(const QJsonValue& body) {
  if (body.isString()) return parseAiImageFromText(body.toString());
  if (!body.isObject()) return std::nullopt;
  const QJsonObject o = body.toObject();
  // A shape that is present but holds no image does not end the search: "choices" with the text
  // "sorry" followed by a filled "data" yields the image from "data".
  if (std::optional<QByteArray> image = fromChoices(o)) return image;
  if (std::optional<QByteArray> image = fromData(o)) return image;
  return fromCandidates(o);
}

QFuture<std::optional<QByteArray>> parseAiImageReplyBody(const QByteArray& body) {
  // The body is captured by value, so the caller may let go of its own copy before the worker has
  // run.
  const auto parse = [body] { return parseAiImageResponse(aiImageReplyBodyValue(body)); };
  // The size compared is that of the encoded body, not of the image. Below the threshold the
  // parsing happens during this call and the future returned is already finished.
  if (body.size() < kAiBase64WorkerThreshold) return QtFuture::makeReadyFuture(parse());
  return QtConcurrent::run(parse);
}

std::optional<QByteArray> parseAiImageFromDataUrl(const QString& text) {
  if (!text.startsWith(QLatin1String("data:"))) return std::nullopt;
  // Everything after the first comma is the payload; the type in front of it is not looked at.
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  return decodeStrictBase64(text.mid(comma + 1));
}

std::optional<QByteArray> parseAiImageFromText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression dataUrl(QStringLiteral("data:image/[^;]+;base64,([A-Za-z0-9+/=\\s]+)"));
  const QRegularExpressionMatch m = dataUrl.match(text);
  // A data URL settles the matter: if its payload does not decode, the answer is none and no bare
  // run is looked for. White space is allowed in this pattern, so wrapped payloads match whole,
  // while the bare run below has to be unbroken.
  if (m.hasMatch()) return decodeStrictBase64(m.captured(1));
  static const QRegularExpression run(QStringLiteral("([A-Za-z0-9+/=]{500,})"));
  const QRegularExpressionMatch r = run.match(text);
  if (r.hasMatch()) return decodeStrictBase64(r.captured(1));
  return std::nullopt;
}

std::optional<QString> extractApiErrorMessage(const QJsonValue& body) {
  QJsonObject o;
  if (body.isObject()) {
    o = body.toObject();
  } else if (body.isString() && body.toString().trimmed().startsWith(QLatin1Char('{'))) {
    // A body kept as text may still be a JSON object, so text opening with '{' gets parsed here.
    const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8());
    if (!doc.isObject()) return std::nullopt;
    o = doc.object();
  } else {
    return std::nullopt;
  }
  const QJsonValue error = o.value(QStringLiteral("error"));
  if (error.isObject()) {
    const QString message = error.toObject().value(QStringLiteral("message")).toString().trimmed();
    // A blank message does not count as found, so the search goes on to the top-level "message".
    if (!message.isEmpty()) return message;
  }
  if (error.isString() && !error.toString().trimmed().isEmpty()) return error.toString().trimmed();
  const QString message = o.value(QStringLiteral("message")).toString().trimmed();
  if (!message.isEmpty()) return message;
  return std::nullopt;
}

QString aiReplyPreview(const QByteArray& body, const QString& whenEmpty) {
  if (body.isEmpty()) return whenEmpty;
  // Spares decoding megabytes for a log line. UTF-8 needs at most four bytes a character, so 4096
  // bytes hold 1024 or more, and a character split at the cut lies far beyond the 160 shown.
  const QString text = QString::fromUtf8(body.left(4096));
  if (text.size() > 160) return text.left(160) + QStringLiteral("…");
  return text;
}

}  // namespace zv
