# A Windows program that cannot start, for a DLL it imports is nowhere
# Wine looks, run as every test program of the Windows build is run
# (build-windows/wine-run): it must fail, naming the DLL and the program
# that needs it, not end at once with nothing said.
#   cmake -DRUN=build-windows/wine-run -DPROGRAM=cannot_start.exe -DDLL=melteshok_absent.dll
#         -P cannot_start.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND "${RUN}" "${PROGRAM}" RESULT_VARIABLE code OUTPUT_VARIABLE output
                ERROR_VARIABLE output TIMEOUT 300)
get_filename_component(name "${PROGRAM}" NAME)
if(code EQUAL 0)
    message(FATAL_ERROR "${name} started and ended with 0, though ${DLL} is missing: ${output}")
endif()
string(FIND "${output}" "${DLL}, needed by ${name}," at)
if(at LESS 0)
    message(FATAL_ERROR "${name} did not start (exit code ${code}), and what was said does not name "
                        "${DLL} as needed by it:\n${output}")
endif()
message(STATUS "${name} did not start (exit code ${code}), and it was said why:\n${output}")
