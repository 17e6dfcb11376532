#include "SkipListener.h"
#include "TestSupport.h"

#include "platform/AppIdentity.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString &homePath()
{
    static QString path;
    return path;
}

// Each test process gets fresh settings, data and cache folders, so tests
// never see the developer's files or each other's.
void usePrivateHome(const QTemporaryDir &home)
{
    homePath() = home.path();
    const auto set = [&](const char *variable, const QString &folder) {
        QDir().mkpath(home.filePath(folder));
        qputenv(variable, home.filePath(folder).toLocal8Bit());
    };
    set("XDG_CONFIG_HOME", QStringLiteral("config"));
    set("XDG_DATA_HOME", QStringLiteral("data"));
    set("XDG_CACHE_HOME", QStringLiteral("cache"));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
} // namespace

QString testHomePath()
{
    return homePath();
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home);
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists each program's tests (to run some in a process each)
    // where there is no display: a list needs no application.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    auto *skips = new SkipListener(QString::fromLocal8Bit(argv[0])); // owned by GoogleTest
    ::testing::UnitTest::GetInstance()->listeners().Append(skips);
    QApplication app(argc, argv);
    AppIdentity::apply();
    const int status = RUN_ALL_TESTS();
    return skips->exitStatus(status);
}
