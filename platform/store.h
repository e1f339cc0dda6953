// The file layer stores are read through (the Messages store's SQLite database).
#pragma once

namespace store {

// The name of the SQLite file layer (VFS) to open stores with, registered on first use; nullptr
// for SQLite's own default.
const char* fileLayer();

}  // namespace store
