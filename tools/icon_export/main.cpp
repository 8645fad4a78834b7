// Writes the program's icon into a hicolor theme tree: one PNG for each size
// that the icon holds, the deepest image of that size.
//   vexmoor-icon-export ICON.ico OUTDIR   ->  OUTDIR/hicolor/NxN/apps/vexmoor.png

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <map>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexmoor-icon-export ICON.ico OUTDIR\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  std::map<int, QImage> best; // by edge length
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i))
      break;
    const QImage image = reader.read();
    if (image.isNull() || image.width() != image.height())
      continue;
    QImage &kept = best[image.width()];
    if (kept.isNull() || image.depth() > kept.depth())
      kept = image;
  }
  if (best.empty()) {
    std::fprintf(stderr, "vexmoor-icon-export: no square image in %s\n", argv[1]);
    return 1;
  }
  for (const auto &[edge, image] : best) {
    const QString dir =
        QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(edge);
    if (!QDir().mkpath(dir) ||
        !image.convertToFormat(QImage::Format_ARGB32).save(dir + QStringLiteral("/vexmoor.png"))) {
      std::fprintf(stderr, "vexmoor-icon-export: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
