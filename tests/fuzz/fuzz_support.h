#pragma once

// What the fuzz targets share: the offscreen application they run in, and
// how a target reports an outcome its loader must never have.

#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Present when a sanitizer run-time is linked in: it prints to where the
// sanitizers report (libFuzzer keeps that open when it closes stderr).
extern "C" __attribute__((weak)) void __sanitizer_report_error_summary(const char* summary);

namespace fuzz {

// Ends the run as a crash, so that the fuzzer keeps the input.
[[noreturn]] inline void Violation(const std::string& what)
{
    const std::string text = "fuzz target: " + what;
    if (__sanitizer_report_error_summary) {
        __sanitizer_report_error_summary(text.c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    std::abort();
}

// The bytes as a QByteArray without a copy: a read past the end of the input
// is then a read past the fuzzer's own buffer, which AddressSanitizer sees.
inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}

// One application object for the whole run, on the offscreen platform, with
// Qt's warnings about odd sizes and fonts kept quiet (a fatal message still
// aborts).  Qt sees only the program's name, never the fuzzer's options.
inline void StartOffscreenApplication()
{
    static int argc = 1;
    static char name[] = "melteshok-fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg)
            Violation("Qt fatal message: " + message.toStdString());
    });
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace fuzz
