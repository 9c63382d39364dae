#include "system/startup_guard.h"

#include <QDir>
#include <QStringList>
#include <QtGlobal>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "system/error_box.h"

namespace {

std::vector<std::pair<QtMsgType, QString>> heldBack;
QtMessageHandler previous = nullptr;

// The platform plugins Qt was asked for and could not find, as its held
// back warnings name them: "Could not find the Qt platform plugin "wayland"
// in "..."".
QStringList MissingPlugins()
{
    const QLatin1String notFound("Could not find the Qt platform plugin \"");
    QStringList names;
    for (const auto& [type, message] : heldBack) {
        if (!message.startsWith(notFound))
            continue;
        const qsizetype end = message.indexOf(QLatin1Char('"'), notFound.size());
        if (end < 0)
            continue;
        const QString name = message.mid(notFound.size(), end - notFound.size());
        if (!names.contains(name))
            names << name;
    }
    return names;
}

void HoldBack(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        heldBack.emplace_back(type, message);
        return;
    }
    // Qt gives up only when no platform could be started: no display, or
    // no plugin for the platforms asked for.  Either way one line, instead
    // of Qt's list of plugins and an abort.
    const QStringList missing = MissingPlugins();
    if (missing.isEmpty()) {
        std::fprintf(stderr,
                     "melteshok: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set and the "
                     "server running?)\n");
    } else {
        std::fprintf(stderr, "melteshok: cannot open a display: Qt's platform plugin %s %s not installed\n",
                     qUtf8Printable(QLatin1Char('"') + missing.join(QLatin1String("\", \"")) + QLatin1Char('"')),
                     missing.size() == 1 ? "is" : "are");
    }
    std::fflush(stderr);
    (void)context;
    std::_Exit(1);
}

}  // namespace

void StartupGuard::WatchForNoDisplay()
{
    heldBack.clear();
    previous = qInstallMessageHandler(HoldBack);
}

void StartupGuard::EndWatchingDisplay()
{
    qInstallMessageHandler(previous);
    for (const auto& [type, message] : heldBack) {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            qWarning("%s", qUtf8Printable(message));
    }
    heldBack.clear();
}

std::string StartupGuard::LastResortText(const std::string& className, const std::string& message,
                                         const std::string& programPath)
{
    // The module is the program file's name, whichever separators this
    // system's paths use.
    const std::string path = QDir::fromNativeSeparators(QString::fromLocal8Bit(programPath)).toStdString();
    const std::size_t slash = path.find_last_of('/');
    const std::string module = slash == std::string::npos ? path : path.substr(slash + 1);
    // No code address means anything outside the process; the place where
    // start-up stopped stands for it.
    char address[32];
    std::snprintf(address, sizeof address, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)),
                  reinterpret_cast<std::uintptr_t>(&StartupGuard::ShowLastResortBox));
    std::string text = "Exception " + className + " in module " + module + " at " + address + ".\n" + message;
    if (!message.empty() && message.back() != '.')
        text += '.';
    return text;
}

void StartupGuard::ShowLastResortBox(const std::string& className, const std::string& message,
                                     const std::string& programPath)
{
    const std::string text = LastResortText(className, message, programPath);
    std::fprintf(stderr, "%s\n", text.c_str());
    ErrorBox::ShowUnowned(QStringLiteral("Application Error"), QString::fromStdString(text));
}
