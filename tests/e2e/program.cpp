/*
 * Runs the game as a child process with a frozen wall clock and drives it from outside: X
 * properties and screen pixels tell what it shows, xdotool supplies the mouse and keyboard. The
 * constructor and SetEnvironment only collect arguments and environment, which Launch hands to the
 * process. Start then finds window_, and WaitUntilViewable locates the horse's picture to set
 * menuHeight_. Click, GrabClient and ClientSize depend on both values, so they give proper places
 * only after those two steps. Steps that set why_ leave a message there for the test to print. The
 * Pixels functions judge grabbed images by brightness, without reading any text.
 */
#include "program.h"

#include "places.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>

namespace {

// Compared for equality with _NET_WM_NAME, so the search for the game window cannot return the
// error box, whose title is longer.
const QString kWindowTitle = QStringLiteral("Мельтешок");
// The error box is titled with the program's title.
const QString kErrorBoxTitle = QStringLiteral("Мельтешок v 1.0");
int Luminance(QRgb pixel) { return qGray(pixel); }

// The horse's picture as the layout draws it.
const QImage& HorsePicture()
{
    // Decoded once, on the first call, and kept for the rest of the run. RGB32 matches the format
    // XClient::Grab returns. A file that cannot be read leaves a null image, which
    // WaitUntilViewable tests before comparing anything.
    static const QImage picture =
        QImage(QStringLiteral(MELTESHOK_ASSETS "/horse.jpg")).convertToFormat(QImage::Format_RGB32);
    return picture;
}

// How far the pixels of `area` at `origin` are from `picture`: the mean
// difference of their channels, 0 to 255.
double Difference(const QImage& area, const QPoint& origin, const QImage& picture)
{
    // The caller must pass a non-empty picture that fits inside `area` at `origin`: nothing here
    // checks the bounds, and the size is the divisor below.
    qint64 sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = area.pixel(origin.x() + x, origin.y() + y);
            const QRgb b = picture.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
    }
    // Three channels per pixel: if every channel were off by 10, the sum would be 30 per pixel and
    // the result 10.
    return double(sum) / (3.0 * picture.width() * picture.height());
}

// Most a drawn picture may differ from the file's decoded by Qt, on
// average (another decoder's rounding); a picture drawn a row off differs
// by tens.
constexpr double kDrawnAlike = 4.0;

}  // namespace

// The environment starts as a copy of the test's own and is adjusted here, so later SetEnvironment
// calls override these defaults.
Program::Program(XClient& x, QStringList arguments)
    : x_(x), arguments_(std::move(arguments)), environment_(QProcessEnvironment::systemEnvironment())
{
    environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!x_.DisplayName().isEmpty())
        environment_.insert(QStringLiteral("DISPLAY"), x_.DisplayName());
    // Takes the place of any inherited LD_PRELOAD rather than adding to it.
    environment_.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MELTESHOK_FAKETIME));
    environment_.insert(QStringLiteral("FAKETIME"), QStringLiteral("2026-01-01 12:00:00"));
    environment_.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    environment_.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // Another build of the game in its place: the Windows build's tests run
    // the zip's program under Wine.
    const QString other = qEnvironmentVariable("MELTESHOK_E2E_PROGRAM");
    if (!other.isEmpty()) {
        // With both variables set, the launcher is executed and the other build becomes its first
        // argument, ahead of the game's own. With only the program set, the two paths are equal
        // and the arguments stay as they were.
        executable_ = qEnvironmentVariable("MELTESHOK_E2E_LAUNCHER", other);
        if (executable_ != other)
            arguments_.prepend(other);
        launcherDetaches_ = qEnvironmentVariableIsSet("MELTESHOK_E2E_LAUNCHER_DETACHES");
    }
}

Program::~Program()
{
    // Waiting after the kill reaps the child before the QProcess member is destroyed, and keeps a
    // dying game's window from lingering into the next test.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
}

void Program::SetEnvironment(const QString& name, const QString& value)
{
    if (value.isEmpty())
        environment_.remove(name);
    else
        environment_.insert(name, value);
}

