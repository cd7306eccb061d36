# Installs the Python package sondrel3d (run by `cmake --install` and CPack, where the prefix is
# known). Set before: SONDREL_PYTHON_INSTALL_DIR (may be empty), SONDREL_PYTHON, SONDREL_PYTHON_SITE_SCRIPT,
# SONDREL_PYTHON_SOURCE.
if(NOT SONDREL_PYTHON_INSTALL_DIR)
  # -I: neither PYTHONPATH nor the user's site folder change the answer.
  execute_process(COMMAND "${SONDREL_PYTHON}" -I "${SONDREL_PYTHON_SITE_SCRIPT}" "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE SONDREL_PYTHON_INSTALL_DIR OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT SONDREL_PYTHON_INSTALL_DIR)
    message(FATAL_ERROR "${SONDREL_PYTHON} did not say where Python packages go below ${CMAKE_INSTALL_PREFIX}: "
      "set SONDREL_PYTHON_INSTALL_DIR")
  endif()
endif()
file(INSTALL "${SONDREL_PYTHON_SOURCE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${SONDREL_PYTHON_INSTALL_DIR}"
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
