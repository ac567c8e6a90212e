#pragma once

#include <QtGlobal>

#include <algorithm>

namespace zv {

// One progress step of a whole download run.
struct DownloadProgress {
  int totalFiles = 0;
  int completedFiles = 0;
  double currentFileProgress = 0;  // 0..1
  qint64 totalBytes = 0;           // sum of the sizes learned so far
  qint64 downloadedBytes = 0;      // finished files + received of the current one

  // By bytes when a total is known, else by files; limited to 0..1.
  double overallProgress() const {
    double value = 0;
    if (totalBytes > 0) {
      value = double(downloadedBytes) / double(totalBytes);
    } else if (totalFiles > 0) {
      value = (completedFiles + currentFileProgress) / totalFiles;
    }
    return std::clamp(value, 0.0, 1.0);
  }
};

// One received chunk of one file.
struct FileDownloadProgress {
  qint64 receivedBytes = 0;
  qint64 totalBytes = -1;  // the response's content length, -1 when absent

  double progress() const { return totalBytes < 1 ? 0.0 : double(receivedBytes) / double(totalBytes); }
};

}  // namespace zv
