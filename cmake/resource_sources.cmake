# Reads the one source of the texts and menu bars, for the generators of both ports.

# Calls callback with the fields that the pattern's groups take from every line of a tab-separated file
# (comments and blank lines skipped), in file order; a line that does not match stops the build.
macro(_for_each_tsv_line path pattern callback)
    get_filename_component(_tsv_name "${path}" NAME)
    file(STRINGS "${path}" _tsv_lines ENCODING UTF-8)
    foreach(_line IN LISTS _tsv_lines)
        if(_line MATCHES "^#" OR _line STREQUAL "")
            continue()
        endif()
        string(REGEX MATCH "${pattern}" _matched "${_line}")
        if(NOT _matched)
            message(FATAL_ERROR "${_tsv_name}: bad line: ${_line}")
        endif()
        cmake_language(CALL ${callback} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}"
                       "${CMAKE_MATCH_4}")
    endforeach()
endmacro()

# Calls callback(id english chinese) for every text of texts.tsv, in file order.
macro(for_each_text source_dir callback)
    _for_each_tsv_line("${source_dir}/texts.tsv" "^([0-9]+)\t([^\t]*)\t([^\t]*)$" ${callback})
endmacro()

# Calls callback(bar slot command label) for every soft-key entry of menubars.tsv, in file order; slot is
# left, right or item.
macro(for_each_menu_entry source_dir callback)
    _for_each_tsv_line("${source_dir}/menubars.tsv" "^([0-9]+)\t(left|right|item)\t([0-9]+)\t([0-9]+)$"
                       ${callback})
endmacro()
