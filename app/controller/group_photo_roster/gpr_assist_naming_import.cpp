// A returned assist-naming workbook: every named row with a head picture
// becomes a person photo, and those are bound to the unbound group faces.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>

#include "controller/face_cluster/fc_stream.h"
#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "service/native/face_cluster_service.h"
#include "utils/app_paths.h"
#include "utils/event_bus.h"
#include "utils/spreadsheet/excel_util.h"
#include "utils/spreadsheet/gpr_assist_naming_reader.h"

namespace zv {

namespace {

// The share of the picture's shorter side a face's box fills in a tight crop
// (near two thirds; about a third in the program's own workbook).
constexpr float kTightHeadShare = 0.45f;

qint64 assistPictureMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads and decodes off the event loop; none when the workbook has no sheet.
QFuture<std::optional<XlsxSheet>> readAssistWorkbookFile(const QString& path) {
  return QtConcurrent::run([path]() -> std::optional<XlsxSheet> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw ExcelFormatError(QStringLiteral("无法读取文件：%1").arg(QFileInfo(path).fileName()));
    }
    return readGprAssistNamingSheet(file.readAll());
  });
}

QFuture<bool> writeAssistPicture(const QString& path, const QByteArray& bytes) {
  return QtConcurrent::run([path, bytes] {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  });
}

// A head cropped tight to the face gives the detector no context (it finds
// no face there, or one at the edge of its threshold), and the recognition
// chip reaches past its edges: its likeness to the same face in the group
// photo fell under the bar. The picture framed by a quarter of its size on
// every side, with itself stretched and softened, is read like a head in a
// photo. False when it cannot be decoded or written.
QFuture<bool> frameAssistPicture(const QString& path) {
  return QtConcurrent::run([path] {
    const QImage head(path);
    if (head.isNull()) return false;
    const int dx = std::max(1, head.width() / 4), dy = std::max(1, head.height() / 4);
    QImage framed(head.width() + 2 * dx, head.height() + 2 * dy, QImage::Format_RGB32);
    QPainter painter(&framed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(framed.rect(), head.scaled(std::max(1, head.width() / 8), std::max(1, head.height() / 8)));
    painter.drawImage(dx, dy, head);
    painter.end();
    return framed.save(path, nullptr, 95);
  });
}

// Whether a face was found on its own, not the whole picture taken for one.
bool foundFace(const ClusterResult& result) {
  if (!result.success || result.imageResults.empty() || result.imageResults.front().faces.empty()) return false;
  const ImageFaceResult& image = result.imageResults.front();
  const bridge::FaceDetection& face = image.faces.front();
  if (face.landmarks) return true;
  const bool whole = face.box.x <= 0 && face.box.y <= 0 && image.imageWidth && image.imageHeight &&
                     face.box.width >= float(*image.imageWidth) && face.box.height >= float(*image.imageHeight);
  return !whole;
}

// A face found filling most of its picture of `side` (its shorter side): a
// head cropped tight.
bool tightHead(const ClusterResult& result, uint32_t side) {
  if (!foundFace(result) || side == 0) return false;
  const bridge::FaceBox& box = result.imageResults.front().faces.front().box;
  return std::max(box.width, box.height) >= kTightHeadShare * float(side);
}

}  // namespace

QFuture<void> GprProjectDetailController::importNamingExcelFromAssistExport(QString path) {
  return importNamingExcelTask(std::move(path));
}

