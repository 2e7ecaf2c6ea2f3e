# Fails when a folder of the system's code includes a folder above it, or a sibling, or anything outside
# the system's folders. Run: cmake -DSOURCE_DIR=<the repository> -P include_order.cmake
#
# From the top down: app/ -> playback/, recording/, about/ -> keyboard/ -> library/ -> shell/ -> platform/.
# A folder may include itself and any folder of a lower rank; playback/, recording/ and about/ do not include
# each other.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(rank_app 5)
set(rank_playback 4)
set(rank_recording 4)
set(rank_about 4)
set(rank_keyboard 3)
set(rank_library 2)
set(rank_shell 1)
set(rank_platform 0)
set(folders app playback recording about keyboard library shell platform)

set(faults "")
set(checked 0)
foreach(folder IN LISTS folders)
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
    if(NOT sources)
        string(APPEND faults "  ${folder}/ holds no source: the order above no longer names the folders\n")
    endif()
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        foreach(line IN LISTS includes)
            math(EXPR checked "${checked} + 1")
            string(REGEX MATCH "\"([^\"]*)\"" _ "${line}")
            set(included "${CMAKE_MATCH_1}")
            string(REGEX MATCH "^([^/]+)/" _ "${included}")
            set(target "${CMAKE_MATCH_1}")
            if(target STREQUAL "" OR NOT DEFINED rank_${target})
                string(APPEND faults "  ${shown}: \"${included}\" is outside the system's folders\n")
            elseif(NOT target STREQUAL folder AND NOT rank_${target} LESS rank_${folder})
                string(APPEND faults "  ${shown}: ${folder}/ includes \"${included}\" from ${target}/, which is not below it\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked EQUAL 0)
    string(APPEND faults "  no #include \"...\" line found at all\n")
endif()
if(faults)
    message(FATAL_ERROR "The system's folders must include only folders below them:\n${faults}")
endif()
message(STATUS "${checked} includes checked: each folder includes only folders below it")
