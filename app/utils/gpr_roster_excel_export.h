// The roster seat chart: one sheet "名单", one sheet row per photo row (back
// row first) and one column per seat from the left, each cell the name of
// the person in that seat.
#pragma once

#include <QByteArray>
#include <vector>

#include "utils/gpr_roster_output_face.h"

namespace zv {

// The .xlsx bytes: A1 "座次", B1.. "第一个", "第二个", ...; A2.. the row
// labels from the back row (第R排) to the front row (第一排); each placed
// face's name as stored in its row's cell of its seat (left-to-right
// position by box centre, then id). Faces without a grid row are ignored.
// Throws StateError "暂无可导出的名单数据" with no placed face, and
// ExcelFormatError when the writer fails.
QByteArray buildGprRosterSeatChartXlsx(const std::vector<GprRosterOutputFace>& faces);

}  // namespace zv
