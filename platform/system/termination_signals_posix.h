#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (the session ending, a system shut-down, kill)
// into a quiet end of the event loop: the application's terminated flag is
// set, and shut-down runs as after "Выход".
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void OnSignal(int signal);
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};
