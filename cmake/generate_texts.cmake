# Generates the text and menu-bar tables of both language modules from resources/texts.tsv and
# resources/menubars.tsv. Called as: cmake -DSOURCE_DIR=... -DOUTPUT=... -P generate_texts.cmake
function(escape_text input output)
    string(REPLACE "\\" "\\\\" value "${input}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

file(STRINGS "${SOURCE_DIR}/texts.tsv" text_lines ENCODING UTF-8)
set(texts "")
foreach(line IN LISTS text_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    string(REGEX MATCH "^([0-9]+)\t([^\t]*)\t([^\t]*)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "texts.tsv: bad line: ${line}")
    endif()
    set(id "${CMAKE_MATCH_1}")
    escape_text("${CMAKE_MATCH_2}" english)
    escape_text("${CMAKE_MATCH_3}" chinese)
    string(APPEND texts "    {${id}, L\"${english}\", L\"${chinese}\"},\n")
endforeach()

file(STRINGS "${SOURCE_DIR}/menubars.tsv" bar_lines)
set(bars "")
foreach(line IN LISTS bar_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    string(REGEX MATCH "^([0-9]+)\t(left|right|item)\t([0-9]+)\t([0-9]+)$" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "menubars.tsv: bad line: ${line}")
    endif()
    if(CMAKE_MATCH_2 STREQUAL "left")
        set(slot "MenuSlot::Left")
    elseif(CMAKE_MATCH_2 STREQUAL "right")
        set(slot "MenuSlot::Right")
    else()
        set(slot "MenuSlot::Item")
    endif()
    string(APPEND bars "    {${CMAKE_MATCH_1}, ${slot}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}},\n")
endforeach()

set(content "// Generated from resources/texts.tsv and resources/menubars.tsv; do not edit.
#include \"resources/text_table.h\"

namespace resources {

const TextEntry textTable[] = {
${texts}};
const std::size_t textTableSize = sizeof(textTable) / sizeof(textTable[0]);

const MenuBarEntry menuBarTable[] = {
${bars}};
const std::size_t menuBarTableSize = sizeof(menuBarTable) / sizeof(menuBarTable[0]);

} // namespace resources
")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
