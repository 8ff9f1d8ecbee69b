// Writes the program's icon (the picture of its window and its About box) at the sizes a
// desktop's icon theme asks for: mkicon FOLDER writes FOLDER/<n>x<n>/slipdesk.png.
#include "app/About.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkicon FOLDER\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(folder) || !ProductPicture(size).save(folder + QStringLiteral("/slipdesk.png"))) {
            std::fprintf(stderr, "mkicon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
