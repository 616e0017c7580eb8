# Warnings for the project's own targets: all on, and errors.
function(flashwright_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations
    -Werror
    # g++ 12's optimizer reports these inside libstdc++'s own string and
    # allocator code (bogus at -O2 and above); they stay warnings there.
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict -Wno-error=maybe-uninitialized
                             -Wno-error=free-nonheap-object -Wno-error=stringop-overflow
                             -Wno-error=array-bounds>)
  # A shared library resolves everything it uses when it is linked.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
