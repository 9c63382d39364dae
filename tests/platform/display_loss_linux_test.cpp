#include <QtTest>

#include "system/display_loss_linux.h"

namespace {
QStringList passedOn;
void Capture(QtMsgType, const QMessageLogContext&, const QString& message) { passedOn << message; }
}  // namespace

// Which of Qt's last words mean that the display has gone away (the
// program then ends with 0 instead of Qt's 1), and which are faults that
// keep Qt's end.  Ending the process itself is seen end to end
// (tests/e2e, display servers killed under the game).
class DisplayLossTest : public QObject {
    Q_OBJECT
private slots:
    void tellsTheDisplayGoneFromFaults_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("gone");
        QTest::newRow("X server gone, from Qt")
            << "The X11 connection broke (error 1). Did the X11 server die?" << true;
        QTest::newRow("X server gone, from Xlib under Qt") << "The X11 connection broke: I/O error (code 1)" << true;
        QTest::newRow("Wayland compositor gone")
            << "The Wayland connection broke. Did the Wayland compositor die?" << true;
        // xcb's other connection errors are faults of the program or of
        // the server, whatever Qt's question says.
        QTest::newRow("X extension not supported")
            << "The X11 connection broke (error 2). Did the X11 server die?" << false;
        QTest::newRow("out of memory for the X connection")
            << "The X11 connection broke (error 3). Did the X11 server die?" << false;
        QTest::newRow("X request too long") << "The X11 connection broke (error 4). Did the X11 server die?" << false;
        QTest::newRow("X display name unreadable")
            << "The X11 connection broke (error 5). Did the X11 server die?" << false;
        QTest::newRow("no such X screen") << "The X11 connection broke (error 6). Did the X11 server die?" << false;
        QTest::newRow("X file descriptor passing failed")
            << "The X11 connection broke (error 7). Did the X11 server die?" << false;
        QTest::newRow("X error 1 is not error 10")
            << "The X11 connection broke (error 10). Did the X11 server die?" << false;
        QTest::newRow("Xlib's other errors") << "The X11 connection broke: Unsupported extension used (code 2)" << false;
        QTest::newRow("Wayland protocol error")
            << "The Wayland connection experienced a fatal error: Protocol error" << false;
        QTest::newRow("an X error reply") << "qt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void tellsTheDisplayGoneFromFaults()
    {
        QFETCH(QString, message);
        QFETCH(bool, gone);
        QCOMPARE(DisplayLoss::MeansDisplayGone(message), gone);
    }

    // While the watch is on, Qt's other messages reach the handler that was
    // there before, and that handler is back afterwards.
    void passesOtherMessagesOn()
    {
        passedOn.clear();
        const QtMessageHandler before = qInstallMessageHandler(Capture);
        DisplayLoss::Watch();
        qWarning("The Wayland connection experienced a fatal error: Protocol error");
        DisplayLoss::EndWatching();
        qWarning("after");
        qInstallMessageHandler(before);
        QCOMPARE(passedOn, (QStringList{"The Wayland connection experienced a fatal error: Protocol error",
                                        "after"}));
    }
};

QTEST_GUILESS_MAIN(DisplayLossTest)
#include "display_loss_linux_test.moc"
