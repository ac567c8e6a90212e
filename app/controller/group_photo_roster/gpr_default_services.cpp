/*
 * Builds the service struct out of the process-wide singletons. The database pointer is taken at
 * once, while the other singletons are reached only when a hook is called.
 */
#include "controller/group_photo_roster/gpr_default_services.h"

#include "controller/face_cluster/fc_word_lists.h"
#include "data/database.h"
#include "service/model/model_init_manager.h"
#include "service/native/text_recognition_service.h"

namespace zv {

GprDetailServices defaultGprDetailServices() {
  GprDetailServices s;
  s.database = &AppDatabase::instance();
  s.enginesReady = [] { return ModelInitManager::instance().modelsReady(); };
  s.ensurePack = [](const QString& pack) { return ModelInitManager::instance().ensurePack(pack); };
  s.releasePack = [](const QString& pack) { return ModelInitManager::instance().releasePack(pack); };
  s.initNameExtractor = [] {
    // The functions themselves are passed, not their texts, so no list is read on this line.
    PersonNameExtractor::instance().initialize(fc::chineseSurnameListText, fc::englishNameListText);
  };
  s.extractPersonName = [](const QStringList& lines) {
    // The callback holds its own share of this recogniser, so it stays valid for as long as the
    // extractor keeps the callback.
    auto text = std::make_shared<TextRecognitionService>();
    return PersonNameExtractor::instance().extractPersonName(
        lines, [text](const QStringList& l) { return text->chineseNerExtractPersonNames(l); });
  };
  s.track = [](const QString& event, const QString& module, const TrackOptions& options) {
    TrackingService::instance().track(event, module, options);
  };
  return s;
}

}  // namespace zv
