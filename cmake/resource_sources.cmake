# Reads the one source of the texts and menu bars, for the generators of both ports.

# Calls callback(id english chinese) for every text of texts.tsv, in file order.
macro(for_each_text source_dir callback)
    file(STRINGS "${source_dir}/texts.tsv" _text_lines ENCODING UTF-8)
    foreach(_line IN LISTS _text_lines)
        if(_line MATCHES "^#" OR _line STREQUAL "")
            continue()
        endif()
        string(REGEX MATCH "^([0-9]+)\t([^\t]*)\t([^\t]*)$" _matched "${_line}")
        if(NOT _matched)
            message(FATAL_ERROR "texts.tsv: bad line: ${_line}")
        endif()
        cmake_language(CALL ${callback} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
    endforeach()
endmacro()

# Calls callback(bar slot command label) for every soft-key entry of menubars.tsv, in file order; slot is
# left, right or item.
macro(for_each_menu_entry source_dir callback)
    file(STRINGS "${source_dir}/menubars.tsv" _bar_lines)
    foreach(_line IN LISTS _bar_lines)
        if(_line MATCHES "^#" OR _line STREQUAL "")
            continue()
        endif()
        string(REGEX MATCH "^([0-9]+)\t(left|right|item)\t([0-9]+)\t([0-9]+)$" _matched "${_line}")
        if(NOT _matched)
            message(FATAL_ERROR "menubars.tsv: bad line: ${_line}")
        endif()
        cmake_language(CALL ${callback} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}"
                       "${CMAKE_MATCH_4}")
    endforeach()
endmacro()
