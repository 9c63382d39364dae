// The program's whole run in-process: start-up, the ways it ends, and the
// last-resort report when start-up fails.

#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "controls/timage.h"
#include "controls/ttimer.h"
#include "picture/picture_registry.h"
#include "project1.h"
#include "run_program_with.h"
#include "system/startup_guard.h"
#include "system/task_bar_entry.h"
#include "unit1.h"
#include "unit2.h"
#include "window_watcher.h"

namespace {

// The state the game is brought to before it is ended. Ready needs no click, Running needs Start,
// and the other three need one more click after Start.
enum class GameState { Ready, Running, Paused, Frozen, Caught };
// All four values exist on every platform, but rows for the two signals are added only off
// Windows.
enum class Ending { CloseButton, WindowClose, Sigterm, Sighup };

// Looks the JPEG class up by name in the picture registry. The tests use it as a progress mark:
// true while the program runs and while the last-resort box stands, false once the run has
// returned.
bool JpegRegistered()
{
    for (const PictureRegistry::Entry& entry : PictureRegistry::Instance().Entries()) {
        if (entry.className == QStringLiteral("TJPEGImage"))
            return true;
    }
    return false;
}

int RunWith(const std::function<void()>& script) { return RunProgramWith(script); }

}  // namespace

// QtTest carries column values in a QVariant, so both enums must be metatypes for addColumn and
// QFETCH to compile.
Q_DECLARE_METATYPE(GameState)
Q_DECLARE_METATYPE(Ending)

