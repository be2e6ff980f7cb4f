#include "app/commandline.h"

#include "about/versioninfo.h"
#include "platform/platform.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

using namespace Qt::StringLiterals;

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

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
        "DISPLAY or WAYLAND_DISPLAY.\n"
        "\n"
        "Report faults at: " QUORVANE_BUG_ADDRESS "\n");
}

QString commandLineVersion(const QString &programPath)
{
    // An unreadable record gives the fixed version's fall-back, as the About window would show.
    QString product = QStringLiteral("Quorvane");
    QString copyright;
    QString fullVersion = AppVersionText(programPath);
    try {
        const TEXEVersionData version = ReadVersionData(programPath);
        if (!version.ProductName.isEmpty())
            product = version.ProductName;
        copyright = version.LegalCopyright;
        // The whole version, as the package names it ("1.6.0"): the record's four parts without a
        // build number of 0. The window and the web service keep "major.minor".
        QStringList parts = version.ProductVersion.split(u'.');
        if (parts.size() == 4 && parts.last() == u"0"_s)
            parts.removeLast();
        if (parts.size() >= 3)
            fullVersion = parts.join(u'.');
    } catch (const std::exception &) {
    }
    QString text = product + u' ' + fullVersion + u'\n';
    if (!copyright.isEmpty())
        text += copyright + u'\n';
    return text;
}

bool displayAvailable(const std::function<QByteArray(const char *)> &variable)
{
#ifdef Q_OS_WIN
    Q_UNUSED(variable);
    return true;
#else
    if (!variable("QT_QPA_PLATFORM").isEmpty())
        return true;
    return !variable("DISPLAY").isEmpty() || !variable("WAYLAND_DISPLAY").isEmpty();
#endif
}

namespace {

// Writes an answer on standard output; the exit code: 0 when all of it was written, else 1, with
// the reason on standard error. An answer that never arrived (a closed output, a full disk) is no
// success.
int answerOnStandardOutput(const QString &text)
{
    errno = 0;
    const bool written = std::fputs(text.toLocal8Bit().constData(), stdout) >= 0 &&
                         std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "quorvane: cannot write the output%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return 1;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (parseCommandLine(arguments)) {
    case CommandLineRequest::Help:
        return answerOnStandardOutput(commandLineHelp());
    case CommandLineRequest::Version:
        return answerOnStandardOutput(
            commandLineVersion(QString::fromStdString(platform::current().programPath())));
    case CommandLineRequest::Run:
        break;
    }
    if (!displayAvailable([](const char *name) { return qgetenv(name); })) {
        std::fputs(
            "quorvane: a graphical display is needed, and neither DISPLAY nor WAYLAND_DISPLAY is set\n",
            stderr);
        return 1;
    }
    return std::nullopt;
}

QString displayUnreachableLine(const std::function<QByteArray(const char *)> &variable)
{
    QStringList named;
    for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const QByteArray value = variable(name);
        if (!value.isEmpty())
            named << QString::fromLatin1(name) + u'=' + QString::fromLocal8Bit(value);
    }
    const QString which = named.isEmpty() ? QString() : u" ("_s + named.join(u", "_s) + u')';
    return u"quorvane: cannot open the graphical display"_s + which +
           u"; is it running and may this user use it?\n"_s;
}

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> heldMessages;

void platformStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(u"platform plugin"_s)) {
        // Qt cannot open any display: it would print its plugin list and abort. One line and a
        // plain failure instead; nothing has been created yet that would need cleaning up, and
        // the plugins' complaints that led here say the same at length.
        std::fputs(
            displayUnreachableLine([](const char *name) { return qgetenv(name); }).toLocal8Bit().constData(),
            stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    heldMessages.append({type, QByteArray(context.category), message});
}

} // namespace

void quietPlatformStart(bool on)
{
    if (on) {
        previousHandler = qInstallMessageHandler(platformStartMessage);
        return;
    }
    qInstallMessageHandler(previousHandler);
    // The start went well: what the platform had to say is said now, as it would have been.
    for (const HeldMessage &held : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         held.category.isEmpty() ? nullptr : held.category.constData());
        qt_message_output(held.type, context, held.text);
    }
}
