/*
 * Recognises image bytes and reads their pixel size from the header alone, without decoding, and
 * turns bytes into Base64 data URLs. The size readers check their own magic bytes and length
 * before they index, and answer with nothing when the data does not fit. The data URL is built in
 * one buffer whose slices do not overlap, so the plain function fills it in a loop and the
 * asynchronous one fills it from several threads.
 */
#include "service/ai_image/providers/ai_image_bytes.h"

#include <QtConcurrent>

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace zv {

namespace {

// Bytes are cast to uchar first because char may be signed, and a value from 0x80 up would
// otherwise spread its sign over the higher bits. The caller guarantees that at + 3 is in range.
quint32 bigEndian32(const QByteArray& b, qsizetype at) {
  return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8) |
         quint32(uchar(b[at + 3]));
}

quint16 bigEndian16(const QByteArray& b, qsizetype at) { return quint16((uchar(b[at]) << 8) | uchar(b[at + 1])); }

// C4, C8 and CC lie in the same range but are not frame headers: they are Huffman tables, a
// reserved code and arithmetic coding conditions.
bool isStartOfFrame(uchar marker) {
  switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool aiImageIsJpegPngOrWebp(const QByteArray& b) {
  if (b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8) return true;
  if (b.size() >= 8 && b.startsWith(QByteArray::fromHex("89504E47"))) return true;
  return b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP";
}

std::optional<QSize> pngDimensionsFromBytes(const QByteArray& b) {
  // The signature takes 8 bytes and the chunk length 4, which puts the type at 12, the width at 16
  // and the height at 20, so 24 bytes are enough.
  if (b.size() < 24 || !b.startsWith(QByteArray::fromHex("89504E47")) || b.mid(12, 4) != "IHDR") return std::nullopt;
  const quint32 w = bigEndian32(b, 16);
  const quint32 h = bigEndian32(b, 20);
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
  return QSize(int(w), int(h));
}

std::optional<QSize> jpegDimensionsFromBytes(const QByteArray& b) {
  if (b.size() < 4 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8) return std::nullopt;
  qsizetype at = 2;
  // The furthest byte read in a pass is at + 8, the low byte of a frame's width.
  while (at + 9 < b.size()) {
    if (uchar(b[at]) != 0xFF) {
      ++at;
      continue;
    }
    const uchar marker = uchar(b[at + 1]);
    // At the end of the image or the start of scan data no frame header can follow in the header
    // segments, so the search stops.
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const quint16 length = bigEndian16(b, at + 2);
    if (length < 2) return std::nullopt;
    if (isStartOfFrame(marker)) {
      // After marker, length and one precision byte, the height comes before the width.
      const int h = bigEndian16(b, at + 5);
      const int w = bigEndian16(b, at + 7);
      if (w <= 0 || h <= 0) return std::nullopt;
      return QSize(w, h);
    }
    // The length counts its own two bytes but not the marker. A segment at 2 with length 16 leads
    // to 2 + 16 + 2 = 20.
    at += length + 2;
  }
  return std::nullopt;
}

std::optional<QSize> webpDimensionsFromBytes(const QByteArray& b) {
  if (b.size() < 30 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP") return std::nullopt;
  auto at = [&b](qsizetype i) { return quint32(uchar(b[i])); };
  const QByteArray chunk = b.mid(12, 4);
  quint32 w = 0;
  quint32 h = 0;
  if (chunk == "VP8 ") {
    // Key frame start code, then 14-bit sides.
    if (at(23) != 0x9D || at(24) != 0x01 || at(25) != 0x2A) return std::nullopt;
    // The top two bits of each field hold a scaling hint, so they are masked away.
    w = (at(26) | (at(27) << 8)) & 0x3FFF;
    h = (at(28) | (at(29) << 8)) & 0x3FFF;
  } else if (chunk == "VP8L") {
    if (at(20) != 0x2F) return std::nullopt;
    const quint32 bits = at(21) | (at(22) << 8) | (at(23) << 16) | (at(24) << 24);
    // Sides are stored minus one in 14 bits each: 600 × 258 is held as 599 and 257.
    w = (bits & 0x3FFF) + 1;
    h = ((bits >> 14) & 0x3FFF) + 1;
  } else if (chunk == "VP8X") {
    w = (at(24) | (at(25) << 8) | (at(26) << 16)) + 1;
    h = (at(27) | (at(28) << 8) | (at(29) << 16)) + 1;
  } else {
    return std::nullopt;
  }
  if (w == 0 || h == 0) return std::nullopt;
  return QSize(int(w), int(h));
}

std::optional<QSize> aiImageDimensionsFromBytes(const QByteArray& bytes) {
  if (std::optional<QSize> jpeg = jpegDimensionsFromBytes(bytes)) return jpeg;
  if (std::optional<QSize> png = pngDimensionsFromBytes(bytes)) return png;
  return webpDimensionsFromBytes(bytes);
}

namespace {

// A data URL written in place by slices of 3 × 256 KiB input (a multiple of
// 3, so slices join without padding), which can be encoded side by side.
struct DataUrlSlices {
  static constexpr qsizetype kSliceBytes = 3 * 256 * 1024;
  QByteArray bytes;
  QByteArray url;
  qsizetype prefixSize = 0;
  std::vector<qsizetype> starts;

  DataUrlSlices(const QByteArray& input, const QString& mimeType) : bytes(input) {
    const QByteArray prefix = "data:" + mimeType.toLatin1() + ";base64,";
    prefixSize = prefix.size();
    // The buffer starts uninitialized, so the URL is valid only once every slice has been encoded.
    // Empty input has no slices and yields the prefix alone.
    url = QByteArray(prefixSize + 4 * ((bytes.size() + 2) / 3), Qt::Uninitialized);
    std::copy(prefix.cbegin(), prefix.cend(), url.begin());
    for (qsizetype at = 0; at < bytes.size(); at += kSliceBytes) starts.push_back(at);
  }
  // Encoded aside and copied: the encoder ends with a zero byte that would
  // land in the next slice's range.
  void encode(qsizetype at) {
    const qsizetype n = std::min(kSliceBytes, bytes.size() - at);
    std::vector<unsigned char> text(size_t(4 * ((n + 2) / 3) + 1));
    const int written =
        EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.constData()) + at, int(n));
    // Three bytes become four characters, so the slice at 786432 lands 1048576 characters after
    // the prefix. The url must stay unshared while slices run, since data() would detach a shared
    // array.
    std::copy_n(text.data(), written, url.data() + prefixSize + at / 3 * 4);
  }
};

}  // namespace

QByteArray dataUrlFromBytes(const QByteArray& bytes, const QString& mimeType) {
  DataUrlSlices job(bytes, mimeType);
  for (qsizetype at : job.starts) job.encode(at);
  return job.url;
}

QFuture<QByteArray> dataUrlFromBytesAsync(const QByteArray& bytes, const QString& mimeType) {
  if (bytes.size() < kAiBase64WorkerThreshold) return QtFuture::makeReadyFuture(dataUrlFromBytes(bytes, mimeType));
  // The slices go to the worker pool directly; no thread waits on them.
  auto job = std::make_shared<DataUrlSlices>(bytes, mimeType);
  // Both lambdas hold the job, because map works on job->starts in place and the buffer must live
  // until the last slice. The continuation runs after all of them and moves the finished URL out.
  return QtConcurrent::map(job->starts, [job](qsizetype& at) { job->encode(at); }).then([job] {
    return std::move(job->url);
  });
}

}  // namespace zv