bool Program::Launch()
{
    // The dynamic loader merely warns about a preload it cannot find and carries on, so the game
    // would run on the real clock and the horse and button would land on unexpected cells.
    if (!QFile::exists(QStringLiteral(MELTESHOK_FAKETIME))) {
        why_ = QStringLiteral("libfaketime is not installed (make test-deps installs it)");
        return false;
    }
    process_.setProcessEnvironment(environment_);
    process_.setProgram(executable_);
    process_.setArguments(arguments_);
    process_.start();
    if (!process_.waitForStarted(kPatienceMs)) {
        why_ = QStringLiteral("the program did not start: ") + process_.errorString();
        return false;
    }
    return true;
}

bool Program::Start()
{
    if (!Launch())
        return false;
    // The wait also ends when the process has exited, so a game that dies at start-up is reported
    // at once instead of after the full patience. `found` can therefore be true with no window,
    // which is why window_ is tested separately.
    const bool found = QTest::qWaitFor(
        [&] {
            window_ = x_.FindWindow(WindowOwner(), kWindowTitle);
            return window_ != 0 || process_.state() == QProcess::NotRunning;
        },
        kPatienceMs);
    if (!found || window_ == 0) {
        why_ = QStringLiteral("no window titled %1 appeared; the program said: %2")
                   .arg(kWindowTitle, QString::fromLocal8Bit(process_.readAllStandardError()));
        return false;
    }
    return true;
}

bool Program::WaitUntilViewable()
{
    if (!QTest::qWaitFor([&] { return x_.Viewable(window_); }, kPatienceMs)) {
        why_ = QStringLiteral("the window never became viewable");
        return false;
    }
    const QImage& horse = HorsePicture();
    if (horse.isNull()) {
        why_ = QStringLiteral("cannot read " MELTESHOK_ASSETS "/horse.jpg");
        return false;
    }
    // The rows of the window from the top down, until the horse is found
    // at its place in the layout that many rows below the window's top.
    double closest = 255;
    // Size and picture are fetched anew on each poll, since the window may still be resizing or
    // unpainted. A failed grab just means another try.
    const bool found = QTest::qWaitFor(
        [&] {
            const QSize size = x_.Size(window_);
            const QImage window = x_.Grab(window_, QRect(QPoint(0, 0), size));
            if (window.isNull())
                return false;
            // bottom() is the last row of the horse, 176 + 57 - 1 = 232, so the loop stops while
            // the whole picture still fits. In a window 500 high, `top` runs from 0 to 267.
            for (int top = 0; top + places::kHorseAtRest.bottom() < size.height(); ++top) {
                const double difference =
                    Difference(window, places::kHorseAtRest.topLeft() + QPoint(0, top), horse);
                closest = std::min(closest, difference);
                // The first row that matches wins. With a menu bar 22 high the horse is found at
                // window row 198, giving menuHeight_ = 22.
                if (difference <= kDrawnAlike) {
                    menuHeight_ = top;
                    return true;
                }
            }
            return false;
        },
        kPatienceMs);
    if (!found) {
        why_ = QStringLiteral("the horse was not seen at its place in the layout (%1, %2) below any "
                              "row of the window (closest: %3 apart on average)")
                   .arg(places::kHorseAtRest.x())
                   .arg(places::kHorseAtRest.y())
                   .arg(closest, 0, 'f', 1);
        return false;
    }
    return true;
}

QSize Program::ClientSize()
{
    // Until WaitUntilViewable has succeeded menuHeight_ is 0, and this is the size of the whole
    // window.
    const QSize window = x_.Size(window_);
    return {window.width(), window.height() - menuHeight_};
}

bool Program::StartAndPressStart()
{
    if (!Start() || !WaitUntilViewable())
        return false;
    // A viewable window may not have its button painted yet; the click waits for the face to show.
    if (!QTest::qWaitFor([&] { return Pixels::IsButtonFace(GrabClient(places::kStartFace)); },
                         kPatienceMs)) {
        why_ = QStringLiteral("\"Старт\" never appeared");
        return false;
    }
    if (!Click(places::kStart)) {
        why_ = QStringLiteral("the click on \"Старт\" could not be made");
        return false;
    }
    return true;
}

