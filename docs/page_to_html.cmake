# Renders the manual page as one self-contained HTML file:
# cmake -D MANDOC=mandoc -D PAGE=folder2pop.1 -D HTML=folder2pop.1.html -P page_to_html.cmake
execute_process(COMMAND ${MANDOC} -T html ${PAGE}
    OUTPUT_FILE ${HTML}.new RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    file(REMOVE ${HTML}.new)
    message(FATAL_ERROR "mandoc failed on ${PAGE}: ${errors}")
endif()
file(RENAME ${HTML}.new ${HTML})
