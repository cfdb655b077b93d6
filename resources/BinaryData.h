#pragma once

// The table of embedded resources by name.
namespace BinaryData
{
extern const char* namedResourceList[];
extern const char* originalFilenames[];
const int namedResourceListSize = 0;
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData
