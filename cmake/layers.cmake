# The layers of src/, each folder a library of its own that links only the
# layers below it. An include of a higher layer's header does not compile:
# a layer's sources see no src/ folder, only a staged include tree per layer,
# <build>/layers/<folder>/<folder> a link to src/<folder>, and each library
# passes on its own tree and those of the layers it links. "models/fit.hpp"
# is then found from results/ (which links models) and not found from
# input/ (which does not).
#
#   zorvek_layer(<folder> [LINKS <folder>...] [LIBRARIES <library>...])
#
# makes the library zv_<folder> of src/<folder>/*.cpp (an interface library
# when the folder has headers only), with the trees of <folder> and of the
# layers it LINKS, and the outside LIBRARIES it uses. A source listed in
# ZORVEK_LAYER_EXCLUDE_<folder> (an executable's main) is left out.
function(zorvek_layer_tree folder out)
  set(tree ${CMAKE_BINARY_DIR}/layers/${folder})
  if(NOT IS_SYMLINK ${tree}/${folder})
    file(MAKE_DIRECTORY ${tree})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${tree}/${folder} SYMBOLIC)
  endif()
  set(${out} ${tree} PARENT_SCOPE)
endfunction()

function(zorvek_layer folder)
  cmake_parse_arguments(L "" "" "LINKS;LIBRARIES" ${ARGN})
  zorvek_layer_tree(${folder} tree)
  set_property(GLOBAL PROPERTY ZORVEK_LAYER_LINKS_${folder} "${L_LINKS}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(excluded ${ZORVEK_LAYER_EXCLUDE_${folder}})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${folder}/${excluded})
  endforeach()
  set(links)
  foreach(below ${L_LINKS})
    list(APPEND links zv_${below})
  endforeach()
  if(sources)
    add_library(zv_${folder} STATIC ${sources})
    target_include_directories(zv_${folder} PUBLIC ${tree})
    target_link_libraries(zv_${folder} PUBLIC ${links} ${L_LIBRARIES})
    # The Python module links these archives into a shared library.
    if(ZORVEK_BUILD_PYTHON)
      set_target_properties(zv_${folder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
  else()
    add_library(zv_${folder} INTERFACE)
    target_include_directories(zv_${folder} INTERFACE ${tree})
    target_link_libraries(zv_${folder} INTERFACE ${links} ${L_LIBRARIES})
  endif()
endfunction()

# An object library of sources that belong to a layer but are compiled on
# their own (own flags), such as models/kernels/: it sees what the layer's
# own sources see, the layer's tree and those of the layers the layer links
# (the layer is the folder of src/ that holds the first source). The layer's
# library takes its objects (target_sources with $<TARGET_OBJECTS:name>).
#
#   zorvek_subsystem(<name> <source>...)
function(zorvek_subsystem name first)
  get_filename_component(first_path ${first} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${first_path})
  string(REGEX MATCH "^[a-z_]+" folder "${relative}")
  if(folder STREQUAL "" OR relative MATCHES "^\\.\\.")
    message(FATAL_ERROR "zorvek_subsystem(${name}): ${first} is not in a folder of src/")
  endif()
  zorvek_layer_tree(${folder} tree)
  add_library(${name} OBJECT ${first} ${ARGN})
  target_include_directories(${name} PUBLIC ${tree})
  get_property(below GLOBAL PROPERTY ZORVEK_LAYER_LINKS_${folder})
  foreach(layer ${below})
    target_link_libraries(${name} PUBLIC zv_${layer})
  endforeach()
  if(ZORVEK_BUILD_PYTHON)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()
