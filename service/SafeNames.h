#pragma once
// Checks for every name that arrives in a request and could end up in a path
// or a host name. Stored files live under numeric folders; only a checked
// file name is ever appended to such a folder.
#include <string>

namespace service {

// One path component: not empty, at most 255 bytes, valid UTF-8, not "." or
// "..", no "/" or "\" (so neither a way up nor an absolute path), no control
// characters. False with a reason a user can read.
bool CheckNameComponent(const std::string& name, std::string* reason);

// The kind folders of an album that uploads may write to.
bool IsKindFolder(const std::string& kind);

// "serverDir/kind" of an upload; false with a reason for any other form.
bool SplitUploadDirectory(const std::string& directory, std::string* serverDir, std::string* kind,
                          std::string* reason);

// Account names become host-name labels: 2 to 25 letters, digits or "-",
// not starting or ending with "-", and not one of the service's own labels.
bool IsValidUserName(const std::string& name);
bool IsReservedUserName(const std::string& name);
bool IsValidEmail(const std::string& email);
// A password typed by a person: printable ASCII and the Central European
// letters the client allows, at most 128 characters.
bool IsValidPasswordText(const std::string& password);

// The label of the album catalogue's host name.
constexpr const char* kCatalogueLabel = "katalog";

}  // namespace service
