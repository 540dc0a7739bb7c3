# Fails unless the Windows program FILE imports KERNEL32.dll and no other
# DLL, as OBJDUMP -p shows its import table.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
message(STATUS "${FILE}: ${imports}")
if(NOT imports STREQUAL "DLL Name: KERNEL32.dll")
  message(FATAL_ERROR "${FILE} must import KERNEL32.dll only")
endif()
