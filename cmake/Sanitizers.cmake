# FLASHWRIGHT_SANITIZE: ON (or "address") for AddressSanitizer with
# UndefinedBehaviorSanitizer, "thread" for ThreadSanitizer, OFF for none.
set(FLASHWRIGHT_SANITIZE OFF CACHE STRING "Sanitizers: OFF, ON/address, thread")
if(FLASHWRIGHT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(FLASHWRIGHT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
