/*
 * Packs the five points of a face landmark into a flat byte blob of little-endian doubles and
 * reads them back. Both directions walk one shared point list, so the layout is set in a single
 * place.
 */
#include "utils/gpr_landmark_blob.h"

#include <QtEndian>
#include <array>
#include <bit>
#include <cstring>

namespace zv {

namespace {

// The order here is the order in the blob; changing it would swap points when older blobs are
// read.
std::array<FaceLandmark::Point*, 5> gprLandmarkPoints(FaceLandmark& l) {
  return {&l.leftEye, &l.rightEye, &l.nose, &l.leftMouth, &l.rightMouth};
}

void gprPutLeDouble(char* out, double value) {
  const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(value));
  std::memcpy(out, &bits, sizeof bits);
}

double gprTakeLeDouble(const char* in) {
  quint64 bits = 0;
  std::memcpy(&bits, in, sizeof bits);
  return std::bit_cast<double>(qFromLittleEndian(bits));
}

}  // namespace

QByteArray gprEncodeLandmarkBlob(const std::optional<FaceLandmark>& landmark) {
  if (!landmark) return {};
  // Copied because gprLandmarkPoints hands out mutable pointers.
  FaceLandmark copy = *landmark;
  QByteArray blob(kGprLandmarkBlobSize, '\0');
  int offset = 0;
  for (const FaceLandmark::Point* p : gprLandmarkPoints(copy)) {
    gprPutLeDouble(blob.data() + offset, p->x);
    gprPutLeDouble(blob.data() + offset + 8, p->y);
    offset += 16;
  }
  return blob;
}

std::optional<FaceLandmark> gprDecodeLandmarkBlob(const QByteArray& blob) {
  // Bytes past the 80th are ignored. The third point starts at 2 × 16 = 32.
  if (blob.size() < kGprLandmarkBlobSize) return std::nullopt;
  FaceLandmark out;
  int offset = 0;
  for (FaceLandmark::Point* p : gprLandmarkPoints(out)) {
    p->x = gprTakeLeDouble(blob.constData() + offset);
    p->y = gprTakeLeDouble(blob.constData() + offset + 8);
    offset += 16;
  }
  return out;
}

}  // namespace zv
