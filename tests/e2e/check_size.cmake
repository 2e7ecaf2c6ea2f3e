# Fails when the shipped program outgrows its budget. Called as: cmake -DPROGRAM=... -DLIMIT=... -P
file(SIZE "${PROGRAM}" size)
message(STATUS "${PROGRAM}: ${size} bytes, limit ${LIMIT}")
if(size GREATER_EQUAL LIMIT)
    message(FATAL_ERROR "the program is ${size} bytes, not under ${LIMIT}")
endif()
