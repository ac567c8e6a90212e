// Shared pieces of the cloud AI image tests: the application storage in a
// folder of the test's own with the API-key data key in a file there, the
// parts of a multipart body, small real images, and a group-photo engine
// whose three AI operations a test scripts.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPromise>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "service/ai_image/ai_image_key_protector.h"
#include "service/native/optimal_group_photo_service.h"
#include "storage/app_storage.h"

namespace zv::testing_support {

// The application storage opened in `folder` (a temporary folder of its own
// when none is given) for as long as the scope lives; the data key of the
// stored API keys lives in `keyFile()` (no keyring).
class AiImageStorageScope {
 public:
  explicit AiImageStorageScope(QString folder = {}) : folder_(folder.isEmpty() ? own_.path() : std::move(folder)) {
    EXPECT_TRUE(own_.isValid());
    setAppStorageFolderOverride(folder_);
    initAppStorage();
    AiImageKeyProtector::instance().useBackends(nullptr, std::make_unique<FileTokenBackend>(keyFile()));
  }
  ~AiImageStorageScope() {
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
    AiImageKeyProtector::instance().useBackends(nullptr, std::make_unique<FileTokenBackend>(keyFile()));
  }
  AiImageStorageScope(const AiImageStorageScope&) = delete;
  AiImageStorageScope& operator=(const AiImageStorageScope&) = delete;
  QString keyFile() const { return folder_ + QStringLiteral("/ai_image_api_key"); }
  QString folder() const { return folder_; }

 private:
  QTemporaryDir own_;
  QString folder_;
};

// A test with the application storage in its folder `dir_`.
class AiImageStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    storage_ = std::make_unique<AiImageStorageScope>(dir_.path());
  }
  void TearDown() override { storage_.reset(); }
  QString keyFile() const { return storage_->keyFile(); }
  QString folder() const { return dir_.path(); }

  QTemporaryDir dir_;
  std::unique_ptr<AiImageStorageScope> storage_;
};

struct AiMultipartPart {
  QByteArray disposition;
  QByteArray contentType;
  QByteArray body;
  QByteArray name() const { return field("name"); }
  QByteArray fileName() const { return field("filename"); }
  QByteArray field(const char* key) const {
    const QByteArray marker = QByteArray(key) + "=\"";
    const qsizetype at = disposition.indexOf("; " + marker);
    if (at < 0) return {};
    const qsizetype start = at + 2 + marker.size();
    return disposition.mid(start, disposition.indexOf('"', start) - start);
  }
};

// The parts of a multipart/form-data body with the boundary of `contentType`.
inline QList<AiMultipartPart> parseAiMultipart(const QByteArray& contentType, const QByteArray& body) {
  QList<AiMultipartPart> parts;
  const qsizetype b = contentType.indexOf("boundary=");
  if (b < 0) return parts;
  QByteArray boundary = contentType.mid(b + 9);
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray delimiter = "--" + boundary;
  qsizetype at = body.indexOf(delimiter);
  while (at >= 0) {
    const qsizetype headStart = at + delimiter.size() + 2;
    if (body.mid(at + delimiter.size(), 2) == "--") break;
    const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
    const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd);
    if (headEnd < 0 || next < 0) break;
    AiMultipartPart part;
    for (const QByteArray& line : body.mid(headStart, headEnd - headStart).split('\n')) {
      const QByteArray l = line.trimmed();
      if (l.toLower().startsWith("content-disposition:")) part.disposition = l.mid(20).trimmed();
      if (l.toLower().startsWith("content-type:")) part.contentType = l.mid(13).trimmed();
    }
    part.body = body.mid(headEnd + 4, next - headEnd - 4);
    parts << part;
    at = next + 2;
  }
  return parts;
}

// A real encoded image of the size, in a flat colour.
inline QByteArray aiTestImage(int width, int height, const char* format = "JPG", QColor colour = QColor(90, 140, 200)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 90);
  return bytes;
}

// The images-edits endpoint's answer carrying `image`.
inline QByteArray aiEditsAnswerJson(const QByteArray& image) {
  return R"({"data":[{"b64_json":")" + image.toBase64() + R"("}]})";
}

// Packed RGBA: u32 LE width, height, then the rows.
inline QByteArray aiPackedCanvas(quint32 width, quint32 height) {
  QByteArray out(8 + qsizetype(width) * height * 4, char(0x7f));
  for (int i = 0; i < 4; ++i) {
    out[i] = char((width >> (8 * i)) & 0xff);
    out[4 + i] = char((height >> (8 * i)) & 0xff);
  }
  return out;
}

template <typename T>
QFuture<T> aiReadyOrFailed(const std::function<T()>& make) {
  try {
    return QtFuture::makeReadyFuture(make());
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

// The group-photo engine with its three AI operations answered by the test.
class ScriptedAiInpaintEngine : public OptimalGroupPhotoService {
 public:
  std::function<bridge::OgpAiInpaintUploadResult(const QByteArray&, double, double, double, double, quint32, bool)>
      upload;
  std::function<QByteArray(const QByteArray&, bool, quint32)> reference;
  std::function<QByteArray(const QByteArray&, const std::vector<bridge::OgpAiInpaintPriorEdit>&, quint32, quint32)>
      prior;
  int uploadCalls = 0;
  int referenceCalls = 0;
  int priorCalls = 0;

  QFuture<bridge::OgpAiInpaintUploadResult> prepareAiInpaintUpload(const QByteArray& canvas, double left, double top,
                                                                   double width, double height, quint32 maxLongSide,
                                                                   bool gptMode) override {
    ++uploadCalls;
    return aiReadyOrFailed<bridge::OgpAiInpaintUploadResult>(
        [&] { return upload(canvas, left, top, width, height, maxLongSide, gptMode); });
  }
  QFuture<QByteArray> prepareAiInpaintReference(const QByteArray& bytes, bool gptMode, quint32 maxLongSide) override {
    ++referenceCalls;
    return aiReadyOrFailed<QByteArray>([&] { return reference(bytes, gptMode, maxLongSide); });
  }
  QFuture<QByteArray> applyPriorAiEditsOnPacked(const QByteArray& canvas,
                                                const std::vector<bridge::OgpAiInpaintPriorEdit>& edits,
                                                quint32 width, quint32 height) override {
    ++priorCalls;
    return aiReadyOrFailed<QByteArray>([&] { return prior(canvas, edits, width, height); });
  }
};

}  // namespace zv::testing_support
