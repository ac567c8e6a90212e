#include "controller/inpaint/ip_detail_services.h"

#include "service/model/native_model_engine.h"
#include "service/native/image_operations.h"
#include "service/native/inpaint_service.h"

namespace zv {

IpDetailServices defaultIpDetailServices() {
  IpDetailServices s;
  s.inpaint = std::make_shared<InpaintService>();
  s.checkModels = [service = s.inpaint] {
    return service->checkInpaintModels(NativeModelEngine::instance()).then([](const ModelCheckResult& r) {
      return r.allPresent;
    });
  };
  s.imageSize = [](const QString& path) {
    return getImageDimensions(path).then([](const ImageDimensions& d) { return QSize(int(d.width), int(d.height)); });
  };
  s.track = [](const QString& event, const TrackOptions& options) {
    TrackingService::instance().track(event, QStringLiteral("inpaint"), options);
  };
  return s;
}

}  // namespace zv
