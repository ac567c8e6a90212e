// Runs the online service stand-in until stopped, for trying the workbench
// without the maker's service: point ZV_BACKEND_BASE_URL at the printed
// address. It also serves the model files a first start downloads.
// Usage: zorvik_standin_service [port]; ZV_STANDIN_MODEL_CACHE names another
// folder for the built model, ZV_OCR_MODELS_DIR another unpacked
// text-recognition package, ZV_REAL_MODELS_DIR another folder of the models
// the set-up made from real weights.
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const quint16 port = argc > 1 ? static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt()) : 18080;
  const QString cache = qEnvironmentVariable("ZV_STANDIN_MODEL_CACHE", zv::standin::defaultModelCacheDir());
  zv::standin::OnlineServiceStandIn service;
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (!service.start(port)) {
    err << "cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  QString error;
  QString ocrNote;
  const QString ocrDir = qEnvironmentVariable("ZV_OCR_MODELS_DIR", zv::standin::defaultOcrModelsDir());
  if (!service.serveModelFiles(cache, &error, ocrDir, &ocrNote)) {
    err << "cannot prepare the model files: " << error << "\n";
    return 1;
  }
  out << "online service stand-in on " << service.baseUrl() << "\n"
      << "main account " << zv::standin::kPhotogMobile << ", sub-accounts " << zv::standin::kStaffMobile << " and "
      << zv::standin::kSingleStaffMobile << ", SMS code " << zv::standin::kValidSmsCode << "\n"
      << "model files under " << service.baseUrl() << "/model/ (built in " << cache << ")\n";
  const QString madeDir = qEnvironmentVariable("ZV_REAL_MODELS_DIR", zv::standin::defaultMadeModelsDir());
  const QStringList small = service.serveMadeModels(madeDir);
  out << "models made at set-up (" << madeDir << "): "
      << (small.isEmpty() ? "all of them" : small.size() == zv::standin::StandInModelFiles::madeModelCount() ? "none" : "some") << "\n";
  for (const QString& name : small) out << "  no made model for " << name << ": the small stand-in model is served\n";
  if (service.servesRealOcr()) {
    out << "text recognition: the real models from " << ocrDir << "\n";
  } else {
    out << "text recognition: small stand-in models only (" << ocrNote << "); naming by photo text will find nothing\n";
  }
  out.flush();
  return app.exec();
}
