# Shared build helpers.

# Adds every direct child folder of the current source folder that has a
# CMakeLists.txt, so that a new subsystem folder needs no edit elsewhere.
function(halvana_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# halvana_add_test(NAME [CORE|GUI|QML] [SANITIZE] SOURCES ... LIBRARIES ...
#                  [ENVIRONMENT ...] [LABELS ...] [TIMEOUT s])
#   plain: GoogleTest's own main, no Qt application.
#   GUI:   a QGuiApplication on the offscreen platform (fonts, images, timers).
#   CORE:  a QCoreApplication (event loop, queues, sockets).
#   QML:   a QGuiApplication with one shared QQmlEngine, rendering with OpenGL
#          under the Xvfb display that scripts/test provides.
function(halvana_add_test name)
  cmake_parse_arguments(T "GUI;QML;CORE;SANITIZE" "TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock HalvanaTestSupportHeaders)
  set(env "HALVANA_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "QT_LOGGING_RULES=qt.qpa.*=false")
  if(T_QML)
    target_link_libraries(${name} PRIVATE HalvanaTestSupportQml)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=rhi" "QSG_RHI_BACKEND=opengl"
                    "QML_IMPORT_PATH=${HALVANA_QML_IMPORT_DIR}")
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE HalvanaTestSupportGui)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  elseif(T_CORE)
    target_link_libraries(${name} PRIVATE HalvanaTestSupportCore)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  list(APPEND env ${T_ENVIRONMENT})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    # Also run in the AddressSanitizer build that scripts/test makes.
    list(APPEND labels sanitize)
    add_dependencies(halvana-sanitize-tests ${name})
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# Builds what the sanitizer run of scripts/test executes (tests marked SANITIZE
# and the fuzz targets).
if(NOT TARGET halvana-sanitize-tests)
  add_custom_target(halvana-sanitize-tests)
endif()

# Debian's Qt 6.4 ships Qt5Compat.GraphicalEffects.private without the
# plugins.qmltypes its qmldir names, and qmllint warns in every module that
# imports the effects. Sets `out_var` to an import folder for the QML tools
# only (qt_add_qml_module IMPORT_PATH) holding a copy of that module with an
# empty type description, which is what the tools assume when the file is
# missing; the application and the tests still load the installed module.
# Empty where the installed module is complete.
function(halvana_qml_tooling_import_path out_var)
  set(${out_var} "" PARENT_SCOPE)
  set(installed "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}/Qt5Compat/GraphicalEffects/private")
  if(NOT EXISTS "${installed}/qmldir" OR EXISTS "${installed}/plugins.qmltypes")
    return()
  endif()
  set(base "${CMAKE_BINARY_DIR}/qml-tooling")
  set(copy "${base}/Qt5Compat/GraphicalEffects/private")
  file(GLOB files "${installed}/qmldir" "${installed}/*.qml")
  file(COPY ${files} DESTINATION "${copy}")
  file(CONFIGURE OUTPUT "${copy}/plugins.qmltypes" CONTENT "import QtQuick.tooling 1.2\nModule {}\n")
  set(${out_var} "${base}" PARENT_SCOPE)
endfunction()
