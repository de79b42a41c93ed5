# Runs "hv-card validate" over every card file the editor ships: the cards under
# assets/json (except the component palette data.json and the template list
# masterplate.json) and the components under assets/json/child. A component is a node
# that the editor appends to a card's root column, so it is validated inside one. A card
# with sample data (NAME.data.json beside it) is checked filled with each of its data sets,
# strictly: a placeholder its data has no value for fails.
# cmake -DHV_CARD=... -DASSETS_DIR=... -DWORK_DIR=... -P validate_assets.cmake
file(GLOB cards "${ASSETS_DIR}/json/*.json")
list(FILTER cards EXCLUDE REGEX "/json/(data|masterplate)\\.json$")
list(FILTER cards EXCLUDE REGEX "\\.data\\.json$")
file(GLOB components "${ASSETS_DIR}/json/child/*.json")
list(SORT cards)
list(SORT components)

set(wrapped_dir "${WORK_DIR}/components")
file(REMOVE_RECURSE "${wrapped_dir}")
file(MAKE_DIRECTORY "${wrapped_dir}")
set(wrapped)
foreach(component ${components})
  get_filename_component(name "${component}" NAME)
  file(READ "${component}" text)
  file(WRITE "${wrapped_dir}/${name}" "{\"type\":\"column\",\"children\":[${text}]}")
  list(APPEND wrapped "${wrapped_dir}/${name}")
endforeach()

list(LENGTH cards card_count)
list(LENGTH components component_count)
if(card_count EQUAL 0 AND component_count EQUAL 0)
  message(STATUS "no card files under ${ASSETS_DIR}/json yet: nothing to validate")
  return()
endif()
execute_process(COMMAND "${HV_CARD}" validate --strict ${cards} ${wrapped} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "hv-card validate failed (exit ${result}) on the shipped cards; "
                      "components are checked as the only child of a column, in ${wrapped_dir}")
endif()
message(STATUS "${card_count} cards and ${component_count} components are valid")
