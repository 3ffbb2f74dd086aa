# Shared helpers for the project's CMake files.

# Every library and test shares one precompiled header built once from a small
# object library, so a clean build compiles the Qt headers only a few times.
set(VELKO_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QVariant> <QtCore/QVariantMap>
    <QtCore/QJsonValue> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QDateTime>
    <QtCore/QPointer> <QtCore/QUrl> <functional> <memory>)

# velko_library(name DIR dir LIBS ...): a static library of every source below dir.
function(velko_library name)
    cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS
        ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
    if(NOT _src)
        return()
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${VELKO_PCH_HEADERS})
endfunction()
