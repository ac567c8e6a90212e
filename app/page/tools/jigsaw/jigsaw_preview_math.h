// The numbers behind the jigsaw previews and the size dialog, kept apart
// from the widgets: fit and zoom steps, how far a photo may move in its
// slot, hit tests, the PSD slot clip, the long strip's layout, the size
// dialog's solvers and the SVG placeholders hidden under filled slots.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

#include "controller/jigsaw/jigsaw_render.h"
#include "controller/jigsaw/jigsaw_tool_controller.h"

namespace zv::jigsaw {

inline constexpr std::array<int, 16> kJigsawZoomSteps{5, 10, 25, 33, 50, 65, 80, 100, 125, 150, 175, 200, 250, 300, 350, 400};
inline constexpr int kJigsawMaxSide = 65500;
inline constexpr double kLongImageMaxBase = 16000;

// min(maxW / w, maxH / h) within 0.05 .. 4.
double jigsawFitScale(double width, double height, double maxWidth, double maxHeight);

// How far a photo may move from the centre of a slot: half its overhang
// when cover-fitted, zero while its size is unknown.
QPointF jigsawMaxOffset(const std::optional<PhotoSize>& size, QSizeF slot);
QPointF clampJigsawOffset(QPointF offset, QPointF max);

// The photo index of the first cell (list order) holding `point`, edges
// included; `point` is in canvas coordinates.
std::optional<int> gridCellAt(const GridLayout& layout, const GridGeometry& geometry, QPointF point);

// The slot's clip: edges snapped to the device grid, then moved in by half a
// device pixel; the whole rectangle when that leaves nothing.
QRectF psdSlotClipRect(QSizeF size, double devicePixelRatio);

// The zoom step one wheel event gives (negative delta zooms in), or none.
std::optional<int> wheelZoomStep(double scale, double delta);

// One entry per size given: its length along the strip in output pixels. A
// size given as none keeps its place as a square placeholder; the preview
// gives only the photos it can read, as the export lays only those.
struct LongImageLayout {
  bool vertical = true;
  double base = 0, inner = 0, border = 0, spacing = 0;
  QList<double> lengths;
  QList<bool> placeholder;
  double width = 0, height = 0;  // output pixels
  bool empty() const { return lengths.isEmpty(); }
  // Item i in output pixels.
  QRectF item(int i) const;
};
// `sizes[i]` none with `unreadable[i]` set is a placeholder; every photo
// unreadable gives an empty layout.
LongImageLayout longImageLayout(const QList<std::optional<PhotoSize>>& sizes, const QList<bool>& unreadable,
                                bool vertical, int longImageWidth, int longImageHeight, double borderWidth,
                                double spacing);

// The size dialog's numbers.
struct JigsawSizeInputs {
  bool longImage = false;
  bool vertical = true;
  bool svgTemplate = false;
  QList<std::optional<PhotoSize>> sizes;
  double borderWidth = 15, spacing = 15;
};

// The strip's width for height `h` (or height for width `w`), rounded up.
int longImageWidthFor(int height, const JigsawSizeInputs& in);
int longImageHeightFor(int width, const JigsawSizeInputs& in);
int solveHeightByTargetWidth(int width, const JigsawSizeInputs& in);
int solveWidthByTargetHeight(int height, const JigsawSizeInputs& in);

// The two boxes' texts and the lock, as the user edits them.
class JigsawSizeForm {
 public:
  JigsawSizeForm(const JigsawSizeInputs& in, int jigsawWidth, int jigsawHeight);

  QString widthText, heightText;
  bool ratioLocked = true;
  double ratio() const { return ratio_; }
  bool lockFixed() const { return in_.longImage || in_.svgTemplate; }

  void editWidth(const QString& text);
  void editHeight(const QString& text);
  // The warning shown instead of toggling, or none.
  std::optional<QString> toggleLock();

  struct Saved {
    int width = 0, height = 0;
    std::optional<int> longImageWidth, longImageHeight, templateWidth, templateHeight;
  };
  // None: "请输入有效尺寸".
  std::optional<Saved> save();

 private:
  JigsawSizeInputs in_;
  double ratio_ = 1;
};

// The SVG with the placeholders of `filledIds` ("slot-3") hidden and those
// of the other slots shown fully opaque; none for text that is not XML.
std::optional<QString> svgWithSlotPlaceholders(const QString& svgText, const QSet<QString>& filledIds);

}  // namespace zv::jigsaw
