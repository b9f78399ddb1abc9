#pragma once
#include <cstddef>

// Files of resources/ compiled into the program. The name is the path below
// resources/ ("config/orvnrc"); returns null (size 0) when there is none.
// Every resource is followed by a zero byte that its size does not count.
const unsigned char* find_resource(const char* name, size_t* size);
