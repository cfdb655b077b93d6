#include "resources/BinaryData.h"

// Until the resource generator lands, nothing is embedded.
namespace BinaryData
{
const char* namedResourceList[] = { nullptr };
const char* originalFilenames[] = { nullptr };

const char* getNamedResource (const char*, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char*) { return nullptr; }
} // namespace BinaryData
