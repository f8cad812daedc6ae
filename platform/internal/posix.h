// SPDX-License-Identifier: GPL-3.0-or-later
// What the core's own code shares of the POSIX file layer beyond the public
// interface of platform/files.h. A file layer for another system brings its
// own version of these beside its own implementation.
#pragma once

#include <cstddef>
#include <string>

#include "platform/error.h"

namespace meteotab {

// The error for a failed call with errno `err` on file `name`: ENOENT is
// FileNotFound when the folder part of `name` exists and InvalidFilename when
// not; ENOTDIR and ENAMETOOLONG InvalidFilename; EACCES, EPERM, EISDIR and
// EROFS AccessDenied; EMFILE and ENFILE TooManyOpenFiles; any other "I/O error
// <err>".
// Written once for every file layer (platform/replace.cpp), over the layer's
// own folderExists().
Error fileError(int err, const std::string& name);

// Whether the folder part of `name` exists as a folder: each file layer's own.
bool folderExists(const std::string& name) noexcept;

// Asks the system to back the memory [data, data + size) with huge pages, to
// save the cost of many small page faults when it is first written. Only a
// hint: nothing changes when it is refused.
void adviseHugePages(void* data, std::size_t size) noexcept;

}  // namespace meteotab
