#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace zv {
class AppDatabase;
}

namespace zv::ogp {

struct OgpBakedImageModel;

// Where the baked file a new one replaces waits while the new one moves in.
QString ogpBakeBackupPath(const QString& bakedPath);

// Puts the committed bake's [temp] file in place of [baked], keeping the old
// file aside until the new one stands. StateError "烘焙输出失败" when
// neither a rename nor a copy succeeds; the old file is back then.
void ogpBakeSwapIn(const QString& temp, const QString& baked);

// The files beside the photo that hold edits a bake flattens: once its rows
// are committed they would be replayed on top of their own result.
void ogpRemoveFlattenedEditFiles(const QString& projectFolder, qint64 imageId);

enum class OgpBakeSwapRepair { none, finished, rolledBack };

// After a stop anywhere in a bake, makes the photo's files agree with its
// committed baked row [row] (none: never baked). A temporary file whose size
// is the row's and which was last written before the row was committed is
// that bake's result and moves in; any other is from a bake that never
// committed and goes, with the old base put back if it was set aside.
OgpBakeSwapRepair ogpRepairBakeSwap(const QString& projectFolder, qint64 imageId,
                                    const std::optional<OgpBakedImageModel>& row);

// ogpRepairBakeSwap for every photo of the project, on the database's
// writer so no bake commits meanwhile; the number of photos repaired. Only
// while no bake of the project runs: its temporary file would go.
QFuture<int> ogpRepairInterruptedBakes(AppDatabase& db, qint64 projectId, QString projectFolder);

}  // namespace zv::ogp
