// A temporary home for a test process and the programs it starts: HOME,
// TMPDIR and the XDG folders point into it, so the storage, the data root
// (documents folder), the token file, temporary files and caches never touch
// the user's own or another test process's; the keyring's session bus is
// left out, and the online service and the model host default to a closed
// loopback port, so nothing leaves the machine unless a test starts a
// stand-in. The folder is deleted with the object.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace zv::testing_support {

// Where the online service and the model host point unless a test says
// otherwise: nothing listens on the discard port.
inline constexpr const char* kClosedLoopbackOrigin = "http://127.0.0.1:9";

// The variables that make `home` the user's folders, as name and value; an
// empty value means the variable is removed.
inline QList<QPair<QString, QString>> homeVariables(const QString& home) {
  return {{QStringLiteral("HOME"), home},
          {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")},
          {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
          {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
          {QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state")},
          {QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime")},
          // Test processes running side by side never share a temporary file.
          {QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp")},
          {QStringLiteral("LOCALAPPDATA"), QString()},
          {QStringLiteral("APPDATA"), QString()},
          {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}};
}

// Creates the folders of homeVariables below `home`; Qt accepts the runtime
// folder only when its owner alone may enter it.
inline void prepareHome(const QString& home) {
  for (const auto& [name, value] : homeVariables(home)) {
    if (!value.isEmpty()) QDir().mkpath(value);
  }
  QFile::setPermissions(home + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Applies homeVariables to an environment for a child process.
inline void pointAtHome(QProcessEnvironment& env, const QString& home) {
  prepareHome(home);
  for (const auto& [name, value] : homeVariables(home)) {
    if (value.isEmpty()) {
      env.remove(name);
    } else {
      env.insert(name, value);
    }
  }
}

// Makes `home` the user's folders of this process.
inline void useHome(const QString& home) {
  prepareHome(home);
  for (const auto& [name, value] : homeVariables(home)) {
    if (value.isEmpty()) {
      qunsetenv(name.toLatin1().constData());
    } else {
      qputenv(name.toLatin1().constData(), value.toUtf8());
    }
  }
}

// Puts the variables of homeVariables back as they were when it was made:
// a test that takes another home for a while leaves none pointing into it
// once that home is gone.
class HomeVariablesKept {
 public:
  HomeVariablesKept() {
    for (const auto& [name, value] : homeVariables(QString())) {
      const QByteArray key = name.toLatin1();
      kept_.append({key, qEnvironmentVariableIsSet(key.constData()), qgetenv(key.constData())});
    }
  }
  ~HomeVariablesKept() {
    for (const Kept& k : kept_) {
      if (k.set) {
        qputenv(k.name.constData(), k.value);
      } else {
        qunsetenv(k.name.constData());
      }
    }
  }
  HomeVariablesKept(const HomeVariablesKept&) = delete;
  HomeVariablesKept& operator=(const HomeVariablesKept&) = delete;

 private:
  struct Kept {
    QByteArray name;
    bool set;
    QByteArray value;
  };
  QList<Kept> kept_;
};

class TestHome {
 public:
  TestHome() : dir_(QDir::tempPath() + QStringLiteral("/zv_test_home_XXXXXX")) {
    if (!dir_.isValid()) return;
    useHome(dir_.path());
    for (const char* name : {"ZV_BACKEND_BASE_URL", "ZV_MODEL_DOWNLOAD_HOST"}) {
      if (qEnvironmentVariableIsEmpty(name)) qputenv(name, kClosedLoopbackOrigin);
    }
  }

  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace zv::testing_support