XClient::WindowId Program::StartIntoErrorBox()
{
    // Must come before Launch, which reads executable_.
    executable_ = QStringLiteral(MELTESHOK_REFUSING_LAUNCHER);
    if (!StartAndPressStart())
        return 0;
    XClient::WindowId box = 0;
    // The box is looked up again on each poll and must also be viewable, because a window exists
    // with its title before it is mapped.
    if (!QTest::qWaitFor(
            [&] {
                box = x_.FindWindow(WindowOwner(), kErrorBoxTitle);
                return box != 0 && x_.Viewable(box);
            },
            kPatienceMs)) {
        why_ = QStringLiteral("no error box appeared");
        return 0;
    }
    return box;
}

bool Program::StartAndPlayToFirstJump()
{
    if (!StartAndPressStart())
        return false;
    // The strip spans x 19 to 58 while the resting button's face starts at 68, so the button
    // cannot satisfy this before it has moved.
    if (!QTest::qWaitFor(
            [&] { return Pixels::IsButtonFace(GrabClient(places::kJumperOnCell3Only)); },
            kPatienceMs)) {
        why_ = QStringLiteral("the first jump never came");
        return false;
    }
    return true;
}

bool Program::Xdotool(const QStringList& arguments)
{
    // Built from the system environment, not environment_, so the preload and frozen clock meant
    // for the game are not passed on to xdotool. Only DISPLAY is set, to aim it at the same
    // server.
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x_.DisplayName());
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(kPatienceMs) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

bool Program::Click(const QPoint& client)
{
    // xdotool counts from the top of the X window, which includes the menu bar: client point (92,
    // 404) under a bar 22 high becomes (92, 426).
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window_),
                    QString::number(client.x()), QString::number(client.y() + menuHeight_),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool Program::ClickOnScreen(const QPoint& root)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(root.x()), QString::number(root.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool Program::PressKeys(const QString& keys) { return Xdotool({QStringLiteral("key"), keys}); }

bool Program::Activate()
{
    return Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                    QString::number(window_)});
}

bool Program::PressKeysInWindow(const QString& keys)
{
    // The window manager takes its own keys (Alt+F4) for the window with the
    // keyboard's focus, which may come a moment after the window is marked
    // active: the keys wait for the focus itself.
    if (!Activate() || !QTest::qWaitFor([&] { return x_.FocusedWindow() == window_; }, kPatienceMs)) {
        why_ = QStringLiteral("the window never got the keyboard's focus");
        return false;
    }
    return Xdotool({QStringLiteral("key"), keys});
}

QImage Program::GrabClient(const QRect& client)
{
    // Shifts the client rectangle down past the menu bar. The image is null while the window is
    // not viewable, and IsButtonFace takes that as "no button", so polling can simply go on.
    return x_.Grab(window_, client.translated(0, menuHeight_));
}

bool Program::WaitForExit(int& exitCode)
{
    // On a timeout or a crash exitCode keeps the caller's value.
    if (!process_.waitForFinished(kPatienceMs) || process_.exitStatus() != QProcess::NormalExit)
        return false;
    exitCode = process_.exitCode();
    return true;
}

namespace Pixels {

bool IsButtonFace(const QImage& area)
{
    if (area.isNull())
        return false;
    qsizetype face = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb pixel = area.pixel(x, y);
            const int grey = Luminance(pixel);
            // Red close to blue stands for "grey"; green is not compared separately.
            const bool neutral = std::abs(qRed(pixel) - qBlue(pixel)) < 24;
            // 0xFE as the upper bound shuts out pure white (0xFF), and 0xC0 as the lower one shuts
            // out black and dark text.
            if (neutral && grey >= 0xC0 && grey <= 0xFE)
                ++face;
        }
    }
    // At least three quarters must be face, leaving room for the caption. In integers: 81 x 33 =
    // 2673 pixels need 2005 matches, as 2005 * 4 = 8020 reaches 8019.
    return face * 4 >= qsizetype(area.width()) * area.height() * 3;
}

int TextWidth(const QImage& area)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < area.width(); ++x) {
        for (int y = 0; y < area.height(); ++y) {
            // One dark pixel settles a column, so the scan moves to the next. Dark columns 10 to
            // 24 give 24 - 10 + 1 = 15, with gaps between letters counted in.
            if (Luminance(area.pixel(x, y)) < 0xD8) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

int Darkest(const QImage& area)
{
    // A null image has no pixels to lower this, so it reads as 0xFF, the same as pure white.
    int darkest = 0xFF;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            darkest = std::min(darkest, Luminance(area.pixel(x, y)));
    }
    return darkest;
}

}  // namespace Pixels
