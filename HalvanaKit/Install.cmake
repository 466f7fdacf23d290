# `cmake --install` puts the kit where authors build against it outside this
# tree: the libraries, their headers (laid out as they are included here,
# "HalvanaKit/..."), the QML modules under lib/qml, a CMake package
# (find_package(HalvanaKit): HalvanaKit::HalvanaKit, HalvanaKit::ExtensionKit,
# HalvanaKit::ExtensionKitScenes) and pkg-config files.
include(CMakePackageConfigHelpers)

set(HALVANA_INSTALL_QMLDIR ${CMAKE_INSTALL_LIBDIR}/qml)
set(HALVANA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/HalvanaKit)

set_target_properties(HalvanaExtensionKit PROPERTIES EXPORT_NAME ExtensionKit)
set_target_properties(HalvanaExtensionKitScenes PROPERTIES EXPORT_NAME ExtensionKitScenes)
set(libraries HalvanaKit HalvanaExtensionKit HalvanaExtensionKitScenes HalvanaKitSlotViews HalvanaKitSimulators HalvanaKitViews)
# Installed libraries find each other beside themselves.
set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS HalvanaKit HalvanaExtensionKit HalvanaExtensionKitScenes EXPORT HalvanaKitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The QML modules' backing libraries, loaded through their plug-ins.
install(TARGETS HalvanaKitSlotViews HalvanaKitSimulators HalvanaKitViews LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers, with the platform headers the kit's headers include.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/HalvanaKit/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/HalvanaKit
  FILES_MATCHING PATTERN "*.h" PATTERN "Samples" EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/include/HalvanaKit/HalvanaKitExport.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/HalvanaKit)
install(FILES ${PROJECT_SOURCE_DIR}/Platform/Interfaces/ScreenInfo.h ${PROJECT_SOURCE_DIR}/Platform/Interfaces/TextMeasurer.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Platform/Interfaces)
install(FILES ${PROJECT_SOURCE_DIR}/Platform/Result/Result.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Platform/Result)

# QML modules: each folder's qmldir, type description and plug-in (the QML
# files themselves are compiled into the backing library).
foreach(module IN ITEMS "HalvanaKit|HalvanaKitViews|.." "HalvanaKit/SlotViews|HalvanaKitSlotViews|../.."
                        "HalvanaKit/Simulators|HalvanaKitSimulators|../.." "HalvanaKit/Extensions|HalvanaExtensionKitScenes|../..")
  string(REPLACE "|" ";" parts "${module}")
  list(GET parts 0 folder)
  list(GET parts 1 target)
  list(GET parts 2 up)
  set_target_properties(${target}plugin PROPERTIES INSTALL_RPATH "$ORIGIN/${up}/..")
  install(TARGETS ${target}plugin LIBRARY DESTINATION ${HALVANA_INSTALL_QMLDIR}/${folder})
  install(FILES ${HALVANA_QML_IMPORT_DIR}/${folder}/qmldir ${HALVANA_QML_IMPORT_DIR}/${folder}/${target}.qmltypes
    DESTINATION ${HALVANA_INSTALL_QMLDIR}/${folder})
endforeach()

install(EXPORT HalvanaKitTargets NAMESPACE HalvanaKit:: DESTINATION ${HALVANA_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/HalvanaKitConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/HalvanaKitConfig.cmake INSTALL_DESTINATION ${HALVANA_INSTALL_CMAKEDIR}
  PATH_VARS HALVANA_INSTALL_QMLDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/HalvanaKitConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/HalvanaKitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/HalvanaKitConfigVersion.cmake
  DESTINATION ${HALVANA_INSTALL_CMAKEDIR})

# The pkg-config files find the prefix from where they lie.
file(RELATIVE_PATH HALVANA_PC_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" HALVANA_PC_PREFIX "${HALVANA_PC_PREFIX}")
foreach(pc IN ITEMS halvanakit halvanakit-extensions)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
