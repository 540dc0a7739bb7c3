# Prints the size of the program FILE; with LIMIT, fails above it:
#   cmake -DFILE=<program> [-DLIMIT=<bytes>] -P file_size.cmake
file(SIZE ${FILE} size)
message(STATUS "${FILE}: ${size} bytes")
if(DEFINED LIMIT AND size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than ${LIMIT}")
endif()
