# zib_dat: every datafile of the build is made by the library's dat tool through this function.
#
#   zib_dat(<datafile> [FROM <datafile>] STEP <dat arguments>... [STEP <dat arguments>...]
#           [DEPENDS <files or targets>...])
#
# Starts from a copy of FROM, or from nothing, and runs `dat <datafile> <arguments>` once for each
# STEP, in order. dat's listing of every object is kept back and shown only when a step fails.
# The file is made aside and moved in at the end, so a failed step never leaves a half-written
# datafile behind, and a rebuild never adds to a stale one.
function(zib_dat datafile)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FROM" "DEPENDS")
    get_filename_component(name ${datafile} NAME)
    set(part "${datafile}.part")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/dat_steps/${name}.cmake")
    set(text "file(REMOVE [==[${part}]==])\n")
    if(arg_FROM)
        string(APPEND text "configure_file([==[${arg_FROM}]==] [==[${part}]==] COPYONLY)\n")
    endif()
    string(APPEND text [=[
function(step)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
        list(JOIN ARGV " " command)
        message(FATAL_ERROR "${command}\n${said}")
    endif()
endfunction()
]=])
    set(step "")
    foreach(word IN LISTS arg_UNPARSED_ARGUMENTS ITEMS STEP)
        if(word STREQUAL "STEP")
            if(step)
                string(APPEND text "step([==[${DAT_TOOL}]==] [==[${part}]==]${step})\n")
            endif()
            set(step "")
        else()
            string(APPEND step " [==[${word}]==]")
        endif()
    endforeach()
    string(APPEND text "file(RENAME [==[${part}]==] [==[${datafile}]==])\n")
    file(GENERATE OUTPUT ${script} CONTENT "${text}")

    add_custom_command(OUTPUT ${datafile}
        COMMAND ${CMAKE_COMMAND} -P ${script}
        DEPENDS ${script} ${arg_FROM} ${arg_DEPENDS}
        COMMENT "Packing ${name}"
        VERBATIM)
endfunction()

# Sets <out_var> to the files <prefix>NN<suffix> for NN from first to last, numbered with at
# least two digits, as the datafiles' numbered pictures are named so that they sort in order.
function(zib_numbered_files out_var prefix first last suffix)
    set(files "")
    foreach(n RANGE ${first} ${last})
        if(n LESS 10)
            set(n 0${n})
        endif()
        list(APPEND files ${prefix}${n}${suffix})
    endforeach()
    set(${out_var} ${files} PARENT_SCOPE)
endfunction()
