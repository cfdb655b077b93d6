# Run after juceaide: its getNamedResource compares only a 32-bit hash of the name, so any string
# with a colliding hash would return a resource. The generated lookup is renamed and wrapped by
# one that first requires the exact, case-sensitive name.
#   cmake -DTABLE=<path of BinaryData1.cpp> -P EmbedResources.cmake

file(READ "${TABLE}" source)

string(FIND "${source}" "getNamedResourceByHash" alreadyDone)
if(NOT alreadyDone EQUAL -1)
    return()
endif()

string(REPLACE "const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)"
               "static const char* getNamedResourceByHash (const char* resourceNameUTF8, int& numBytes)"
               source "${source}")
string(REPLACE "if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
               "if (resourceNameUTF8 != nullptr && strcmp (namedResourceList[i], resourceNameUTF8) == 0)"
               source "${source}")

string(APPEND source "
namespace BinaryData
{
const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
{
    numBytes = 0;
    if (getNamedResourceOriginalFilename (resourceNameUTF8) == nullptr)
        return nullptr;
    return getNamedResourceByHash (resourceNameUTF8, numBytes);
}
}
")

file(WRITE "${TABLE}" "${source}")
