# Where the BBS archive of a program declared with ARCHIVE
# (cmake/programs.cmake) and its pieces are, worked out from the
# declaration alone, so that the packaging (which makes them) and its tests
# (which check them) name the same files without handing anything over.
#
#   zorek_bbs_archive_of(PROGRAM PREFIX) sets, in the caller's scope:
#     PREFIX_ZIP       the archive
#     PREFIX_TEXT_DIR  where its texts are configured
#     PREFIX_TXT       the sysop's ZOREK.TXT there
#     PREFIX_RECIPE    the recipe that packs it
#     PREFIX_PROGRAM   NAME=FILE: the program, and the name it has in the archive
#     PREFIX_TEXTS     the texts, [NAME=]file, the licence last
#     PREFIX_NAMES     every name in the archive, comma-separated
#     PREFIX_TARGET    the target that builds it, named for the program's
#                      target: <target>_archive
function(zorek_bbs_archive_of program prefix)
  set(zipname ${ZOREK_${program}_ARCHIVE})
  string(REGEX REPLACE "\\.[^.]*$" "" stem ${zipname})
  set(dir ${PROJECT_BINARY_DIR}/packaging)
  set(file ${ZOREK_${program}_FILE})
  set(name ${ZOREK_${program}_ARCHIVED_AS})
  if(NOT name)
    get_filename_component(name ${file} NAME)
  endif()
  set(texts ${ZOREK_${program}_TEXTS} LICENSE.TXT=${PROJECT_SOURCE_DIR}/LICENSE)
  set(names ${name})
  foreach(text IN LISTS texts)
    if(text MATCHES "^([^=/]+)=(.+)$")
      list(APPEND names ${CMAKE_MATCH_1})
    else()
      get_filename_component(text_name ${text} NAME)
      list(APPEND names ${text_name})
    endif()
  endforeach()
  string(JOIN "," names ${names})
  set(${prefix}_ZIP ${dir}/${zipname} PARENT_SCOPE)
  set(${prefix}_TEXT_DIR ${dir}/${stem}.texts PARENT_SCOPE)
  set(${prefix}_TXT ${dir}/${stem}.texts/ZOREK.TXT PARENT_SCOPE)
  set(${prefix}_RECIPE ${dir}/${stem}.recipe.cmake PARENT_SCOPE)
  set(${prefix}_PROGRAM ${name}=${file} PARENT_SCOPE)
  set(${prefix}_TEXTS ${texts} PARENT_SCOPE)
  set(${prefix}_NAMES ${names} PARENT_SCOPE)
  set(${prefix}_TARGET ${ZOREK_${program}_TARGET}_archive PARENT_SCOPE)
endfunction()
