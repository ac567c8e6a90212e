/*
 * Walks the marker segments of a JPEG up to the start of its scan, to strip or read metadata
 * without decoding the image. jpegFirstSosIndex finds that point, and the functions after it rest
 * on it as the bound of their work. When the scan start cannot be found they answer with an empty
 * optional, an empty array or false.
 */
#include "service/image_split/split_jpeg_segments.h"

namespace zv {

namespace {

quint8 jpegByteAt(const QByteArray& b, qsizetype i) { return quint8(b.at(i)); }

// Big-endian, and the length counts its own two bytes: 01 02 is 258, of which 256 are payload. A
// value below 2 is therefore invalid.
int jpegSegmentLength(const QByteArray& b, qsizetype i) { return jpegByteAt(b, i) << 8 | jpegByteAt(b, i + 1); }

// These markers carry no length, so a walk steps over just their two bytes.
bool jpegRestartOrSoi(quint8 m) { return (m >= 0xD0 && m <= 0xD7) || m == 0xD8; }

}  // namespace

std::optional<qsizetype> jpegFirstSosIndex(const QByteArray& bytes) {
  const qsizetype n = bytes.size();
  if (n < 4) return std::nullopt;
  // Starts past the start marker, whose two bytes are not checked here.
  qsizetype i = 2;
  while (i < n - 1) {
    if (jpegByteAt(bytes, i) != 0xFF) {
      ++i;
      continue;
    }
    const quint8 m = jpegByteAt(bytes, i + 1);
    if (m == 0xD9) return std::nullopt;
    if (m == 0xDA) return i;
    if (jpegRestartOrSoi(m)) {
      i += 2;
      continue;
    }
    if (i + 3 >= n) return std::nullopt;
    const int L = jpegSegmentLength(bytes, i + 2);
    if (L < 2) return std::nullopt;
    // A segment at 2 with length 4 puts the next marker at 8.
    i += 2 + L;
    if (i > n) return std::nullopt;
  }
  return std::nullopt;
}

bool jpegEndsBeforeItsImage(const QByteArray& bytes) {
  // Without a scan start the answer is false; otherwise the search begins behind its two marker
  // bytes.
  const std::optional<qsizetype> sos = jpegFirstSosIndex(bytes);
  // In the entropy-coded data a 0xFF byte is followed by 0 or a restart
  // marker, so FF D9 there is the end marker itself.
  return sos && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), *sos + 2) < 0;
}

std::optional<QByteArray> jpegStripAppSegmentsBeforeSos(const QByteArray& bytes, quint8 marker) {
  if (bytes.size() < 4 || jpegByteAt(bytes, 0) != 0xFF || jpegByteAt(bytes, 1) != 0xD8) return std::nullopt;
  const auto sos = jpegFirstSosIndex(bytes);
  if (!sos || *sos < 2) return std::nullopt;
  const qsizetype S = *sos;
  QByteArray out;
  out.reserve(bytes.size());
  out.append(char(0xFF)).append(char(0xD8));
  qsizetype i = 2;
  while (i < S) {
    if (jpegByteAt(bytes, i) != 0xFF) {
      // Stray bytes between segments are dropped from the output.
      ++i;
      continue;
    }
    if (i + 1 >= S) return std::nullopt;
    const quint8 m = jpegByteAt(bytes, i + 1);
    if (m >= 0xD0 && m <= 0xD7) {
      out.append(bytes.mid(i, 2));
      i += 2;
      continue;
    }
    // The start marker is already in the output, so a repeated one is left out.
    if (m == 0xD8) {
      i += 2;
      continue;
    }
    if (i + 3 > S) return std::nullopt;
    const int L = jpegSegmentLength(bytes, i + 2);
    if (L < 2) return std::nullopt;
    const qsizetype e = i + 2 + L;
    // A segment may not reach into the scan.
    if (e > S) return std::nullopt;
    if (m != marker) out.append(bytes.mid(i, e - i));
    i = e;
  }
  // From the scan start on the bytes are copied unchanged, so the image is not encoded again.
  out.append(bytes.mid(S));
  return out;
}

std::optional<QByteArray> jpegBytesWithoutExifLikeSegments(const QByteArray& bytes) {
  const auto noApp1 = jpegStripAppSegmentsBeforeSos(bytes, 0xE1);
  if (!noApp1) return std::nullopt;
  const auto noApp2 = jpegStripAppSegmentsBeforeSos(*noApp1, 0xE2);
  return noApp2 ? noApp2 : noApp1;
}

QByteArray jpegExifBlock(const QByteArray& bytes) {
  const auto sos = jpegFirstSosIndex(bytes);
  if (!sos || bytes.size() < 4 || jpegByteAt(bytes, 0) != 0xFF || jpegByteAt(bytes, 1) != 0xD8) return {};
  qsizetype i = 2;
  while (i + 3 < *sos) {
    if (jpegByteAt(bytes, i) != 0xFF) {
      ++i;
      continue;
    }
    const quint8 m = jpegByteAt(bytes, i + 1);
    if (jpegRestartOrSoi(m)) {
      i += 2;
      continue;
    }
    const int L = jpegSegmentLength(bytes, i + 2);
    if (L < 2) return {};
    // The length covers its own 2 bytes and the 6 of the signature, so the block starts at i + 10
    // and has L - 8 bytes: a length of 20 gives 12.
    if (m == 0xE1 && L >= 8 && bytes.mid(i + 4, 6) == QByteArray("Exif\0\0", 6)) return bytes.mid(i + 10, L - 8);
    i += 2 + L;
  }
  return {};
}

}  // namespace zv
