# ondrel_add_module(<target> URI <uri> [SOURCES ...] [QML_FILES ...]
#                   [SINGLETONS ...] [RESOURCES ...] [LINK ...])
#
# One part of the client: a static library with its own QML module
# (resources under qrc:/qt/qml/<uri as a path>/), built position-independent.
# Only the shared application library links these libraries, each in whole
# (so every type registers itself when the library loads); a part builds
# against the usage requirements of the parts it names in LINK
# (ondrel_core -> ondrel_core_usage), never against their objects, so that
# no part is linked twice.
function(ondrel_add_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "SOURCES;QML_FILES;SINGLETONS;RESOURCES;LINK")
  qt_add_library(${target} STATIC ${arg_SOURCES})
  foreach(file IN LISTS arg_SINGLETONS)
    set_source_files_properties(${file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  string(REPLACE "." "/" uri_path "${arg_URI}")
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    NO_PLUGIN
    QML_FILES ${arg_QML_FILES} ${arg_SINGLETONS}
    RESOURCES ${arg_RESOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(${target}_usage INTERFACE)
  target_include_directories(${target}_usage INTERFACE ${ONDREL_APP_DIR} ${PROJECT_SOURCE_DIR})
  foreach(part IN LISTS arg_LINK)
    if(TARGET ${part}_usage)
      target_link_libraries(${target}_usage INTERFACE ${part}_usage)
    else()
      target_link_libraries(${target}_usage INTERFACE ${part})
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC ${target}_usage)
  if(MSVC)
    target_compile_options(${target} PRIVATE /utf-8)
  endif()

  # The generated type registration includes each type's header by file
  # name; only that file gets the headers' folders on its include path.
  set(header_dirs)
  foreach(file IN LISTS arg_SOURCES)
    if(file MATCHES "\\.h$")
      get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${file} DIRECTORY)
      list(APPEND header_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  if(header_dirs)
    string(TOLOWER "${target}" lower)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${lower}_qmltyperegistrations.cpp
      TARGET_DIRECTORY ${target}
      PROPERTIES INCLUDE_DIRECTORIES "${header_dirs}")
  endif()
endfunction()
