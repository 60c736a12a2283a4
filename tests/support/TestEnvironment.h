#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the user's data, config and runtime folders at a fresh temporary folder for the whole
// test process, so tests never touch the real credential or settings of whoever runs them.
inline void isolateUserFolders()
{
    static QTemporaryDir root;
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path() + "/cache"));
    QDir(root.path()).mkdir("runtime");
    QFile::setPermissions(root.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path() + "/runtime"));
}

// QTEST_MAIN with a GUI application (clipboard, QML) and isolated user folders.
#define CORVEL_TEST_GUI_MAIN(TestObject)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        isolateUserFolders();                                                                      \
        QGuiApplication app(argc, argv);                                                           \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// QTEST_MAIN with isolated user folders, set before the application object exists.
#define CORVEL_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        isolateUserFolders();                                                                      \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
