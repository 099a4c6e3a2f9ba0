#pragma once
// Small text files of the platform client: key=value settings and line lists, with
// atomic replacement.
#include <map>
#include <string>
#include <vector>

namespace host::client {

std::map<std::string, std::string> ReadKeyValues(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
// Writes to a temporary file beside the target, flushes it and renames it over the
// target, so readers see either the old or the new list, never a torn one.
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines);
bool MakeFolders(const std::string& path);

}  // namespace host::client
