// A pick photo controller over a temporary database and photo folder, with
// stand-ins for the engine's image sizes, the one-shot retouch and usage
// tracking.
#pragma once

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>
#include <stdexcept>

#include "controller/pick_photo/pick_photo_controller.h"
#include "data/portrait_retouch/pr_adjust_state.h"
#include "database/pp_db_fixture.h"

namespace zv::testing_support {

// A small JPEG of `w` × `h` whose colour follows `seed`.
inline QString writePickJpeg(const QString& path, int w = 64, int h = 48, int seed = 0) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
  EXPECT_TRUE(image.save(path, "JPG", 85)) << path.toStdString();
  return path;
}

class PickControllerFixture : public PpDbFixture {
 protected:
  void SetUp() override {
    PpDbFixture::SetUp();
    ASSERT_TRUE(photos_.isValid());
    // The project list makes the default preset before any page opens.
    EXPECT_TRUE(awaitFuture(settings->ensureDefaultPickPresetIfEmpty()));
  }
  void TearDown() override {
    if (controller) {
      controller->onClose();
      controller.reset();
    }
    processPendingEvents();
    PpDbFixture::TearDown();
  }

  QString folder() const { return QDir::cleanPath(photos_.path()); }
  QString photoPath(const QString& relative) const { return folder() + QLatin1Char('/') + relative; }

  PickPhotoServices services() {
    PickPhotoServices s;
    s.database = &db();
    s.imageDimensions = [this](const QString& path) {
      ++measured;
      const QSize size = QImageReader(path).size();
      if (unreadable.contains(QFileInfo(path).fileName()) || !size.isValid()) {
        return QtFuture::makeExceptionalFuture<bridge::ImageDimensions>(
            std::make_exception_ptr(std::runtime_error("decode failed")));
      }
      return QtFuture::makeReadyFuture(bridge::ImageDimensions{quint32(size.width()), quint32(size.height())});
    };
    s.retouch = [this](const QString& input, const QString& output, const PrAdjustState&) {
      retouched << input;
      QImage image(input);
      image.invertPixels();
      if (!image.save(output, "JPG")) {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(std::runtime_error("write failed")));
      }
      return QtFuture::makeReadyFuture(output);
    };
    s.track = [this](const QString& event, const QString&, const TrackOptions& o) {
      tracked << qMakePair(event, o.eventProps.value_or(QJsonObject()).value("photo_count").toInt());
    };
    return s;
  }

  // A project row over the photo folder.
  PpProject makeProject(QVariantMap extra = {}) {
    const qint64 id = addProject(QStringLiteral("选片"), folder(), std::move(extra));
    return *awaitResult(projects->getProject(id));
  }

  // Opens the page's controller and waits for its first load.
  PickPhotoController& open(const PpProject& project, std::optional<QSet<QString>> pickOnly = std::nullopt) {
    if (controller) controller->onClose();
    controller = std::make_unique<PickPhotoController>(std::move(pickOnly), project, services());
    QObject::connect(controller.get(), &PickPhotoController::notice,
                     [this](const PickNotice& n) { notices << n.content; });
    controller->onInit();
    EXPECT_TRUE(awaitFuture(controller->initialLoad(), 30000));
    return *controller;
  }

  bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

  QStringList names() const {
    QStringList out;
    for (const LocalPhotoPtr& p : controller->photoList()) out << p->name;
    return out;
  }

  std::unique_ptr<PickPhotoController> controller;
  QSet<QString> unreadable;  // file names whose size cannot be read
  int measured = 0;
  QStringList retouched;
  QList<QPair<QString, int>> tracked;  // event, photo_count
  QStringList notices;

 private:
  QTemporaryDir photos_;
};

}  // namespace zv::testing_support
