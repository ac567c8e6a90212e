#include "controller/group_photo_roster/gpr_project_controller.h"

#include "data/database.h"

namespace zv {

GprProjectController::GprProjectController(AppDatabase* database, QObject* parent)
    : QObject(parent),
      project_repository_(database ? *database : AppDatabase::instance()),
      store_repository_(database ? *database : AppDatabase::instance()) {}

}  // namespace zv

#include "moc_gpr_project_controller.cpp"
