# Finds lib3ds 1.x, which ships no pkg-config or CMake package file.
# Defines Lib3ds_FOUND and the imported target Lib3ds::Lib3ds.
# lib3ds 2 moved to a single lib3ds.h with another API, so lib3ds/file.h picks the 1.x series.

find_path(Lib3ds_INCLUDE_DIR lib3ds/file.h)
find_library(Lib3ds_LIBRARY NAMES 3ds)
mark_as_advanced(Lib3ds_INCLUDE_DIR Lib3ds_LIBRARY)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Lib3ds
    REQUIRED_VARS Lib3ds_LIBRARY Lib3ds_INCLUDE_DIR
    REASON_FAILURE_MESSAGE
        "lib3ds 1.3 (header lib3ds/file.h, library lib3ds) is needed for 3DS models. On Debian install lib3ds-dev (bash tools/setup.sh does), or set Lib3ds_INCLUDE_DIR and Lib3ds_LIBRARY.")

if(Lib3ds_FOUND AND NOT TARGET Lib3ds::Lib3ds)
    add_library(Lib3ds::Lib3ds UNKNOWN IMPORTED)
    set_target_properties(Lib3ds::Lib3ds PROPERTIES
        IMPORTED_LOCATION "${Lib3ds_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Lib3ds_INCLUDE_DIR}")
endif()
