# Generates the resource script of one language module (its string table and its soft-key menu bars) from
# resources/texts.tsv and resources/menubars.tsv. Called as:
#   cmake -DSOURCE_DIR=... -DCOLUMN=english|chinese -DOUTPUT=... -P generate_rc.cmake
# A menu bar is a resource of type RCDATA with the bar's id: 16-bit triples of slot (0 left soft key,
# 1 right soft key, 2 popup item), command and label text id.
cmake_policy(VERSION 3.25)
if(COLUMN STREQUAL "english")
    set(language_line "LANGUAGE 0x09, 0x01")
    set(text_group 2)
elseif(COLUMN STREQUAL "chinese")
    set(language_line "LANGUAGE 0x04, 0x02")
    set(text_group 3)
else()
    message(FATAL_ERROR "generate_rc.cmake: COLUMN must be english or chinese")
endif()

# The resource compiler reads backslash escapes and doubles a quote.
function(escape_rc input output)
    string(REPLACE "\\" "\\\\" value "${input}")
    string(REPLACE "\"" "\"\"" value "${value}")
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

file(STRINGS "${SOURCE_DIR}/texts.tsv" text_lines ENCODING UTF-8)
set(strings "")
foreach(line IN LISTS text_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    string(REGEX MATCH "^([0-9]+)\t([^\t]*)\t([^\t]*)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "texts.tsv: bad line: ${line}")
    endif()
    set(id "${CMAKE_MATCH_1}")
    escape_rc("${CMAKE_MATCH_${text_group}}" text)
    string(APPEND strings "    ${id}, \"${text}\"\n")
endforeach()

file(STRINGS "${SOURCE_DIR}/menubars.tsv" bar_lines)
set(bar_ids "")
foreach(line IN LISTS bar_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    string(REGEX MATCH "^([0-9]+)\t(left|right|item)\t([0-9]+)\t([0-9]+)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "menubars.tsv: bad line: ${line}")
    endif()
    set(bar "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_2 STREQUAL "left")
        set(slot 0)
    elseif(CMAKE_MATCH_2 STREQUAL "right")
        set(slot 1)
    else()
        set(slot 2)
    endif()
    if(NOT bar IN_LIST bar_ids)
        list(APPEND bar_ids ${bar})
        set(bar_${bar} "")
    endif()
    list(APPEND bar_${bar} "${slot}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}")
endforeach()

set(bars "")
foreach(bar IN LISTS bar_ids)
    list(JOIN bar_${bar} ",\n    " entries)
    string(APPEND bars "${bar} RCDATA\nBEGIN\n    ${entries}\nEND\n\n")
endforeach()

set(content "// Generated from resources/texts.tsv and resources/menubars.tsv; do not edit.
#pragma code_page(65001)
${language_line}

STRINGTABLE
BEGIN
${strings}END

${bars}")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