AsyncTask<void> GprProjectDetailController::importNamingExcelTask(QString path) {
  if (is_busy_) co_return;
  if (!group_image_) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("请先导入合影"));
    co_return;
  }
  if (!ensureEngines() || !shown()) co_return;
  if (QFileInfo(path).suffix().toLower() != QLatin1String("xlsx")) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"), QStringLiteral("请使用 .xlsx 格式的协助命名表格"));
    co_return;
  }
  const QList<GprGroupFace> faces = co_await store_repository_.listGroupFaces(project_.id);
  if (!shown()) co_return;
  if (std::all_of(faces.begin(), faces.end(), [](const GprGroupFace& f) { return f.idImageId.has_value(); })) {
    inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
           QStringLiteral("合影中暂无可绑定的人脸空位（均已关联人物）"));
    co_return;
  }
  is_busy_ = true;
  cancel_requested_ = false;
  emit changed();
  if (services_.openProgressDialog) services_.openProgressDialog();
  co_await settle(services_.dialogSettleMs);
  std::optional<QString> failure;
  try {
    const QString folder = project_.path.isEmpty() ? AppPaths::getGprProjectPathById(project_.id) : project_.path;
    const QString idDir = AppPaths::getGprIdPhotosDir(folder);
    QDir().mkpath(idDir);
    emitProgress(QStringLiteral("读取 Excel…"), true, 0.02);
    const std::optional<XlsxSheet> sheet = co_await readAssistWorkbookFile(path);
    const auto refuse = [this](const QString& text) {
      inform(GprNotice::Severity::Error, QStringLiteral("错误"), text);
      emitProgress(QStringLiteral("失败"), false, 1.0);
    };
    std::optional<int> column;
    if (!sheet) {
      refuse(QStringLiteral("Excel 无工作表"));
    } else if (sheet->rowCount() < 2) {
      refuse(QStringLiteral("表格无数据行"));
    } else if (!(column = gprAssistSheetColIndex(sheet->rows.value(0)))) {
      refuse(QStringLiteral("缺少「姓名」列（表头须含姓名，且每行有嵌入头像）"));
    } else {
      const int rowCount = sheet->rowCount();
      int skipped = 0;
      GprWorkbookLeftOut leftOut;
      QList<qint64> newIds;
      ClusterOptions options;
      options.enableSaliencyDetection = false;
      options.useWholeImageIfNoFace = true;
      options.faceQualityThreshold = 0.4;
      for (int i = 1; i < rowCount && !cancel_requested_; ++i) {
        const QString name = sheet->cell(i, *column).value_or(QString()).trimmed();
        const QByteArray picture = sheet->picturesByRow.value(i + 1);
        if (name.isEmpty()) {
          // A blank row is no row; a head without its name is one left out.
          if (!picture.isEmpty()) {
            ++skipped;
            ++leftOut.unnamed;
          }
          continue;
        }
        if (picture.isEmpty()) {
          ++skipped;
          ++leftOut.withoutPicture;
          continue;
        }
        const QString file = QDir(idDir).filePath(QStringLiteral("assist_excel_%1_%2%3")
                                                      .arg(assistPictureMicros())
                                                      .arg(i)
                                                      .arg(gprAssistPictureExtension(picture)));
        if (!co_await writeAssistPicture(file, picture)) {
          throw std::runtime_error(QStringLiteral("无法写入头像文件").toStdString());
        }
        emitProgress(QStringLiteral("识别人脸 %1/%2").arg(i + 1).arg(rowCount), true,
                     0.05 + 0.38 * double(i) / double(rowCount - 1));
        const std::function<bool(const ClusterProgress&)> onItem = [this](const ClusterProgress&) {
          return !cancel_requested_;
        };
        ClusterResult result;
        for (bool framed = false;; framed = true) {
          QFuture<ClusterProgress> stream = faces_->clusterWithProgress({file}, true, 0.9, options);
          co_await fc::readStream<ClusterProgress>(stream, onItem);
          if (cancel_requested_) break;
          ClusterResult read = co_await faces_->getLastClusterResult();
          if (framed) {
            // Framed to no avail: the picture as it came, read as before.
            if (foundFace(read)) {
              result = std::move(read);
            } else if (!co_await writeAssistPicture(file, picture)) {
              throw std::runtime_error(QStringLiteral("无法写入头像文件").toStdString());
            }
            break;
          }
          result = std::move(read);
          uint32_t side = 0;
          if (foundFace(result)) {
            try {
              const bridge::ImageDimensions d = co_await imageDimensionsOf(file);
              side = std::min(d.width, d.height);
            } catch (...) {
              // Unread, it is taken as it came.
            }
            if (!tightHead(result, side)) break;
          }
          if (!co_await frameAssistPicture(file)) break;
        }
        if (cancel_requested_) break;
        if (result.success && !result.imageResults.empty() && !result.imageResults.front().faces.empty()) {
          std::optional<int> width, height;
          try {
            const bridge::ImageDimensions d = co_await imageDimensionsOf(file);
            width = int(d.width);
            height = int(d.height);
          } catch (...) {
            // Kept without its size.
          }
          newIds.push_back(co_await store_repository_.insertIdImage(project_.id, name, file, width, height,
                                                                    gprFeaturePlaceholder()));
        } else {
          QFile::remove(file);
          ++skipped;
          ++leftOut.faceless;
        }
      }
      if (cancel_requested_) {
        emitProgress(QStringLiteral("已取消"), false, 1.0);
      } else {
        co_await project_repository_.updateProjectStats(project_.id);
        co_await refreshAll();
        bus().emitEvent(QString::fromLatin1(events::kGprProjectUpdated), project_.id);
        if (!newIds.isEmpty()) {
          emitProgress(QStringLiteral("与合影人脸匹配…"), true, 0.48);
          if (shown()) co_await appendMatchTask(newIds, 0.945, 0.92, 0.5, 0.975, true, leftOut);
        } else {
          inform(GprNotice::Severity::Warning, QStringLiteral("提示"),
                 QStringLiteral("未解析到有效行：请确认姓名列已填、行内有嵌入头像且可识别人脸（跳过 %1 行）").arg(skipped));
          emitProgress(QStringLiteral("完成"), false, 1.0);
        }
      }
    }
  } catch (...) {
    failure = userErrorText(std::current_exception(), QStringLiteral("导入协助命名表格失败: "));
  }
  if (failure) {
    if (shown()) inform(GprNotice::Severity::Error, QStringLiteral("错误"), *failure);
    emitProgress(QStringLiteral("失败"), false, 1.0);
  }
  is_busy_ = false;
  emit changed();
}

}  // namespace zv
