// The floor the game is measured against: the game's window built directly
// in Qt 6 Widgets, with nothing of ours in between.  A 688x426 white client
// area below a menu bar of three commands, four push buttons of the game's
// sizes and places, the horse picture (decoded once with libjpeg) painted by
// the client area, and a precise timer that moves the picture and the
// jumping button over the game's grids.
//
// It opens at (192,114) in the game's resting look: timer stopped, "Пауза"
// and the jumping button disabled, "Старт" focused.  BENCH_FLOOR_RUN=<ms>
// starts it running at that interval instead, both buttons enabled.
// BENCH_HORSE_JPG names the picture (default: the project's assets/horse.jpg).
// The same file builds for Windows (bench_floor.exe, run under Wine by
// bench/run_windows.sh), where the font is the game's "MS Sans Serif" and
// the window bears the horse as its icon; and for the page (make
// web-bench), where the picture is a file packed into the program.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimerEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "picture/jpeg_decoder.h"

#ifndef BENCH_HORSE_JPG
#define BENCH_HORSE_JPG "assets/horse.jpg"
#endif

namespace {

constexpr int kClientWidth = 688;
constexpr int kClientHeight = 426;

QImage DecodeHorse()
{
    const char* path = std::getenv("BENCH_HORSE_JPG");
    QFile file(QString::fromLocal8Bit(path && *path ? path : BENCH_HORSE_JPG));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    JpegPicture picture;
    if (JpegDecode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                   static_cast<std::size_t>(bytes.size()), JpegOutput::Grey236, &picture) != kJpegOk)
        return {};
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
                    static_cast<std::size_t>(picture.width));
    QList<QRgb> colors;
    for (const auto& c : picture.colormap)
        colors.append(qRgb(c[0], c[1], c[2]));
    image.setColorTable(colors);
    return image;
}

class Client final : public QWidget {
public:
    explicit Client(QWidget* parent) : QWidget(parent), horse_(DecodeHorse())
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    const QImage& Horse() const { return horse_; }

    void MoveHorse(const QPoint& to)
    {
        if (to == horseRect_.topLeft())
            return;
        update(horseRect_);
        horseRect_.moveTopLeft(to);
        update(horseRect_);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        if (horseRect_.intersects(event->rect()))
            painter.drawImage(horseRect_.topLeft(), horse_);
    }

private:
    QImage horse_;
    QRect horseRect_{200, 176, 73, 57};
};

class FloorWindow final : public QWidget {
public:
    FloorWindow()
    {
        setWindowTitle(QStringLiteral("Мельтешок"));
#ifdef Q_OS_WIN
        // The game's face on Windows, the system's own sans serif.
        QFont font(QStringLiteral("MS Sans Serif"));
#else
        QFont font(QStringLiteral("DejaVu Sans"));
#endif
        font.setPixelSize(11);
        font.setStyleHint(QFont::SansSerif);
        setFont(font);

        bar_ = new QMenuBar(this);
        bar_->setNativeMenuBar(false);
        bar_->addAction(QStringLiteral("Легко"), this, [this] { SetInterval(1000); });
        bar_->addAction(QStringLiteral("Средне"), this, [this] { SetInterval(600); });
        bar_->addAction(QStringLiteral("Сложно"), this, [this] { SetInterval(300); });

        client_ = new Client(this);
        auto button = [this](const char* caption, int x, int y, int w, int h) {
            auto* b = new QPushButton(QString::fromUtf8(caption), client_);
            b->setGeometry(x, y, w, h);
            return b;
        };
        start_ = button("Старт", 48, 384, 89, 41);
        pause_ = button("Пауза", 192, 384, 73, 41);
        jumper_ = button("Мельтешок", 64, 128, 81, 57);
        auto* exit = button("Выход", 368, 384, 137, 41);
        connect(exit, &QPushButton::clicked, qApp, &QApplication::quit);
        connect(start_, &QPushButton::clicked, this, [this] { Run(interval_); });

        const int barHeight = bar_->sizeHint().height();
        bar_->setGeometry(0, 0, kClientWidth, barHeight);
        client_->setGeometry(0, barHeight, kClientWidth, kClientHeight);
        setFixedSize(kClientWidth, barHeight + kClientHeight);
        move(192, 114);

        pause_->setEnabled(false);
        jumper_->setEnabled(false);
        start_->setFocus();
#ifdef Q_OS_WIN
        // The window's icon, as the game's layout gives its window one: on
        // Windows the system shows it in the title bar and the task bar,
        // and Qt makes its icon handles through its pixmap cache, whose
        // flush wakes any such program once, 30 s later.  (On Linux the
        // Fusion style fills that cache anyway.)
        setWindowIcon(QIcon(QPixmap::fromImage(client_->Horse())));
#endif
    }

    void Run(int interval)
    {
        interval_ = interval;
        pause_->setEnabled(true);
        jumper_->setEnabled(true);
        if (timerId_)
            killTimer(timerId_);
        timerId_ = startTimer(interval_, Qt::PreciseTimer);
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != timerId_)
            return;
        // The game's two grids: three cells to a row, 200 across and 100
        // down; the horse has 20 cells, the button 10.
        const int horse = static_cast<int>(random_() % 20);
        const int button = horse / 2;
        client_->MoveHorse({horse % 3 * 200 + 25, horse / 3 * 100 + 25});
        jumper_->move(button % 3 * 200 + 15, button / 3 * 100 + 15);
    }

private:
    void SetInterval(int interval)
    {
        interval_ = interval;
        if (timerId_)
            Run(interval);
    }

    QMenuBar* bar_;
    Client* client_;
    QPushButton* start_;
    QPushButton* pause_;
    QPushButton* jumper_;
    int interval_ = 1000;
    int timerId_ = 0;
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FloorWindow window;
    if (const char* run = std::getenv("BENCH_FLOOR_RUN"); run && std::atoi(run) > 0)
        window.Run(std::atoi(run));
#ifdef Q_OS_WASM
    // As the game shows its window: a plain show() is full-screen in a page.
    window.showNormal();
#else
    window.show();
#endif
    window.activateWindow();  // as the game does, also where no window manager does it
    return app.exec();
}
