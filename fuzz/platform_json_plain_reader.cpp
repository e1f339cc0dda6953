// The plain JSON reader (the one pim-helper links) on any bytes: the same checks as platform_json,
// which covers the simdjson reader. The build links this target with the plain reader, so
// json::parse is the plain reader itself: one reading serves as both, instead of reading each text
// twice to compare a reader with itself.
#define FUZZ_JSON_READER_IS_PLAIN 1
#include "platform_json.cpp"
