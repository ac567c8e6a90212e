// "复制到人物": ticks one or more other persons; the selected photos are
// copied to them (the current person's faces on them).
#pragma once

class QWidget;

namespace zv::fc {

class FcClusteredController;

// The confirmed persons other than the current one, in list order; with
// none an info bar says so and no dialog opens.
void showCopyToPersonsDialog(QWidget* context, FcClusteredController* controller);

}  // namespace zv::fc
