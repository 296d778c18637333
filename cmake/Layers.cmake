# tt_layer(NAME [FOLDER dir] [FILES stem...] [EXCLUDE stem...]
#          [PUBLIC lib...] [PRIVATE lib...])
# A static library of src/'s sources: every file of FOLDER (without the
# EXCLUDE stems) and the FILES stems ("events/window" is window.hpp and
# window.cpp). Its headers are linked into an include root of its own, so a
# user sees only the headers of the libraries it links: an include that
# reaches up a layer does not compile.
function(tt_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "FILES;EXCLUDE;PUBLIC;PRIVATE")
  set(src "${PROJECT_SOURCE_DIR}/src")
  set(files "")
  if(arg_FOLDER)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${src}/${arg_FOLDER}/*.cpp" "${src}/${arg_FOLDER}/*.hpp")
  endif()
  foreach(stem ${arg_FILES})
    file(GLOB part CONFIGURE_DEPENDS "${src}/${stem}.cpp" "${src}/${stem}.hpp")
    list(APPEND files ${part})
  endforeach()
  foreach(stem ${arg_EXCLUDE})
    list(REMOVE_ITEM files "${src}/${stem}.cpp" "${src}/${stem}.hpp")
  endforeach()

  set(root "${CMAKE_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${root}")
  set(sources "")
  foreach(file ${files})
    if(file MATCHES "\\.cpp$")
      list(APPEND sources "${file}")
    else()
      file(RELATIVE_PATH rel "${src}" "${file}")
      get_filename_component(dir "${root}/${rel}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${file}" "${root}/${rel}" SYMBOLIC)
    endif()
  endforeach()

  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${root}")
  target_compile_options(${name} PRIVATE ${TT_WARNINGS})
  # Log lines from these headers still name them "src/...".
  target_compile_options(${name} PUBLIC "-fmacro-prefix-map=${root}/=src/")
  target_link_libraries(${name} PUBLIC tt_base ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()
