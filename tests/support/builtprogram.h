// The program the build laid out, with its data files beside it, as the tests find it.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The folder of the built program (QUORVANE_PROGRAM_DIR, which the test environment sets).
inline QString builtProgramFolder()
{
    return qEnvironmentVariable("QUORVANE_PROGRAM_DIR");
}

// The program's file name in its folder.
#ifdef Q_OS_WIN
inline constexpr char ProgramFileName[] = "quorvane.exe";
#else
inline constexpr char ProgramFileName[] = "quorvane";
#endif

// The built program itself; the platform double's program path defaults to it.
inline QString builtProgram()
{
    return builtProgramFolder() + u'/' + QLatin1StringView(ProgramFileName);
}

// Private user folders (HOME, XDG config, data, cache and runtime) for one run of the built program
// as a real process, so that it never touches the real user's settings, and the environment that
// names them, on Qt's offscreen platform. The folders go with the object.
struct ProgramHome
{
    ProgramHome()
    {
        for (const char *folder : {"config", "data", "cache", "runtime"})
            made = made && QDir(home.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool isValid() const { return home.isValid() && made; }
    QString filePath(const QString &name) const { return home.filePath(name); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        return environment;
    }

    QTemporaryDir home;
    bool made = true;
};
