#include "pack/warm_up.h"

#include <QCoreApplication>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

#include <future>
#include <map>
#include <mutex>

namespace vexmoor::pack {

namespace {

std::mutex g_mutex;
std::future<void> g_fonts;
std::map<QString, std::future<DecodedImage>> g_images;

} // namespace

DecodedImage DecodeImage(const QString &path) {
  DecodedImage decoded;
  QImageReader reader(path);
  // Frames of an animation follow one another; a file of several still images
  // (an icon) is read one image at a time.
  const int count = reader.supportsAnimation() ? -1 : std::max(reader.imageCount(), 1);
  for (int i = 0; count < 0 || i < count; ++i) {
    if (count > 1 && !reader.jumpToImage(i))
      break;
    QImage image = reader.read();
    if (image.isNull())
      break;
    decoded.frames.push_back(std::move(image));
    decoded.delaysMs.push_back(reader.nextImageDelay());
  }
  decoded.loopCount = reader.loopCount();
  return decoded;
}

void StartFontWarmUp() {
  const std::lock_guard lock(g_mutex);
  // Qt reads the same configuration on its first font; fontconfig keeps one
  // per process, so the work done here is not done again.
  if (!g_fonts.valid())
    g_fonts = std::async(std::launch::async, [] { FcInit(); });
}

void StartImageWarmUp(const std::vector<QString> &images) {
  const std::lock_guard lock(g_mutex);
  // Decoders find their plugins through the application; before it exists
  // Qt's start-up state is not safe to share between threads.
  if (QCoreApplication::instance() == nullptr)
    return;
  for (const QString &path : images)
    if (g_images.count(path) == 0)
      g_images[path] = std::async(std::launch::async, DecodeImage, path);
}

void FinishWarmUp() {
  const std::lock_guard lock(g_mutex);
  if (g_fonts.valid())
    g_fonts.wait();
}

DecodedImage TakeImage(const QString &path) {
  std::future<DecodedImage> pending;
  {
    const std::lock_guard lock(g_mutex);
    if (const auto it = g_images.find(path); it != g_images.end()) {
      pending = std::move(it->second);
      g_images.erase(it);
    }
  }
  return pending.valid() ? pending.get() : DecodeImage(path);
}

} // namespace vexmoor::pack
