// The dialog that names and creates a face-clustering project.
#pragma once

#include "data/face_cluster/fc_records.h"

#include <QWidget>

#include <functional>

namespace zv::fc {

class FcProjectController;

// Opens "创建新项目" over the window of [context], the name pre-filled with
// [initialName]; [onCreated] runs with the new project once the dialog has
// closed.
void showCreateProjectDialog(QWidget* context, FcProjectController* controller,
                             std::function<void(const Project&)> onCreated, const QString& initialName = {});

// Opens "重命名项目" pre-filled with the project's name; a new, non-blank
// name is stored before the dialog closes, a failed rename keeps it open.
void showRenameProjectDialog(QWidget* context, FcProjectController* controller, const Project& project);

}  // namespace zv::fc
