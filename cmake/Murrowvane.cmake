# Build helpers shared by every folder. Each subsystem folder is one static
# library named mv_<folder>; folders with views also form the QML module
# Murrowvane.<Module> (resources at qrc:/Murrowvane/<Module>/).

# Headers nearly every file includes, compiled once for all libraries and
# once for all tests (each precompiled header is about 150 MB, so one per
# target filled the disk and doubled the build).
set(MV_PRECOMPILED_HEADERS <QObject> <QString> <QList> <QVariant> <QJsonObject> <QJsonArray> <QJsonDocument> <QUrl>
    <QCoro/QCoroTask> <memory> <optional> <functional>)

function(mv_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(MURROWVANE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Names the folder whose log the target's code writes to with `Log`: the Qt
# logging category "app.murrowvane.Murrowvane.<Folder>", the folder's name in
# CamelCase (node_runtime -> NodeRuntime). See platform/Log.h.
function(mv_set_log_folder target folder)
    string(REPLACE "_" ";" parts "${folder}")
    set(camel "")
    foreach(part IN LISTS parts)
        string(SUBSTRING "${part}" 0 1 first)
        string(SUBSTRING "${part}" 1 -1 rest)
        string(TOUPPER "${first}" first)
        string(APPEND camel "${first}${rest}")
    endforeach()
    target_compile_definitions(${target} PRIVATE MURROWVANE_LOG_FOLDER="${camel}")
endfunction()

# The targets that own the shared precompiled headers: built with the flags
# every library and test uses (warnings, position-independent code), so the
# compiler accepts their headers everywhere.
function(mv_add_precompiled_headers name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/${name}.cpp" CONTENT "// Owns the shared precompiled headers.\n")
    add_library(${name} OBJECT "${CMAKE_BINARY_DIR}/${name}.cpp")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name} PRIVATE Qt6::Core QCoro6::Core ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    mv_set_warnings(${name})
endfunction()
mv_add_precompiled_headers(mv_pch_library HEADERS ${MV_PRECOMPILED_HEADERS})
if(MURROWVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
    mv_add_precompiled_headers(mv_pch_test HEADERS ${MV_PRECOMPILED_HEADERS} <gtest/gtest.h> LIBS GTest::gtest)
endif()

function(mv_reuse_precompiled_headers target owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# mv_add_library(<name>
#     SOURCES ...                  C++ sources and headers
#     [QML_MODULE <Module>]        e.g. Ui -> import Murrowvane.Ui
#     [QML_FILES ...] [RESOURCES ...]
#     [SUBFOLDERS ...]             folders below this one that hold sources and views
#     [LIBS ...])                  public link dependencies
function(mv_add_library name)
    cmake_parse_arguments(ARG "" "QML_MODULE" "SOURCES;QML_FILES;RESOURCES;LIBS;SUBFOLDERS" ${ARGN})
    qt_add_library(${name} STATIC ${ARG_SOURCES})
    # Code includes headers by their path from the project root: "platform/Log.h".
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    # The generated QML type registration includes headers by file name, and
    # views in subfolders are found at the module's root like the others.
    foreach(folder IN LISTS ARG_SUBFOLDERS)
        target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
    endforeach()
    foreach(view IN LISTS ARG_QML_FILES)
        get_filename_component(folder "${view}" DIRECTORY)
        if(folder IN_LIST ARG_SUBFOLDERS)
            get_filename_component(file "${view}" NAME)
            set_source_files_properties(${view} PROPERTIES QT_RESOURCE_ALIAS ${file})
        endif()
    endforeach()
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    mv_reuse_precompiled_headers(${name} mv_pch_library)
    mv_set_warnings(${name})
    string(REGEX REPLACE "^mv_" "" folder "${name}")
    mv_set_log_folder(${name} ${folder})
    if(ARG_QML_MODULE)
        qt_add_qml_module(${name}
            URI Murrowvane.${ARG_QML_MODULE}
            VERSION 1.0
            OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/Murrowvane/${ARG_QML_MODULE}"
            QML_FILES ${ARG_QML_FILES}
            RESOURCES ${ARG_RESOURCES})
        set_target_properties(${name} PROPERTIES MV_QML_MODULE ${ARG_QML_MODULE})
    endif()
endfunction()

# Links QML module libraries into an executable and imports their static
# plugins, so that `import Murrowvane.<Module>` works in it.
function(mv_link_qml_modules target)
    set(imports "#include <QtQml/qqmlextensionplugin.h>\n")
    foreach(lib IN LISTS ARGN)
        get_target_property(module ${lib} MV_QML_MODULE)
        target_link_libraries(${target} PRIVATE ${lib} ${lib}plugin)
        string(APPEND imports "Q_IMPORT_QML_PLUGIN(Murrowvane_${module}Plugin)\n")
    endforeach()
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_qml_imports.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${imports}")
    target_sources(${target} PRIVATE "${file}")
endfunction()

# mv_add_test(<name> SOURCES ... [LIBS ...] [QML_MODULES ...] [DISPLAY] [RENDERS]
#             [PROCESS_PER_TEST])
# One CTest test per executable, or with PROCESS_PER_TEST one per test of the
# executable, "<name>.<Suite.Test>", each in a process of its own: the build
# lists the tests the executable holds, so a new one runs without being
# named anywhere. Tests run offscreen unless DISPLAY is given:
# those need OpenGL or a window system and each gets a virtual X display of
# its own (scripts/with-display), so that tests run in parallel never take
# each other's keyboard focus. RENDERS: the test keeps pictures for people to
# look at in the folder MURROWVANE_RENDER_DIR (renders/ in the build folder).
function(mv_add_test name)
    cmake_parse_arguments(ARG "DISPLAY;RENDERS;PROCESS_PER_TEST" "TIMEOUT" "SOURCES;LIBS;QML_MODULES" ${ARGN})
    if(ARG_PROCESS_PER_TEST AND ARG_DISPLAY)
        message(FATAL_ERROR "mv_add_test(${name}): PROCESS_PER_TEST runs without a display of its own")
    endif()
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE mv_test_support ${ARG_LIBS})
    mv_reuse_precompiled_headers(${name} mv_pch_test)
    if(ARG_QML_MODULES)
        mv_link_qml_modules(${name} ${ARG_QML_MODULES})
    endif()
    mv_set_warnings(${name})
    # A step that answers whether it came through and goes unchecked would
    # let a test go on after its first failure.
    target_compile_options(${name} PRIVATE -Werror=unused-result)
    if(ARG_RENDERS)
        set(renders "${CMAKE_CURRENT_BINARY_DIR}/renders")
        file(MAKE_DIRECTORY "${renders}")
        target_compile_definitions(${name} PRIVATE MURROWVANE_RENDER_DIR="${renders}")
    endif()
    # Only a guard against a hang: suites run side by side on a busy machine
    # take several times as long as one alone.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(env "MURROWVANE_TEST=1")
    if(NOT ARG_DISPLAY)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set(command $<TARGET_FILE:${name}>)
    if(ARG_DISPLAY)
        set(command "${PROJECT_SOURCE_DIR}/scripts/with-display" ${command})
    endif()
    # Tests that each change what lasts as long as the process run in a
    # process of their own. The executable lists them once it is built; CTest
    # reads that list with the file below, which then gives them what every
    # test gets (the module's own properties take no list values).
    if(ARG_PROCESS_PER_TEST)
        include(GoogleTest)
        # Value-parameterized tests are named by their own name generators.
        gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
        set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
        file(WRITE "${properties}"
            "if(${name}_TESTS)\n"
            "    set_tests_properties(\${${name}_TESTS} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT \"${env}\"\n"
            "        SKIP_REGULAR_EXPRESSION \"\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
        return()
    endif()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    if(ARG_DISPLAY)
        set_tests_properties(${name} PROPERTIES LABELS display)
    endif()
endfunction()

# mv_add_test_fixtures(<name> SOURCES ... [LIBS ...])
# Fixtures that tests of several folders share, compiled once. Only for code
# without static registrations: the linker keeps only what a test calls.
function(mv_add_test_fixtures name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC mv_test_support ${ARG_LIBS})
    mv_reuse_precompiled_headers(${name} mv_pch_test)
    mv_set_warnings(${name})
endfunction()

# mv_add_benchmark(<name> SOURCES ... [LIBS ...])
function(mv_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;QML_MODULES" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    if(ARG_QML_MODULES)
        mv_link_qml_modules(${name} ${ARG_QML_MODULES})
    endif()
    mv_set_warnings(${name})
endfunction()
