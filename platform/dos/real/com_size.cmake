# Prints the size of the .COM program FILE; with LIMIT, fails above it.
file(SIZE ${FILE} size)
message(STATUS "${FILE}: ${size} bytes")
if(DEFINED LIMIT AND size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than ${LIMIT}")
endif()
