// The application object in-process: creating windows, and the report of
// errors that escape event handlers while the program runs.

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "board_snapshot.h"
#include "controls/tapplication.h"
#include "controls/tbutton.h"
#include "controls/tform.h"
#include "controls/timage.h"
#include "controls/tmenu_item.h"
#include "controls/ttimer.h"
#include "platform_errors.h"
#include "scripted_clock.h"
#include "unit1.h"
#include "window_watcher.h"

namespace {

const QString kTitle = QStringLiteral("Мельтешок v 1.0");

// A bare window that notes whether the application's reference to it was
// already filled while it was being built, and can refuse to be built.
class ProbeForm final : public TForm {
public:
    static inline ProbeForm** reference = nullptr;
    static inline bool refuse = false;
    static inline bool referenceWasSelf = false;

    explicit ProbeForm(TComponent* owner) : TForm(owner)
    {
        referenceWasSelf = reference && *reference == this;
        if (refuse)
            throw EReadError("Probe refused");
    }
};

// A window from a stored layout whose OnCreate handler fails.
class FailingCreateForm final : public TForm {
public:
    static inline QString layoutPath;
    static inline bool constructorFinished = false;

    explicit FailingCreateForm(TComponent* owner) : TForm(owner)
    {
        LoadLayout(layoutPath);
        constructorFinished = true;
    }

protected:
    TNotifyEvent MethodAddress(const std::string& name) override
    {
        if (name == "FormCreate")
            return [](TObject*) { throw Exception("Could not set up the board"); };
        return nullptr;
    }
};

enum class RefusalSite { Start, Resume, IntervalWhileRunning };

}  // namespace

Q_DECLARE_METATYPE(RefusalSite)
Q_DECLARE_METATYPE(TApplication::Report)

namespace QTest {
template <>
inline char* toString(const BoardSnapshot& s)
{
    return qstrdup(QStringLiteral("{timer %1/%2, get %3 '%4' at %5,%6, image %7 at %8,%9, pause %10}")
                       .arg(s.timerEnabled)
                       .arg(s.timerInterval)
                       .arg(s.getEnabled)
                       .arg(QString::fromStdString(s.getCaption))
                       .arg(s.getLeft)
                       .arg(s.getTop)
                       .arg(s.imageEnabled)
                       .arg(s.imageLeft)
                       .arg(s.imageTop)
                       .arg(s.pauseEnabled)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

class ApplicationTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        app_ = std::make_unique<TApplication>(argc_, argv_);
        app_->SetTitle(kTitle);
    }

    void cleanup()
    {
        TTimer::SetArmingRefused(false);
        app_.reset();
    }

    void createFormFillsTheReferenceFirstAndTheFirstFormIsMain()
    {
        ProbeForm::refuse = false;
        ProbeForm* first = nullptr;
        ProbeForm::reference = &first;
        app_->CreateForm(first);
        QVERIFY(ProbeForm::referenceWasSelf);
        QVERIFY(first);
        QCOMPARE(app_->MainForm(), first);

        ProbeForm* second = nullptr;
        ProbeForm::reference = &second;
        ProbeForm::referenceWasSelf = false;
        app_->CreateForm(second);
        QVERIFY(ProbeForm::referenceWasSelf);
        QCOMPARE(app_->MainForm(), first);

        ProbeForm* broken = nullptr;
        ProbeForm::reference = &broken;
        ProbeForm::referenceWasSelf = false;
        ProbeForm::refuse = true;
        QVERIFY_THROWS_EXCEPTION(EReadError, app_->CreateForm(broken));
        ProbeForm::refuse = false;
        QVERIFY(ProbeForm::referenceWasSelf);
        QCOMPARE(broken, nullptr);
        QCOMPARE(app_->MainForm(), first);
        QCOMPARE(app_->Components().size(), std::size_t{2});
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("ends with a full stop") << "Stopped." << "Stopped.";
        QTest::newRow("question mark sorts after it") << "Why?" << "Why?.";
        QTest::newRow("slash sorts after it") << "a/b/" << "a/b/.";
        QTest::newRow("exclamation mark sorts before") << "Stop!" << "Stop!";
        QTest::newRow("parenthesis sorts before") << "(done)" << "(done)";
        QTest::newRow("space sorts before") << "Trailing " << "Trailing ";
        QTest::newRow("comma sorts before") << "one," << "one,";
        QTest::newRow("hyphen sorts before") << "one-" << "one-";
        QTest::newRow("latin letter") << "Not enough timers available"
                                      << "Not enough timers available.";
        QTest::newRow("digit") << "JPEG error #42" << "JPEG error #42.";
        QTest::newRow("cyrillic letter") << "Ошибка" << "Ошибка.";
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        WindowWatcher watcher;
        TApplication::Guard([&] { throw Exception(message.toStdString()); });
        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        QCOMPARE(watcher.boxes[0].text, shown);
    }

    void errorBoxLooksRightAndGivesTheFocusBack()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QPushButton(QStringLiteral("first"));
        auto* second = new QPushButton(QStringLiteral("second"));
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus();
        QCOMPARE(QApplication::focusWidget(), second);

        WindowWatcher watcher;
        watcher.waitForActivation = true;
        bool clickedThrough = false;
        QObject::connect(first, &QPushButton::clicked, [&] { clickedThrough = true; });
#ifndef _WIN32
        // Input the window system delivers to the window meanwhile is
        // dropped.  (Windows keeps it from the window itself: the box's
        // owner is disabled, see ownerTakesInput.)
        watcher.onBox = [&](QMessageBox*) {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, first->mapTo(&window, first->rect().center()));
            QTest::keyClick(&window, Qt::Key_Space);
        };
        // Once the box has the focus, the window system hands it to the
        // window below (as a click there does, past the window manager):
        // the box takes it back.  (Windows' own box keeps it by itself.)
        bool ownerGotTheFocus = false;
        bool boxTookItBack = false;
        QList<QWindow*> focusWindows;
        const QMetaObject::Connection watchFocus = QObject::connect(
            qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* focus) { focusWindows << focus; });
        watcher.whileActive = [&](QMessageBox* shown) {
            focusWindows.clear();
            window.activateWindow();
            ownerGotTheFocus = QTest::qWaitFor([&] { return focusWindows.contains(window.windowHandle()); });
            boxTookItBack = QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == shown->windowHandle(); });
        };
