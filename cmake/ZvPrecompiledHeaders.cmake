# Precompiled headers: the standard library and Qt headers that most files of
# a library include, parsed once per library instead of once per file.
# Test programs of many files add the test framework (ZV_PCH_TEST).

set(ZV_PCH_STD <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <span> <string> <string_view> <utility> <vector>)
set(ZV_PCH_QT_CORE <QByteArray> <QDebug> <QDir> <QFile> <QFileInfo> <QFuture> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QObject> <QPointer> <QPromise> <QString> <QStringList> <QVariant>)
set(ZV_PCH_QT_WIDGETS <QColor> <QHBoxLayout> <QImage> <QLabel> <QPainter> <QPixmap> <QPushButton> <QTimer>
    <QVBoxLayout> <QWidget>)

set(ZV_PCH_TEST <gtest/gtest.h>)

option(ZV_PCH "Precompile the common standard library and Qt headers" ON)

# A unity build that compiles each target whole parses its headers once
# anyway; a precompiled header would only add a compile step per target
# (about 10 s for a test program that includes Qt) and save nothing.
set(ZV_PCH_ACTIVE ${ZV_PCH})
if(ZV_UNITY_WHOLE)
  set(ZV_PCH_ACTIVE OFF)
endif()

# zv_precompile(<target> <header lists...>)
function(zv_precompile target)
  if(ZV_PCH_ACTIVE)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
