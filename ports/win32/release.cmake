# Makes the release folder OUTPUT: keystrand-setup-<VERSION>.exe, the portable keystrand-<VERSION>-win64.zip
# and SHA256SUMS. The zip holds its files in one sorted order, with the time SOURCE_DATE_EPOCH (or the
# start of 2026) and fixed permissions, and no extra fields, so that one commit always gives the same bytes.
#   cmake -DVERSION=... -DPROGRAM_DIR=... -DSETUP=... -DSOURCE_DIR=... -DOUTPUT=... -P release.cmake
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
set(epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT epoch)
    set(epoch 1767225600)
endif()

file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(setup keystrand-setup-${VERSION}.exe)
set(zip keystrand-${VERSION}-win64.zip)
file(COPY_FILE ${SETUP} ${OUTPUT}/${setup})

# The portable folder: the program, its language modules, the README for the PC and the licence, the texts
# with the PC's line ends.
set(stage ${OUTPUT}.stage)
set(folder Keystrand)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${folder})
foreach(name keystrand.exe keystrand.0409.dll keystrand.0804.dll)
    file(COPY_FILE ${PROGRAM_DIR}/${name} ${stage}/${folder}/${name})
endforeach()
configure_file(${SOURCE_DIR}/ports/win32/README.txt ${stage}/${folder}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${SOURCE_DIR}/LICENSE ${stage}/${folder}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

set(entries ${folder}/LICENSE.txt ${folder}/README.txt ${folder}/keystrand.0409.dll ${folder}/keystrand.0804.dll
    ${folder}/keystrand.exe)
list(SORT entries)
foreach(entry ${entries})
    file(CHMOD ${stage}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND ${TOUCH} -d @${epoch} ${stage}/${entry} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# zip stores local times: UTC makes them the same everywhere. -X leaves out the owner and the extra time
# fields, -D the folder entries.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D -9 ${OUTPUT}/${zip} ${entries}
    WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})

set(sums "")
set(names ${setup} ${zip})
list(SORT names)
foreach(name ${names})
    file(SHA256 ${OUTPUT}/${name} hash)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT}/SHA256SUMS "${sums}")
message(STATUS "release in ${OUTPUT}: ${setup} ${zip} SHA256SUMS")