#endif
        TApplication::Guard([] { throw Exception("Something went wrong"); });
        QVERIFY(!clickedThrough);
#ifndef _WIN32
        QObject::disconnect(watchFocus);
        QVERIFY(ownerGotTheFocus);
        QVERIFY2(boxTookItBack, "the focus stayed with the window below the box");
#endif

        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        const WindowWatcher::Box& box = watcher.boxes[0];
        // A dialog of the window that was active, for the window manager
        // to keep above it; that window takes no input while it stands.
        QCOMPARE(box.owner, window.windowHandle());
#ifdef _WIN32
        QVERIFY(!box.ownerTakesInput);
#endif
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box.tookActivation);

        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), second);
    }

    // The box is a dialog of the main window only where that window can be
    // seen: window managers keep a dialog with its owner, so a box owned by
    // a hidden or minimised window would stay out of sight with it.
    void errorBoxOwnedOnlyByAWindowThatShows_data()
    {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("owned");
        QTest::newRow("shown") << Qt::WindowNoState << true << true;
        QTest::newRow("hidden") << Qt::WindowNoState << false << false;
        QTest::newRow("minimised") << Qt::WindowMinimized << true << false;
    }

    void errorBoxOwnedOnlyByAWindowThatShows()
    {
        QFETCH(Qt::WindowState, state);
        QFETCH(bool, shown);
        QFETCH(bool, owned);
        ProbeForm::refuse = false;
        ProbeForm::reference = nullptr;
        ProbeForm* form = nullptr;
        app_->CreateForm(form);
        QCOMPARE(app_->MainForm(), form);
        if (shown) {
            form->setWindowState(state);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form) || state == Qt::WindowMinimized);
        }

        WindowWatcher watcher;
        TApplication::Guard([] { throw Exception("Something went wrong"); });
        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        const WindowWatcher::Box& box = watcher.boxes[0];
        QCOMPARE(box.hasOwner, owned);
        if (owned)
            QCOMPARE(box.owner, form->windowHandle());
        else
            QVERIFY(box.owner != form->windowHandle());
#ifdef _WIN32
        // While it stands the game window takes no input: Windows keeps the
        // box's owner from it, or, with none, every window of the program.
        QCOMPARE(box.modality, owned ? Qt::WindowModal : Qt::ApplicationModal);
