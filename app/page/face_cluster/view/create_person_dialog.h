// The dialog of the add-person tile: "创建新人物".
#pragma once

class QWidget;

namespace zv::fc {

class FcClusteredController;

// Pre-filled with the next default name; "创建" closes the dialog first and
// then creates the person (unnamed when the trimmed text is empty).
void showCreatePersonDialog(QWidget* context, FcClusteredController* controller);

}  // namespace zv::fc
