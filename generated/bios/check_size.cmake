# Fails unless IMAGE is exactly SIZE bytes.
file(SIZE "${IMAGE}" size)
if(NOT size EQUAL SIZE)
  file(REMOVE "${IMAGE}")
  message(FATAL_ERROR "${IMAGE}: ${size} bytes, expected ${SIZE}")
endif()
