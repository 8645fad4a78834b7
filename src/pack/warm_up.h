#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace vexmoor::pack {

/// Every frame of an image file, as the file gives them.
struct DecodedImage {
  std::vector<QImage> frames;
  std::vector<int> delaysMs; ///< one a frame
  int loopCount = 0;         ///< -1: for ever
};

/// Reads every frame of an image (a file or a Qt resource path); no frames
/// when it cannot be read.
DecodedImage DecodeImage(const QString &path);

/// Starts reading the system's font configuration on a thread of its own, so
/// that it overlaps process start and the building of the window instead of
/// holding up the window's first text. Call first thing in main; it uses no Qt.
void StartFontWarmUp();

/// Starts decoding these images, each on a thread of its own, for TakeImage.
/// Call once the application exists (before, it does nothing).
void StartImageWarmUp(const std::vector<QString> &images);

/// Waits for the font configuration (at once when it was read or never
/// started), so the window's first text does not read it a second time.
void FinishWarmUp();

/// The image as the warm-up decoded it (waiting for it if needed), or, when
/// the warm-up did not take it or it was already taken, decoded now.
DecodedImage TakeImage(const QString &path);

} // namespace vexmoor::pack
