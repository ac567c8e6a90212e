// The naming entries of a project page: "OCR 命名" (text on the persons'
// photos, or a folder of reference photos) and "协助命名" (the workbook).
#pragma once

#include "controller/face_cluster/fc_detail_services.h"

#include <QString>

#include <functional>

class QWidget;

namespace zv::fc {

class FcProjectDetailController;

// The intro dialog; its start runs the naming on [controller]. A reference
// folder without any supported photo gets the warning
// "所选文件夹中没有支持的图片". [pickFolder] is the host's folder chooser
// (the platform's when empty).
void showAutoNameIntroFlow(QWidget* page, FcProjectDetailController* controller,
                           std::function<QString()> pickFolder = {});

// The supported photos (".jpg", ".jpeg", ".png") under [folder].
QStringList referencePhotosIn(const QString& folder);

// The assist-naming dialog of [controller]'s project.
void showAssistNamingFlow(QWidget* page, FcProjectDetailController* controller, FcDetailServices services);

}  // namespace zv::fc
