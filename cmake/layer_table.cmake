# Reads the layer table (layers.cmake, beside this file) into variables:
#   LAYER_FOLDERS       every folder of the table, in its order
#   LAYER_<f>_NAME      the folder's name in messages
#   LAYER_<f>_KIND      "layer" (of the DLL) or "outside" (tests, tools...)
#   LAYER_<f>_MAY       the folders its code may include directly, itself first
#   LAYER_<f>_REACH     the folders it reaches through them, directly or not:
#                       what its include directory holds
# A table that names an unknown folder, lets a layer include something
# outside the DLL's layers, or goes round in a circle is refused here.

set(LAYER_FOLDERS "")

macro(vantrel_row kind folder name)
  list(APPEND LAYER_FOLDERS ${folder})
  set(LAYER_${folder}_NAME "${name}")
  set(LAYER_${folder}_KIND ${kind})
  set(LAYER_${folder}_MAY ${folder} ${ARGN})
endmacro()
macro(vantrel_layer folder name)
  vantrel_row(layer ${folder} "${name}" ${ARGN})
endmacro()
macro(vantrel_outside folder name)
  vantrel_row(outside ${folder} "${name}" ${ARGN})
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

foreach(folder IN LISTS LAYER_FOLDERS)
  foreach(below IN LISTS LAYER_${folder}_MAY)
    if(NOT below IN_LIST LAYER_FOLDERS)
      message(FATAL_ERROR "layers.cmake: ${folder} may include ${below}, which is in no row")
    endif()
    if(LAYER_${folder}_KIND STREQUAL "layer" AND NOT LAYER_${below}_KIND STREQUAL "layer")
      message(FATAL_ERROR "layers.cmake: ${LAYER_${folder}_NAME} (${folder}/) is a layer of "
        "the DLL and may not include ${LAYER_${below}_NAME} (${below}/)")
    endif()
  endforeach()
endforeach()

# The reach of each folder, grown until nothing is added.
foreach(folder IN LISTS LAYER_FOLDERS)
  set(reach ${LAYER_${folder}_MAY})
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(inner IN LISTS reach)
      foreach(below IN LISTS LAYER_${inner}_MAY)
        if(NOT below IN_LIST reach)
          list(APPEND reach ${below})
          set(grown TRUE)
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(LAYER_${folder}_REACH ${reach})
endforeach()

# No circle: a layer that another layer may include may not reach it back.
foreach(folder IN LISTS LAYER_FOLDERS)
  if(NOT LAYER_${folder}_KIND STREQUAL "layer")
    continue()
  endif()
  foreach(below IN LISTS LAYER_${folder}_MAY)
    if(NOT below STREQUAL folder AND folder IN_LIST LAYER_${below}_REACH)
      message(FATAL_ERROR "layers.cmake: ${folder} and ${below} reach each other")
    endif()
  endforeach()
endforeach()
