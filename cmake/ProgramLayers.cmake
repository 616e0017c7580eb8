# The layers of the program's libraries, for the contract test
# (CheckProgramLayers.cmake): each library is tagged with its layer, and once
# every target of the build is defined, the tagged libraries' links and
# include folders are written to a listing the test reads.

# Tags `target` as a library of the program in `layer` (foundation, config,
# device, engine, families or shell).
function(flashwright_layer target layer)
  set_property(GLOBAL APPEND PROPERTY FLASHWRIGHT_LAYER_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY FLASHWRIGHT_LAYER ${layer})
endfunction()

# Writes "<target>|<layer>|<links,...>|<include folders,...>" per tagged
# library; a listing that did not change keeps its time stamp.
function(flashwright_write_layer_listing file)
  get_property(targets GLOBAL PROPERTY FLASHWRIGHT_LAYER_TARGETS)
  set(content "")
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} FLASHWRIGHT_LAYER)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(folders ${target} INCLUDE_DIRECTORIES)
    if(NOT links)
      set(links "")
    endif()
    if(NOT folders)
      set(folders "")
    endif()
    string(REPLACE ";" "," links "${links}")
    string(REPLACE ";" "," folders "${folders}")
    string(APPEND content "${target}|${layer}|${links}|${folders}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${content}" @ONLY)
endfunction()

# The listing is written when the whole project has been read, so that a
# link added anywhere is in it.
set(FLASHWRIGHT_LAYER_LISTING ${PROJECT_BINARY_DIR}/program_layers.txt)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL flashwright_write_layer_listing
               ${FLASHWRIGHT_LAYER_LISTING})
