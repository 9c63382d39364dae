// Build-time helper of the Windows build's tests: the picture that Qt's own
// .ico reader sees in an icon file, written as a PNG.  The Qt linked into
// the Windows programs has no .ico reader (the game decodes its window icon
// itself), so the layout test takes the reader's picture from here, read on
// the build machine.
//
//   melteshok_ico_reference <in.ico> <out.png>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: melteshok_ico_reference <in.ico> <out.png>\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "ico");
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "melteshok_ico_reference: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "melteshok_ico_reference: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
