// The page as a web browser is shown it: a private file that only this user can read, and the base line
// that lets the page's relative links and pictures resolve from its own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A file only this user can read, in a folder only this user can enter, which
// lives until it is removed (at the latest by the destructor). The folder is
// made on the first write, with a name nobody can guess or claim first; the
// file in it is replaced whole at every write, never written through a link.
class PrivateFile {
public:
    // bases are the folders to put the private folder in, tried in order; one
    // that another user could change (not ours or root's, or writable by
    // others without the sticky bit) is passed over. name is the file's name.
    PrivateFile(std::vector<std::string> bases, std::string name);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Makes bytes the file's whole content and returns the file's path.
    // Throws CommandError "Cannot create file <path>" when no folder or file
    // can be made, "Cannot write file <path>" when the bytes cannot be written.
    const std::string& write(std::string_view bytes);

    // Removes the file and its folder; the next write makes a new folder.
    void remove();

    // The file's path, empty before the first write.
    const std::string& path() const { return path_; }

private:
    void makeFolder();

    std::vector<std::string> bases_;
    std::string name_;
    std::string folder_;
    std::string path_;
    int folderFd_ = -1;
};

// Where a program's private temporary folders go: the runtime folder
// ($XDG_RUNTIME_DIR), else $TMPDIR, else /tmp.
std::vector<std::string> temporaryBases();

// "file://" and the absolute path, every byte but letters, digits, "-._~" and
// "/" percent-encoded, so that the URL names the path exactly in any text.
std::string fileUrl(std::string_view absolutePath);

// The page's bytes preceded by the line <base href="file:///folder/"> and CR LF.
// A byte-order mark stays first, and after a UTF-16 one the line is UTF-16 too,
// so the browser still reads the page in its own encoding.
std::string withBaseLine(std::string_view folder, std::string_view pageBytes);

// "Cannot start the web browser for <fileName>"
std::string cannotStartBrowserMessage(std::string_view fileName);

} // namespace quorvel
