#include "utils/cmyk_jpeg_read.h"

#include "utils/jpeg_halving.h"

#include <QIODevice>
#include <QImageReader>
#include <QScopeGuard>

#include <lcms2.h>
#include <turbojpeg.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace zv {

namespace {

// What a JPEG's header segments say about its colours.
struct CmykMarkers {
  bool adobe = false;  // Adobe's APP14: the inks are stored inverted
  QByteArray icc;      // the embedded profile, its chunks joined in order
};

// The segments before the scan: APP2 "ICC_PROFILE" chunks (numbered from 1)
// and APP14 "Adobe". A profile with a chunk missing is none.
CmykMarkers readCmykMarkers(const QByteArray& bytes) {
  CmykMarkers found;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  std::map<int, QByteArray> chunks;
  int chunkCount = 0;
  qsizetype p = 2;
  while (p + 4 <= n && d[p] == 0xFF) {
    const uchar marker = d[p + 1];
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const qsizetype length = (qsizetype(d[p + 2]) << 8) | d[p + 3];
    if (length < 2 || p + 2 + length > n) break;
    const char* body = bytes.constData() + p + 4;
    const qsizetype bodyLength = length - 2;
    static constexpr char kIcc[] = "ICC_PROFILE";  // with its terminating zero
    if (marker == 0xE2 && bodyLength > qsizetype(sizeof kIcc) + 1 && std::memcmp(body, kIcc, sizeof kIcc) == 0) {
      const int index = uchar(body[sizeof kIcc]);
      chunkCount = uchar(body[sizeof kIcc + 1]);
      chunks[index] = QByteArray(body + sizeof kIcc + 2, bodyLength - qsizetype(sizeof kIcc) - 2);
    }
    if (marker == 0xEE && bodyLength >= 5 && std::memcmp(body, "Adobe", 5) == 0) found.adobe = true;
    p += 2 + length;
  }
  if (chunkCount > 0 && int(chunks.size()) == chunkCount && chunks.begin()->first == 1 &&
      chunks.rbegin()->first == chunkCount) {
    for (const auto& [index, chunk] : chunks) found.icc += chunk;
  }
  return found;
}

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// Through the embedded CMYK profile into [out]; false when there is none or
// Little CMS will not take it.
bool cmykThroughProfile(const CmykMarkers& markers, const uchar* inks, QImage& out) {
  if (markers.icc.isEmpty()) return false;
  const Profile profile(cmsOpenProfileFromMem(markers.icc.constData(), cmsUInt32Number(markers.icc.size())),
                        &cmsCloseProfile);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData) return false;
  const Profile srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
  const Transform transform(cmsCreateTransform(profile.get(), markers.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                               srgb.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE),
                            &cmsDeleteTransform);
  if (!transform) return false;
  const int w = out.width();
  for (int y = 0; y < out.height(); ++y) {
    cmsDoTransform(transform.get(), inks + qsizetype(y) * w * 4, out.scanLine(y), cmsUInt32Number(w));
  }
  return true;
}

// What is left of each channel once its ink and black are laid down.
void cmykPlainly(bool inverted, const uchar* inks, QImage& out) {
  const int w = out.width();
  for (int y = 0; y < out.height(); ++y) {
    const uchar* s = inks + qsizetype(y) * w * 4;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x, s += 4) {
      const unsigned k = inverted ? s[3] : 255u - s[3];
      const auto left = [&](int c) { return int(((inverted ? s[c] : 255u - s[c]) * k + 127) / 255); };
      line[x] = qRgb(left(0), left(1), left(2));
    }
  }
}

}  // namespace

bool isCmykJpeg(const QByteArray& bytes) {
  using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
  const Handle tj(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  return tj &&
         tjDecompressHeader3(tj.get(), reinterpret_cast<const uchar*>(bytes.constData()),
                             static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                             &colourspace) == 0 &&
         (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK);
}

bool isCmykJpeg(QIODevice& device) {
  if (!device.isOpen() || device.isSequential()) return false;
  const qint64 start = device.pos();
  const auto restore = qScopeGuard([&] { device.seek(start); });
  uchar h[4];
  const auto read = [&](uchar* to, qint64 n) { return device.read(reinterpret_cast<char*>(to), n) == n; };
  if (!read(h, 2) || h[0] != 0xFF || h[1] != 0xD8) return false;
  while (read(h, 4) && h[0] == 0xFF) {
    // Fill bytes before a marker.
    while (h[1] == 0xFF) {
      h[1] = h[2];
      h[2] = h[3];
      if (!read(h + 3, 1)) return false;
    }
    const uchar marker = h[1];
    const qint64 length = (qint64(h[2]) << 8) | h[3];
    if (marker == 0xDA || marker == 0xD9 || length < 2) return false;
    // Start of frame: precision, height, width, then the channel count.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      uchar frame[6];
      return read(frame, 6) && frame[5] == 4;
    }
    if (!device.seek(device.pos() + length - 2)) return false;
  }
  return false;
}

std::optional<QImage> decodeCmykJpeg(const QByteArray& bytes, const QSize& covering) {
  using Handle = std::unique_ptr<void, int (*)(tjhandle)>;
  const Handle tj(tjInitDecompress(), tjDestroy);
  if (!tj) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colourspace) != 0) return std::nullopt;
  if (colourspace != TJCS_CMYK && colourspace != TJCS_YCCK) return std::nullopt;
  const QSize at = jpegHalvingCovering(width, height, covering);
  // Qt's readers' cap on one picture's memory (a header may claim any
  // size); the inks take as much again.
  if (qint64(at.width()) * at.height() * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024) return std::nullopt;
  QImage image(at, QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  std::vector<uchar> inks(size_t(at.width()) * size_t(at.height()) * 4);
  if (tjDecompress2(tj.get(), data, size, inks.data(), at.width(), at.width() * 4, at.height(), TJPF_CMYK, 0) != 0) {
    return std::nullopt;
  }
  const CmykMarkers markers = readCmykMarkers(bytes);
  image.fill(Qt::black);  // the profile's transform leaves the fourth byte as it is
  if (!cmykThroughProfile(markers, inks.data(), image)) cmykPlainly(markers.adobe, inks.data(), image);
  return image;
}

}  // namespace zv
