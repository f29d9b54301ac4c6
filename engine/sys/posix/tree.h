// Reading and writing files inside a folder tree without ever following a
// symbolic link: for tools that unpack outside data into a folder (a link
// planted in the folder must not redirect a write elsewhere) or pack a tree
// (a link must not pull in a file from outside it).
#pragma once

#include <string>

namespace sys {

// Writes data to the file at `relative` ("a/b/c.txt", "/" between folders)
// below `folder`. The folder itself must not be a link; every folder on the
// way is opened (or made) with links refused, and the data go to a fresh
// temporary file created exclusively beside the target, which is then
// renamed over the name, so a link already standing at the name is replaced,
// never written through. Returns 0, or an errno value: ELOOP when the folder
// or a component of the path is a link, EINVAL when the relative path is
// empty, absolute or holds "." or ".." components or empty ones.
int WriteFileBeneath(const std::string& folder, const std::string& relative, const std::string& data);

// Reads a whole regular file, refusing a link at the last component (ELOOP)
// and anything that is not a regular file (EISDIR for a folder, EINVAL for
// others). Returns 0 or an errno value.
int ReadRegularFile(const std::string& path, std::string& out);

}  // namespace sys
