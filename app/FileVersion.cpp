/*
 * Builds the dotted three-part version from the build's version macros.
 */
#include "app/FileVersion.h"

#include "platform/text/Format.h"

std::string ProgramFileVersion() {
    return Format("%d.%d.%d", {ORLIVO_VERSION_MAJOR, ORLIVO_VERSION_MINOR, ORLIVO_VERSION_PATCH});
}
