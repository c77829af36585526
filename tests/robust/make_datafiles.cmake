# Makes the robustness tests' own datafiles with the library's dat tool: 23 bitmaps at mixed
# depths, a nested datafile, a palette and a block of bytes, stored plain (-c0), packed object
# by object (-c1) and packed whole (-c2). Run with -DDAT_TOOL, -DMAKE_BITMAPS and -DOUT.
set(work ${OUT}/sources)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
                    OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}")
    endif()
endfunction()

run(${MAKE_BITMAPS} ${work})

# Depths by object number, so neighbours differ; the names sort in object order.
set(depths 16 8 15 24 32)
foreach(n RANGE 22)
    math(EXPR d "${n} % 5")
    list(GET depths ${d} depth)
    if(n LESS 10)
        set(n 0${n})
    endif()
    list(APPEND by_depth_${depth} b${n}.bmp)
endforeach()
foreach(depth ${depths})
    run(${DAT_TOOL} all.dat -c0 -s1 -n0 -bpp ${depth} -t BMP -a ${by_depth_${depth}})
endforeach()
# all.dat has been built depth by depth; -n1 puts the bitmaps back in object order.
run(${DAT_TOOL} all.dat -n1)
run(${DAT_TOOL} nest.dat -c0 -s1 -bpp 16 -t BMP -a n0.bmp n1.bmp)
run(${DAT_TOOL} all.dat -c0 -s1 -a nest.dat)
run(${DAT_TOOL} all.dat -c0 -s1 -t PAL -a pal.bmp)
run(${DAT_TOOL} all.dat -c0 -s1 -t DATA -a blob.bin)

foreach(mode 0 1 2)
    file(COPY_FILE ${work}/all.dat ${work}/c${mode}.dat)
    run(${DAT_TOOL} c${mode}.dat -c${mode} -s1)
    file(COPY_FILE ${work}/c${mode}.dat ${OUT}/robust_c${mode}.dat)
endforeach()