class StartupTest final : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. The refusal is static state, so if left on
    // it would spoil the next start-up.
    void cleanup() { TTimer::SetArmingRefused(false); }

    void startsWithTheGameWindowAndShutsDownInOrder()
    {
        // Must stand before the run begins, or the first window shown would be missed.
        WindowWatcher watcher;
        QStringList destroyed;
        // A failed check inside the script returns from the lambda only, and a script that never
        // ran would fail nothing. The flag, checked after the run, catches the second case.
        bool scriptRan = false;
        const int exitCode = RunWith([&] {
            scriptRan = true;
            TApplication* app = TApplication::Instance();
            QVERIFY(app);
            QVERIFY(Form1);
            QVERIFY(Form2);
            // The forms die after the script has returned, so the list they write to belongs to
            // the test function and outlives the run.
            QObject::connect(Form1, &QObject::destroyed, [&] { destroyed << "Form1"; });
            QObject::connect(Form2, &QObject::destroyed, [&] { destroyed << "Form2"; });

            QCOMPARE(app->Title(), QStringLiteral("Мельтешок v 1.0"));
            QCOMPARE(app->MainForm(), Form1);
            QVERIFY(JpegRegistered());
            QCOMPARE(Form1->windowTitle(), QStringLiteral("Мельтешок"));
#ifdef _WIN32
            // The task bar lists the application's own window (see
            // tests/windows/task_bar_test.cpp).
            QVERIFY(app->TaskBar()->NativeWindow() != 0);
#else
            // The task bar lists the main window under its icon name.
            QCOMPARE(Form1->windowIconText(), QStringLiteral("Мельтешок v 1.0"));
#endif
            QVERIFY(!Form1->windowIcon().isNull());
            QVERIFY(Form1->isVisible());
            QVERIFY(!Form2->isVisible());
            // Activation comes from the window system some time after the window is shown, hence
            // the retry. The focus check follows it because focusWidget() is null until a window
            // is active.
            QTRY_COMPARE(QApplication::activeWindow(), Form1);
            QCOMPARE(QApplication::focusWidget(), Form1->btnStart);

            // The game is ready to start.
            const BoardSnapshot ready = Form1->Snapshot();
            QVERIFY(!ready.timerEnabled);
            QCOMPARE(ready.getCaption, std::string("Мельтешок"));
            QVERIFY(!ready.getEnabled);
            QVERIFY(!ready.imageEnabled);
            QVERIFY(!ready.pauseEnabled);

            // Ends the run, so that RunWith returns and the shutdown checks below can follow.
            QTest::mouseClick(Form1->btnClose, Qt::LeftButton);
        });
        QVERIFY(scriptRan);
        QCOMPARE(exitCode, 0);
        // The exact list also proves that neither Form2 nor a message box appeared at any point.
        QCOMPARE(watcher.shown, QStringList{"TForm1"});
        QCOMPARE(destroyed, (QStringList{"Form2", "Form1"}));
        QCOMPARE(Form1, nullptr);
        QCOMPARE(Form2, nullptr);
        QVERIFY(!JpegRegistered());
    }

    void endsAtOnceWithoutAQuestion_data()
    {
        QTest::addColumn<GameState>("state");
        QTest::addColumn<Ending>("ending");
        const std::pair<GameState, const char*> states[] = {
            {GameState::Ready, "ready"},   {GameState::Running, "running"},
            {GameState::Paused, "paused"}, {GameState::Frozen, "frozen"},
            {GameState::Caught, "caught"},
        };
        const std::pair<Ending, const char*> endings[] = {
            {Ending::CloseButton, "Выход"},
            {Ending::WindowClose, "window closed"},
#ifndef _WIN32
            {Ending::Sigterm, "SIGTERM"},
            {Ending::Sighup, "SIGHUP"},
#endif
        };
        // Crosses both tables: 5 states by 4 endings give 20 rows, or 10 on Windows. A row is
        // named ending first, such as "SIGTERM, paused".
        for (const auto& [state, stateName] : states) {
            for (const auto& [ending, endingName] : endings)
                QTest::addRow("%s, %s", endingName, stateName) << state << ending;
        }
    }

    void endsAtOnceWithoutAQuestion()
    {
        QFETCH(GameState, state);
        QFETCH(Ending, ending);
        WindowWatcher watcher;
        bool scriptRan = false;
        const int exitCode = RunWith([&] {
            scriptRan = true;
            QVERIFY(Form1);
            QVERIFY(QTest::qWaitForWindowExposed(Form1));
            // The caption of btnGet tells the states apart. This first value holds for both Ready
            // and Running, which differ by the timer.
            std::string caption = "Мельтешок";
            if (state != GameState::Ready)
                QTest::mouseClick(Form1->btnStart, Qt::LeftButton);
            switch (state) {
            case GameState::Ready:
            case GameState::Running: break;
            case GameState::Paused:
                QTest::mouseClick(Form1->btnPause, Qt::LeftButton);
                caption = "Пауза";
                break;
            case GameState::Frozen:
                QTest::mouseClick(Form1->btnGet, Qt::LeftButton);
                caption = "Лови коня!";
                break;
            case GameState::Caught:
                // The click goes to the form's client area at the image's centre, read at the
                // moment of clicking, so it hits wherever the image stands.
                QTest::mouseClick(Form1->Client(), Qt::LeftButton, {},
                                  Form1->Image1->BoundsRect().center());
                caption = "Браво!";
                break;
            }
            QCOMPARE(Form1->Snapshot().getCaption, caption);
            // Running is the one state with the timer on, so the endings are tried with it both on
            // and off.
            QCOMPARE(Form1->Snapshot().timerEnabled, state == GameState::Running);

            TApplication* app = TApplication::Instance();
            switch (ending) {
            case Ending::CloseButton:
                QTest::mouseClick(Form1->btnClose, Qt::LeftButton);
                // Checked without a retry: the click must have terminated the application by the
                // time it returns.
                QVERIFY(app->Terminated());
                break;
            case Ending::WindowClose:
                Form1->close();
                QVERIFY(app->Terminated());
                break;
#ifndef _WIN32
            case Ending::Sigterm:
                std::raise(SIGTERM);
                // Retried while events are processed, since a signal may take effect only once the
                // event loop runs.
                QTRY_VERIFY(app->Terminated());
                break;
            case Ending::Sighup:
                std::raise(SIGHUP);
                QTRY_VERIFY(app->Terminated());
                break;
#else
            // No row leads here on Windows. The cases keep the switch complete and fail loudly if
            // such a row is added.
            case Ending::Sigterm:
            case Ending::Sighup:
                QFAIL("POSIX signals end the program on Linux only");
#endif
            }
        });
        QVERIFY(scriptRan);
        QCOMPARE(exitCode, 0);
        QCOMPARE(watcher.boxes.size(), std::size_t{0});
        QCOMPARE(Form1, nullptr);
    }

    // A timer refused while Form1's layout is read stops start-up: only the
    // last-resort box is shown, and the program ends with exit code 1.
    void refusedTimerWhileReadingTheLayoutEndsWithAnApplicationError()
    {
        WindowWatcher watcher;
        bool formsEmptyAtTheBox = false;
        bool jpegRegisteredAtTheBox = false;
        // Both facts are recorded while the box stands, because the state after the run differs.
        // The box pointer goes unused; on Windows the watcher passes null.
        watcher.onBox = [&](QMessageBox*) {
            formsEmptyAtTheBox = Form1 == nullptr && Form2 == nullptr;
            jpegRegisteredAtTheBox = JpegRegistered();
        };
        TTimer::SetArmingRefused(true);
        // The last part of this path is the module name expected in the box's text.
        char arg0[] = "/usr/games/melteshok";
        char* argv[] = {arg0, nullptr};
        const int exitCode = RunProgram(1, argv);
        // Lifted before the first check, because a failing check leaves the function at once.
        TTimer::SetArmingRefused(false);

        QCOMPARE(exitCode, 1);
        QCOMPARE(watcher.shown, QStringList{"QMessageBox"});
        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        // Safe to index: the size check above returns unless there is exactly one box.
        const WindowWatcher::Box& box = watcher.boxes[0];
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // One button, OK, as the system shows it.
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!box.hasOwner);
        QCOMPARE(box.modality, Qt::ApplicationModal);
        // The address varies, so any upper-case hex number is accepted; the anchors hold the rest
        // to the exact wording.
        static const QRegularExpression text(
            QStringLiteral("^Exception EReadError in module melteshok at [0-9A-F]+\\.\\n"
                           "Error reading Timer1\\.OnTimer: Not enough timers available\\.$"));
        QVERIFY2(text.match(box.text).hasMatch(), qPrintable(box.text));
        QVERIFY(formsEmptyAtTheBox);
        QVERIFY(jpegRegisteredAtTheBox);
        QVERIFY(!JpegRegistered());
        QCOMPARE(Form1, nullptr);
    }

    // The last-resort box ends its message with one full stop: added unless
    // the message is empty or ends in one already (the error box's rule, by
    // the character's code, is another).
    void lastResortTextEndsInOneFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Only a full stop counts as an ending, so "Stop!" still gains one.
        QTest::newRow("ends in an exclamation mark") << "Stop!" << "Stop!.";
        QTest::newRow("ends in a full stop") << "Stopped." << "Stopped.";
        QTest::newRow("empty") << "" << "";
    }

    void lastResortTextEndsInOneFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const QString text = QString::fromStdString(
            StartupGuard::LastResortText("EReadError", message.toStdString(), "/usr/games/melteshok"));
        QVERIFY2(text.startsWith(QStringLiteral("Exception EReadError in module melteshok at ")),
                 qPrintable(text));
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
        // Everything after the first line break is the message part. For an empty message the text
        // ends at the break and this part is empty.
        QCOMPARE(text.section(QLatin1Char('\n'), 1), shown);
    }
};

// Creates the QApplication before any test runs; WindowWatcher needs it, as its constructor
// installs a filter on qApp.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
