# Reads the scene's object list from the names of the picture sources and writes the header of
# object numbers that the scene and its tests address the datafile by.
#
# A source is named NN_kind_name.txt: NN is its object number, counted from 00 without gaps;
# kind is what it shows (tile, head, body, ...), and the objects of one kind follow each other.

# Sets <out_var> to the sources in `dir`, in object order, after checking their names.
function(zib_scene_picture_sources out_var dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/[0-9][0-9]_*.txt)
    list(SORT sources)
    set(number 0)
    foreach(source ${sources})
        get_filename_component(name ${source} NAME)
        if(NOT name MATCHES "^([0-9][0-9])_([a-z]+)_([a-z0-9_]+)\\.txt$")
            message(FATAL_ERROR "${name}: not named NN_kind_name.txt")
        endif()
        if(NOT CMAKE_MATCH_1 EQUAL number)
            message(FATAL_ERROR "${name}: object ${number} was expected next")
        endif()
        math(EXPR number "${number} + 1")
    endforeach()
    if(number EQUAL 0)
        message(FATAL_ERROR "${dir}: no picture sources")
    endif()
    set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# Writes `header` for the sources given in object order; the file is rewritten only when its
# text changes, so an edited picture does not rebuild the program.
function(zib_write_scene_objects header)
    set(objects "")
    set(runs "")
    set(kinds "")
    set(kind "")
    set(number 0)
    foreach(source ${ARGN})
        get_filename_component(name ${source} NAME)
        string(REGEX MATCH "^[0-9][0-9]_([a-z]+)_([a-z0-9_]+)\\.txt$" ignored ${name})
        string(TOUPPER ${CMAKE_MATCH_1} this_kind)
        string(TOUPPER ${CMAKE_MATCH_2} this_name)
        if(NOT this_kind STREQUAL kind)
            if(this_kind IN_LIST kinds)
                message(FATAL_ERROR "${name}: the ${CMAKE_MATCH_1} pictures must follow each other")
            endif()
            if(kind)
                math(EXPR count "${number} - ${first}")
                string(APPEND runs "    ${kind}_OBJECTS = ${count},\n")
            endif()
            list(APPEND kinds ${this_kind})
            set(kind ${this_kind})
            set(first ${number})
            string(APPEND runs "    FIRST_${kind}_OBJECT = ${number},\n")
        endif()
        string(APPEND objects "    OBJECT_${this_kind}_${this_name} = ${number},\n")
        math(EXPR number "${number} + 1")
    endforeach()
    math(EXPR count "${number} - ${first}")
    string(APPEND runs "    ${kind}_OBJECTS = ${count},\n")
    file(CONFIGURE OUTPUT ${header} CONTENT
"// The objects of zibdata.dat by number, in file order. Written by the build from the names of
// the picture sources in content/pictures; rename those to change it.
#pragma once

enum {
${objects}};

// The pictures of each kind are a run of objects: the first of them, and how many there are.
enum {
${runs}    SCENE_OBJECTS = ${number},
};
" @ONLY)
endfunction()
