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

include(${CMAKE_CURRENT_LIST_DIR}/resource_sources.cmake)

set(strings "")
function(add_text id english chinese)
    if(text_group EQUAL 2)
        escape_rc("${english}" text)
    else()
        escape_rc("${chinese}" text)
    endif()
    set(strings "${strings}    ${id}, \"${text}\"\n" PARENT_SCOPE)
endfunction()
for_each_text("${SOURCE_DIR}" add_text)

set(bar_ids "")
function(add_menu_entry bar slot command label)
    if(slot STREQUAL "left")
        set(slot 0)
    elseif(slot STREQUAL "right")
        set(slot 1)
    else()
        set(slot 2)
    endif()
    if(NOT bar IN_LIST bar_ids)
        set(bar_ids ${bar_ids} ${bar} PARENT_SCOPE)
    endif()
    set(bar_${bar} ${bar_${bar}} "${slot}, ${command}, ${label}" PARENT_SCOPE)
endfunction()
for_each_menu_entry("${SOURCE_DIR}" add_menu_entry)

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
