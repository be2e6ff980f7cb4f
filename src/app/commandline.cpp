#include "app/commandline.h"

#include "about/versioninfo.h"
#include "platform/platform.h"

#include <cstdio>
#include <exception>

CommandLineRequest parseCommandLine(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLineRequest::Help;
        if (argument == QLatin1String("--version"))
            return CommandLineRequest::Version;
    }
    return CommandLineRequest::Run;
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: quorvane [OPTION]\n"
        "Quorvane is a desktop memory benchmark: it shows the machine's total and available memory,\n"
        "measures how fast it fills memory and runs a memory bandwidth assessment.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Other arguments are ignored. The program opens its window on the graphical display named by\n"
        "DISPLAY or WAYLAND_DISPLAY.\n");
}

QString commandLineVersion(const QString &programPath)
{
    // An unreadable record gives the fixed version's fall-back, as the About window would show.
    QString product = QStringLiteral("Quorvane");
    QString copyright;
    try {
        const TEXEVersionData version = ReadVersionData(programPath);
        if (!version.ProductName.isEmpty())
            product = version.ProductName;
        copyright = version.LegalCopyright;
    } catch (const std::exception &) {
    }
    QString text = product + u' ' + AppVersionText(programPath) + u'\n';
    if (!copyright.isEmpty())
        text += copyright + u'\n';
    return text;
}

bool displayAvailable(const QStringList &arguments, const std::function<QByteArray(const char *)> &variable)
{
#ifdef Q_OS_WIN
    Q_UNUSED(arguments);
    Q_UNUSED(variable);
    return true;
#else
    if (!variable("QT_QPA_PLATFORM").isEmpty() || arguments.contains(QLatin1String("-platform")))
        return true;
    return !variable("DISPLAY").isEmpty() || !variable("WAYLAND_DISPLAY").isEmpty();
#endif
}

std::optional<int> answerCommandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (parseCommandLine(arguments)) {
    case CommandLineRequest::Help:
        std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLineRequest::Version:
        std::fputs(commandLineVersion(QString::fromStdString(platform::current().programPath()))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return 0;
    case CommandLineRequest::Run:
        break;
    }
    if (!displayAvailable(arguments, [](const char *name) { return qgetenv(name); })) {
        std::fputs(
            "quorvane: a graphical display is needed, and neither DISPLAY nor WAYLAND_DISPLAY is set\n",
            stderr);
        return 1;
    }
    return std::nullopt;
}
