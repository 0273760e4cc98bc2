// The program's version block: what Explorer's properties and installers
// read from the executable. The About box shows the same version text.
#ifndef KORVAN_RES_VERSION_INFO_H
#define KORVAN_RES_VERSION_INFO_H

#include "korvan_version.h"

struct VersionInfo {
    int fileVersion[4];  // major, minor, build, revision; the product's is the same
    const char* versionText;
    const char* companyName;
    const char* fileDescription;
    const char* internalName;
    const char* originalFilename;
    const char* productName;
    const char* legalCopyright;
};

inline constexpr VersionInfo kVersionInfo{
    {KORVAN_VERSION_MAJOR, KORVAN_VERSION_MINOR, KORVAN_VERSION_PATCH, 0},
    KORVAN_VERSION_TEXT,
    "Tavo",
    "Korvan clock utility",
    "Korvan",
    "korvan.exe",
    "Korvan",
    "Copyright (C) 2026 Tavo",
};

#endif  // KORVAN_RES_VERSION_INFO_H
