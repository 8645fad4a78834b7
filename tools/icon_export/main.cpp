// Writes the hicolor theme's PNG icons from the embedded Windows icon: for
// each size, the icon's own image of that size when it has one, else its
// largest image scaled smoothly.
//   vexmoor-icon-export ICO OUTDIR SIZE...   ->  OUTDIR/SIZExSIZE/apps/vexmoor.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fputs("usage: vexmoor-icon-export ICO OUTDIR SIZE...\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  std::vector<QImage> images;
  do {
    QImage image = reader.read();
    if (!image.isNull())
      images.push_back(image.convertToFormat(QImage::Format_ARGB32));
  } while (reader.jumpToNextImage());
  if (images.empty()) {
    std::fprintf(stderr, "vexmoor-icon-export: cannot read %s\n", argv[1]);
    return 1;
  }
  const QImage *largest = &images.front();
  for (const QImage &image : images)
    if (image.width() > largest->width() ||
        (image.width() == largest->width() && image.depth() > largest->depth()))
      largest = &image;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    QImage chosen;
    for (const QImage &image : images)
      if (image.width() == size && image.height() == size)
        chosen = image; // the last (deepest) of that size
    if (chosen.isNull())
      chosen = largest->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString dir =
        QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    if (!QDir().mkpath(dir) || !chosen.save(dir + QStringLiteral("/vexmoor.png"), "PNG")) {
      std::fprintf(stderr, "vexmoor-icon-export: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
