#pragma once

#include <string>
#include <string_view>

namespace vexmoor::pack {

class WindowHost;

/// Asks for a file to save to: a modal QFileDialog named "SaveFileDialog"
/// over `owner`, starting at `suggestedPath`, with a name filter such as
/// "CSV (*.csv)"; caption and filter are CP936. Returns the chosen path in
/// the file system's encoding (UTF-8), empty when cancelled.
std::string AskSaveFileName(const WindowHost *owner, std::string_view caption,
                            const std::string &suggestedPath, std::string_view filter);

} // namespace vexmoor::pack
