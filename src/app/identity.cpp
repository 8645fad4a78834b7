/*
 * Supplies the component pack with this program's name, images, font and menu texts, and with its
 * out-of-memory notice; literals shown in windows are converted from UTF-8 to code page 936 on the
 * way.
 */
#include "app/identity.h"

#include "app/startup.h"
#include "platform/codepage.h"
#include "window/texts.h"

namespace vexmoor {

pack::ApplicationIdentity VexmoorIdentity() {
  pack::ApplicationIdentity identity;
  identity.name = texts::kCaption;
  identity.iconImage = kIconImage;
  identity.logoImage = kLogoImage;
  // The pack's default font on the system the program was made for.
  identity.defaultFontFamily = Utf8ToCp936("宋体");
  identity.editMenu = {Utf8ToCp936("剪切(&T)"), Utf8ToCp936("复制(&C)"), Utf8ToCp936("粘贴(&P)"),
                       Utf8ToCp936("全部选择(&A)")};
  identity.titleButtons = {Utf8ToCp936("关闭"), Utf8ToCp936("最大化"), Utf8ToCp936("最小化")};
  return identity;
}

pack::OutOfMemoryNotice VexmoorOutOfMemoryNotice() {
  // The last text stays in UTF-8, unlike the converted first one.
  return {Utf8ToCp936("内存不足"), "error", texts::kConfirm, "vexmoor: 内存不足 (out of memory)\n"};
}

} // namespace vexmoor
