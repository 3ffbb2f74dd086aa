# Shared helpers for the project's CMake files.

# Every library and test shares one precompiled header built once from a small
# object library, so a clean build compiles the Qt headers only a few times.
set(VELKO_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QVariant> <QtCore/QVariantMap>
    <QtCore/QJsonValue> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QDateTime>
    <QtCore/QPointer> <QtCore/QUrl> <functional> <memory>)

# velko_library(name DIR dir [RECURSE] LIBS ...): a static library of every source in
# dir (and below it with RECURSE). Without RECURSE a subfolder is a library of its own.
function(velko_library name)
    cmake_parse_arguments(ARG "RECURSE" "DIR" "LIBS" ${ARGN})
    if(ARG_RECURSE)
        set(_glob GLOB_RECURSE)
    else()
        set(_glob GLOB)
    endif()
    file(${_glob} _src CONFIGURE_DEPENDS
        ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
    if(NOT _src)
        return()
    endif()
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${VELKO_PCH_HEADERS})
endfunction()

# velko_resource_qrc(var PREFIX prefix DIR dir OUT file): a Qt resource file listing
# every file of dir under prefix by its bare name, regenerated when files come or go,
# so adding an image needs no edit of a hand-kept list.
function(velko_resource_qrc var)
    cmake_parse_arguments(ARG "" "PREFIX;DIR;OUT" "" ${ARGN})
    file(GLOB _files CONFIGURE_DEPENDS ${ARG_DIR}/*)
    list(SORT _files)
    set(_qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"${ARG_PREFIX}\">\n")
    foreach(_f ${_files})
        get_filename_component(_alias "${_f}" NAME)
        string(APPEND _qrc "    <file alias=\"${_alias}\">${_f}</file>\n")
    endforeach()
    string(APPEND _qrc "</qresource>\n</RCC>\n")
    # Written through configure_file so an unchanged list keeps its time stamp.
    file(WRITE ${ARG_OUT}.in "${_qrc}")
    configure_file(${ARG_OUT}.in ${ARG_OUT} COPYONLY)
    set(${var} ${ARG_OUT} PARENT_SCOPE)
endfunction()
