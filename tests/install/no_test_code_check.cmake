# The program as shipped holds no test code: none of the test doubles
# (tests/doubles) is linked into it, whichever library they would come in by.
#   cmake -DNM=... -DPROGRAM=... -P no_test_code_check.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${NM} --demangle --defined-only ${PROGRAM}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE error)
if(failed)
    message(FATAL_ERROR "${NM} could not read ${PROGRAM}: ${error}")
endif()
string(REGEX MATCHALL "[^\n]*(MemoryBoard|VirtualTimer|HeadlessGame|BoardSnapshot|TForm1::Snapshot)[^\n]*"
       found "${symbols}")
if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "${PROGRAM} holds test code:\n  ${found}")
endif()
message(STATUS "${PROGRAM}: no test double in it")