#endif
    }

    // Every report releases the mouse; the silent error shows nothing; a
    // report asked for later comes once the current event is done.
    void quietAndDeferredReports_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<TApplication::Report>("when");
        QTest::addColumn<int>("boxesAtOnce");
        QTest::addColumn<int>("boxesAfterwards");
        QTest::newRow("error, now") << false << TApplication::Report::Now << 1 << 1;
        QTest::newRow("error, later") << false << TApplication::Report::Later << 0 << 1;
        QTest::newRow("silent, now") << true << TApplication::Report::Now << 0 << 0;
        QTest::newRow("silent, later") << true << TApplication::Report::Later << 0 << 0;
    }

    void quietAndDeferredReports()
    {
        QFETCH(bool, silent);
        QFETCH(TApplication::Report, when);
        QFETCH(int, boxesAtOnce);
        QFETCH(int, boxesAfterwards);

        QWidget grabber;
        grabber.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grabber));
        grabber.grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), &grabber);

        WindowWatcher watcher;
        TApplication::Guard(
            [silent] {
                if (silent)
                    throw EAbort("Operation aborted");
                throw Exception("Picture cannot be drawn");
            },
            when);
        QCOMPARE(int(watcher.boxes.size()), boxesAtOnce);

        QCoreApplication::sendPostedEvents();
        QCOMPARE(int(watcher.boxes.size()), boxesAfterwards);
        for (const WindowWatcher::Box& box : watcher.boxes)
            QCOMPARE(box.text, QStringLiteral("Picture cannot be drawn."));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    void errorInOnCreateIsReportedAndCreationGoesOn()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FailingCreateForm::layoutPath = dir.filePath(QStringLiteral("failing.dfm"));
        QFile layout(FailingCreateForm::layoutPath);
        QVERIFY(layout.open(QIODevice::WriteOnly));
        layout.write("object FailingForm: TFailingCreateForm\n"
                     "  Caption = 'Probe'\n"
                     "  ClientHeight = 40\n"
                     "  ClientWidth = 60\n"
                     "  OnCreate = FormCreate\n"
                     "end\n");
        layout.close();

        WindowWatcher watcher;
        FailingCreateForm* form = nullptr;
        FailingCreateForm::constructorFinished = false;
        app_->CreateForm(form);

        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        QCOMPARE(watcher.boxes[0].title, kTitle);
        QCOMPARE(watcher.boxes[0].text, QStringLiteral("Could not set up the board."));
        QVERIFY(FailingCreateForm::constructorFinished);
        QVERIFY(form);
        QCOMPARE(app_->MainForm(), form);
        QCOMPARE(form->Caption(), QStringLiteral("Probe"));
    }

    // A timer the system refuses is reported, the refused setting stays
    // stored, the handler's later steps do not run, a press held meanwhile
    // is forgotten, and the game goes on.
    void refusedTimer_data()
    {
        QTest::addColumn<RefusalSite>("site");
        QTest::addColumn<bool>("storedEnabled");
        QTest::addColumn<uint>("storedInterval");
        QTest::newRow("start") << RefusalSite::Start << true << 1000u;
        QTest::newRow("resume") << RefusalSite::Resume << true << 1000u;
        QTest::newRow("interval change while running") << RefusalSite::IntervalWhileRunning << true
                                                       << 300u;
    }

    void refusedTimer()
    {
        QFETCH(RefusalSite, site);
        QFETCH(bool, storedEnabled);
        QFETCH(uint, storedInterval);

        ScriptedClock clock;
        auto* form = new TForm1(app_.get(), clock);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));

        if (site != RefusalSite::Start)
            QTest::mouseClick(form->btnStart, Qt::LeftButton);
        if (site == RefusalSite::Resume)
            QTest::mouseClick(form->btnPause, Qt::LeftButton);
        const BoardSnapshot before = form->Snapshot();

        // In Running the player holds a press on the horse meanwhile; the
        // report cancels it, so its release on the horse is no click.
        const bool pressHeld = site == RefusalSite::IntervalWhileRunning;
        const QPoint horse = form->Client()->mapTo(form, form->Image1->BoundsRect().center());
        if (pressHeld)
            QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, horse);

        WindowWatcher watcher;
        TTimer::SetArmingRefused(true);
        switch (site) {
        case RefusalSite::Start: QTest::mouseClick(form->btnStart, Qt::LeftButton); break;
        case RefusalSite::Resume: QTest::mouseClick(form->btnPause, Qt::LeftButton); break;
        case RefusalSite::IntervalWhileRunning: form->mnuHard->Action()->trigger(); break;
        }
        TTimer::SetArmingRefused(false);
        if (pressHeld)
            QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, horse);

        QCOMPARE(watcher.boxes.size(), std::size_t{1});
        QCOMPARE(watcher.boxes[0].title, kTitle);
        QCOMPARE(watcher.boxes[0].text, QStringLiteral("Not enough timers available."));
        BoardSnapshot expected = before;
        expected.timerEnabled = storedEnabled;
        expected.timerInterval = storedInterval;
        QCOMPARE(form->Snapshot(), expected);
        QVERIFY(!form->Timer1->Armed());
        QVERIFY(form->isVisible());
        QVERIFY(!app_->Terminated());

        // The next change of the timer arms it, and it ticks.
        form->mnuNormal->Action()->trigger();
        QVERIFY(form->Timer1->Armed());
        QTRY_VERIFY(clock.reads >= 2);
        QCOMPARE(watcher.boxes.size(), std::size_t{1});
    }

private:
    int argc_ = 1;
    char arg0_[16] = "application";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<TApplication> app_;
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
