// Runs the desktop program's tests with a QApplication on the offscreen platform, with HOME and the
// XDG folders in a fresh temporary folder so that no test touches a user's settings or desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  QTemporaryDir home;
  const QByteArray root = home.path().toUtf8();
  qputenv("HOME", root);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QByteArray folder = root + "/" + QByteArray(name).toLower();
    QDir().mkpath(QString::fromUtf8(folder));
    QFile::setPermissions(QString::fromUtf8(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(name, folder);
  }
  qputenv("XDG_DATA_DIRS", root + "/xdg_data_dirs");
  qputenv("XDG_CONFIG_DIRS", root + "/xdg_config_dirs");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
