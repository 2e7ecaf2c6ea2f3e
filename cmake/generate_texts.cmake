# Generates the text and menu-bar tables of both language modules from resources/texts.tsv and
# resources/menubars.tsv. Called as: cmake -DSOURCE_DIR=... -DOUTPUT=... -P generate_texts.cmake
function(escape_text input output)
    string(REPLACE "\\" "\\\\" value "${input}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/resource_sources.cmake)

set(texts "")
function(add_text id english chinese)
    escape_text("${english}" english)
    escape_text("${chinese}" chinese)
    set(texts "${texts}    {${id}, L\"${english}\", L\"${chinese}\"},\n" PARENT_SCOPE)
endfunction()
for_each_text("${SOURCE_DIR}" add_text)

set(bars "")
function(add_menu_entry bar slot command label)
    if(slot STREQUAL "left")
        set(slot "MenuSlot::Left")
    elseif(slot STREQUAL "right")
        set(slot "MenuSlot::Right")
    else()
        set(slot "MenuSlot::Item")
    endif()
    set(bars "${bars}    {${bar}, ${slot}, ${command}, ${label}},\n" PARENT_SCOPE)
endfunction()
for_each_menu_entry("${SOURCE_DIR}" add_menu_entry)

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
