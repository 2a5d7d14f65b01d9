// Build tool: renders the program's scalable icon as PNG files of the usual
// icon theme sizes, for desktops and menus that want pixel sizes.
//   tesmarin_iconrender ICON.svg OUT_DIR NAME SIZE...
// writes OUT_DIR/SIZExSIZE/apps/NAME.png for each size.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: tesmarin_iconrender ICON.svg OUT_DIR NAME SIZE...\n");
        return 2;
    }
    const QString source = args[1];
    const QDir out(args[2]);
    const QString name = args[3];
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "tesmarin_iconrender: bad size %s\n", qPrintable(args[i]));
            return 2;
        }
        // The SVG reader draws at the size asked for, so each size is sharp.
        QImageReader reader(source, "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(
                stderr,
                "tesmarin_iconrender: cannot read %s: %s (Qt's SVG image plugin, Debian: qt6-svg-dev)\n",
                qPrintable(source), qPrintable(reader.errorString()));
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!out.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "tesmarin_iconrender: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
