# vexmoor_embed_assets(target)
# Embeds the application's images in `target` as Qt resources:
# ":/assets/background.jpg", ":/assets/logo.gif", ":/assets/vexmoor.ico".
# Reading them needs Qt's jpeg, gif and ico image plugins (shipped with
# libqt6gui6). The program's own library embeds them; a test or benchmark of
# a lower layer that draws with them embeds them itself.
function(vexmoor_embed_assets target)
  set(dir ${PROJECT_SOURCE_DIR}/assets)
  qt_add_resources(${target} ${target}_assets
    PREFIX /assets
    BASE ${dir}
    FILES ${dir}/background.jpg ${dir}/logo.gif ${dir}/vexmoor.ico)
endfunction()
