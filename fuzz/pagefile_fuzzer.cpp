// Fuzzes page files: any bytes, loaded and saved, come back unchanged except that every line break is CR LF.
#include "core/pagefile.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using quorvel::fuzz::check;
namespace fs = std::filesystem;

// Written apart from the core on purpose: CR LF, a lone CR and a lone LF each become CR LF.
std::string expectedText(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// One folder for the whole run, in TMPDIR: scripts/fuzz.sh points it at a scratch folder in memory,
// since every save is flushed to disk, and removes the folder afterwards.
const fs::path& workFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "a work folder can be made");
        return fs::path(pattern);
    }();
    return folder;
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string expected = expectedText(bytes);

    const std::string text = quorvel::normalizeLineBreaks(bytes);
    check(text == expected, "the text is the bytes with every line break as CR LF");

    const std::string fileName = (workFolder() / "page.html").string();
    quorvel::writePageFile(fileName, text);
    check(fileBytes(fileName) == expected, "the saved file holds the text's bytes exactly");
    check(quorvel::readPageFile(fileName) == expected, "reading the saved file gives the same text");
    return 0;
}
