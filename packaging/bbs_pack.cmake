# Packs one BBS archive, the same bytes every time for the same inputs:
#   cmake -DRECIPE=<stem>.recipe.cmake -DZIP=<archive> -DSTAGE=<dir> -P bbs_pack.cmake
# The recipe (written by zorek_bbs_archive) names the texts, already with
# CR LF line ends in TEXT_DIR, the program and its 8.3 name, the date EPOCH,
# zip and touch.  STAGE is made afresh with copies of them all; every file
# gets the date EPOCH, in UTC (a zip holds DOS local time, so the time zone
# is fixed), and goes in by sorted name, without directories, Unix extras or
# Unix permissions.
foreach(var RECIPE ZIP STAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "bbs_pack.cmake: ${var} is not set")
  endif()
endforeach()
include(${RECIPE})

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
foreach(name IN LISTS FILES)
  file(COPY_FILE ${TEXT_DIR}/${name} ${STAGE}/${name})
endforeach()
file(COPY_FILE ${PROGRAM} ${STAGE}/${PROGRAM_NAME})
set(names ${FILES} ${PROGRAM_NAME})
list(SORT names)
foreach(name IN LISTS names)
  execute_process(COMMAND ${TOUCH} -d @${EPOCH} ${STAGE}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ZIP})
# -k: DOS names and attributes only, -X: no extra fields, -j: no
# directories, -D: no directory entries.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        ${ZIP_PROGRAM} -q -k -X -j -D ${ZIP} ${names}
                WORKING_DIRECTORY ${STAGE}
                COMMAND_ERROR_IS_FATAL ANY)
