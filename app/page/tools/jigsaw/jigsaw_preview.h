// The jigsaw's interactive preview for every kind: the grid, SVG and PSD
// templates and the long strip. One scene of slots is laid out from the
// controller on every change; the photos are cover-fitted into their slots
// as the export draws them, and the same gestures serve every kind: select,
// pan inside a slot, drag onto another slot to swap, fill an empty slot,
// the photo actions column and hand mode. Holds no jigsaw state.
#pragma once

#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

#include "controller/jigsaw/jigsaw_tool_controller.h"
#include "page/tools/jigsaw/jigsaw_preview_math.h"

class QPushButton;
class QTimer;

namespace zv::jigsaw {

class JigsawPictureCache;

// What the preview asks its surroundings for.
struct JigsawPreviewServices {
  std::function<QString(QWidget*)> pickImage;      // empty when cancelled
  // Reads a picked file before it is used; [use] gets it when the decoders
  // take it. Unset: it is used as picked.
  std::function<void(const QStringList& picked, std::function<void(const QStringList&)> use)> screen;
  std::function<QFuture<QString>(const QString& url)> fetchSvg;
  std::function<QFuture<PhotoSize>(const QString& path)> readImageSize;
  // Long-strip photos found unreadable since the last call, each as
  // "name（reason）": the strip leaves them out, as its export does.
  std::function<void(const QStringList& named)> leftOut;
};

// Photos are decoded at most this wide for the preview; PSD slots, whose
// masks cut them at pixel level, at twice that.
inline constexpr int kJigsawPreviewDecodeWidth = 1000;
inline constexpr int kJigsawPsdDecodeWidth = 2000;

class JigsawPreview : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { none, grid, svg, psd, longImage };
  struct Slot {
    int photo = 0;         // the photo it holds, by position
    QRectF rect;           // canvas coordinates
    QPainterPath shape;    // canvas coordinates; the rectangle when empty
    QString maskPath;
    bool filled = false;
    double shadow = 0;
  };
  struct Scene {
    Kind kind = Kind::none;
    QRectF canvas;  // widget coordinates
    double scale = 1, fit = 1;
    QList<Slot> places;
    bool waiting = false;  // places or sizes still coming
    QString message;
    bool retry = false;  // the message is a failed SVG download, with a retry
    LongImageLayout strip;
    QSizeF fullSize;  // output pixels the canvas stands for
  };

  JigsawPreview(JigsawToolController* controller, JigsawPictureCache* pictures, JigsawPreviewServices services,
                QWidget* parent = nullptr);

  Scene scene() const;
  QWidget* actionsColumn() const { return actions_; }
  QPushButton* retryButton() const { return retry_; }
  // The slot under a widget position, as a swap drag's hover finds it.
  std::optional<int> hoverTargetAt(QPointF widgetPos) const;
  // Every picture the current scene needs has arrived (or failed); asks
  // for those not asked for yet.
  bool settled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void afterFrame();
  void placeActions(const Scene& s);
  void readMissingSizes();
  // Why the long strip leaves photo [index] out; none when it holds it.
  std::optional<QString> leftOutReason(int index) const;
  void tellLeftOut();
  void paintSlot(QPainter& p, const Scene& s, const Slot& slot);
  void paintArtwork(QPainter& p, const Scene& s);
  void paintCellShadow(QPainter& p, const QRectF& cell, double k);
  QImage coverScaled(const QImage& image, QSizeF slot);
  QImage photoPicture(int index, bool psd) const;
  std::optional<QString> editedSvg() const;
  // The cache key of the artwork at the scene's size, and how to draw it.
  std::optional<QString> artworkKey(const Scene& s, std::function<QImage()>* draw) const;
  int slotAt(const Scene& s, QPointF widgetPos) const;  // -1 for none
  void pickInto(std::function<void(const QString&)> use);

  QPointer<JigsawToolController> c_;
  JigsawPictureCache* pictures_;
  JigsawPreviewServices services_;
  QWidget* actions_;
  QPushButton* retry_;
  QTimer* afterFrame_;
  QTimer* spinner_;
  int spin_ = 0;
  // Sizes read here: unreadable paths and those on their way.
  QSet<QString> unreadable_, reading_;
  // Left-out photos already named to the user.
  QSet<QString> toldLeftOut_;
  // The SVG artwork: its text as loaded (or fetched) and the edited copy.
  QString artworkTemplateId_;
  std::optional<QString> artworkText_;
  bool artworkLoading_ = false;
  std::optional<QString> artworkError_;
  mutable QString editedKey_;
  mutable std::optional<QString> edited_;
  QImage lastArtwork_;
  QHash<QString, QImage> shadows_, scaled_;
  // The gesture in progress.
  enum class Press { none, slot, emptySlot, canvas };
  Press press_ = Press::none;
  int pressSlot_ = -1;
  QPointF pressPos_, lastPos_;
  bool panning_ = false;
};

}  // namespace zv::jigsaw
