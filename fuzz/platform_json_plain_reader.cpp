// The plain JSON reader (the one pim-helper links) on any bytes: the same checks as platform_json,
// which covers the simdjson reader. The build links this target with the plain reader.
#include "platform_json.cpp"
