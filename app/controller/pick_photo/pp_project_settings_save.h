// What a change in a project's settings sets off besides its own columns:
// the customers' pages get a fresh snapshot and an open pick page of the
// project takes the new rules. Switching pass mode also resets every
// photo's pick, through the open page's controller when there is one and
// in the store otherwise, so the confirmation's promise holds either way.
#pragma once

#include <QFuture>
#include <QString>

#include "data/pick_photo/pp_pick_settings.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;

// Writes the record's changed columns only, so a value another writer
// stored since the record was read (the customer's package choice, the
// page's layout flags) survives; then re-sends the project and hands the
// edited rules, not the rest of the row, to a registered pick controller.
AsyncTask<void> ppSaveProjectSettings(AppDatabase& db, PpProjectSettings& settings);

// Stores the new pass mode with the save above and sets every photo of
// the project to picked (on) or not picked (off), follows the pick phase
// and re-sends the project.
AsyncTask<void> ppSwitchProjectPassMode(AppDatabase& db, PpProjectSettings& settings, bool on);

// The pick phase after every photo was set to [status] in check mode with
// [photoCount] photos: what the open page's follow-up would reach.
int ppPhaseAfterStatusReset(int phase, int status, int photoCount);

}  // namespace zv
