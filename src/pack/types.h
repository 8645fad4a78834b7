#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vexmoor::pack {

/// An opaque identity, the same for a window's or control's whole life.
using Handle = std::uintptr_t;

/// What every control reports with its mouse events.
enum ControlKind : int {
  kKindTitleButton = 1,
  kKindButton = 2,
  kKindLabel = 3,
  kKindPicture = 4,
  kKindReportList = 8,
  kKindEditBox = 9,
};

// Window message numbers, as the host reports them to its message handler.
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmSysCommand = 0x0112;
inline constexpr unsigned kWmTimer = 0x0113;
inline constexpr unsigned kWmLButtonDown = 0x0201;
inline constexpr unsigned kWmLButtonUp = 0x0202;
inline constexpr unsigned kWmLButtonDblClk = 0x0203;
inline constexpr unsigned kWmRButtonDown = 0x0204;
inline constexpr std::uintptr_t kScMinimize = 0xF020;
inline constexpr std::uintptr_t kScMaximize = 0xF030;
inline constexpr std::uintptr_t kScRestore = 0xF120;

/// wParam of the press that a double-click becomes.
inline constexpr std::uintptr_t kDoubleClickWParam = 10086;

/// Title-bar element flags.
inline constexpr int kTitleIcon = 1;
inline constexpr int kTitleCaption = 2;
inline constexpr int kTitleClose = 4;
inline constexpr int kTitleMaximize = 8;
inline constexpr int kTitleMinimize = 16;

/// The zoom-and-fade opening and closing effect.
inline constexpr int kEffectZoomFade = 7;

/// Message-box icon codes: error, question, warning, information.
inline constexpr int kIconError = 16;
inline constexpr int kIconQuestion = 32;
inline constexpr int kIconWarning = 48;
inline constexpr int kIconInformation = 64;

/// Edit-box input mode: digits only for typed characters.
inline constexpr int kInputDigitsOnly = 3;

/// Called first for every message the host sees; -1 lets the host go on.
using MessageHandler = std::function<int(Handle window, unsigned message, std::uintptr_t wParam,
                                         std::intptr_t lParam)>;

/// Click and double-click handlers.
using EventHandler = std::function<void(Handle window, Handle control, std::uintptr_t wParam,
                                        std::intptr_t lParam, int kind)>;

/// A font: family name in code page 936, size in pixels.
struct FontSpec {
  std::string family;
  int pixelSize = 12;
};

} // namespace vexmoor::pack
