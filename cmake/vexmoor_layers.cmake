# Each layer library sees its own folder of src/ and the folders of the
# libraries it links, and nothing else: an #include that points up a layer
# does not compile.
#
# vexmoor_layer_include_root(target FOLDER folder)
#   Gives `target` the include root of src/<folder> (PUBLIC, so that whoever
#   links it reaches its headers as "<folder>/name.h"). The root is a
#   directory of the build tree holding one symbolic link, <folder> -> src/<folder>.
#
# vexmoor_layer_library(name FOLDER folder SOURCES ... [LINK ...])
#   A static library of the layer in src/<folder>; LINK is passed to
#   target_link_libraries as it is (PUBLIC/PRIVATE included).
function(vexmoor_layer_include_root target)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  if(NOT ARG_FOLDER)
    message(FATAL_ERROR "vexmoor_layer_include_root(${target}): FOLDER is missing")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${ARG_FOLDER})
  set(link ${root}/${ARG_FOLDER})
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${ARG_FOLDER} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(vexmoor_layer_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vexmoor_layer_include_root(${name} FOLDER ${ARG_FOLDER})
  target_link_libraries(${name} ${ARG_LINK} PRIVATE vexmoor_options)
endfunction()
