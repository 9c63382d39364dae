# Checks the labels of every test of a build folder, as ctest lists them
# (GoogleTest's cases included):
#  - each test carries at least one label, and only labels of the scheme
#    (SCHEME, comma-separated: tests/CMakeLists.txt; docs/testing.md#labels);
#  - each program a test labelled `unit` runs is one that the target
#    unit_tests builds (the list in UNIT_PROGRAMS), so that `make check`,
#    which builds that target and runs those tests, never runs a stale or
#    missing program.
#   cmake -DCTEST=ctest -DBUILD_DIR=... -DUNIT_PROGRAMS=.../unit_programs.txt \
#         -DSCHEME=unit,ui,... -P labels_check.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" scheme "${SCHEME}")
if(NOT scheme)
    message(FATAL_ERROR "no label scheme given (SCHEME)")
endif()
string(REPLACE "," ", " scheme_text "${SCHEME}")

execute_process(COMMAND ${CTEST} --show-only=json-v1
                WORKING_DIRECTORY ${BUILD_DIR}
                OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests of ${BUILD_DIR}:\n${errors}")
endif()
file(STRINGS ${UNIT_PROGRAMS} unit_programs)
get_filename_component(build_dir ${BUILD_DIR} ABSOLUTE)

set(faults)
string(JSON count LENGTH "${json}" tests)
if(count EQUAL 0)
    message(FATAL_ERROR "ctest lists no tests in ${BUILD_DIR}")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    set(labels)
    string(JSON properties ERROR_VARIABLE no_properties GET "${json}" tests ${i} properties)
    if(NOT no_properties)
        string(JSON property_count LENGTH "${properties}")
        if(property_count GREATER 0)
            math(EXPR last_property "${property_count} - 1")
            foreach(p RANGE ${last_property})
                string(JSON property GET "${properties}" ${p} name)
                if(property STREQUAL "LABELS")
                    string(JSON label_count LENGTH "${properties}" ${p} value)
                    math(EXPR last_label "${label_count} - 1")
                    foreach(l RANGE ${last_label})
                        string(JSON label GET "${properties}" ${p} value ${l})
                        list(APPEND labels ${label})
                    endforeach()
                endif()
            endforeach()
        endif()
    endif()
    if(NOT labels)
        list(APPEND faults "${name}: no label")
    endif()
    foreach(label ${labels})
        if(NOT label IN_LIST scheme)
            list(APPEND faults "${name}: the label \"${label}\" is none of ${scheme_text}")
        endif()
    endforeach()
    if("unit" IN_LIST labels)
        string(JSON program GET "${json}" tests ${i} command 0)
        string(FIND "${program}" "${build_dir}/" in_build)
        if(in_build EQUAL 0 AND NOT program IN_LIST unit_programs)
            list(APPEND faults "${name}: labelled unit, but the target unit_tests does not build ${program}")
        endif()
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "test labels: every test labelled from the scheme; the unit tests' programs built by unit_tests")
