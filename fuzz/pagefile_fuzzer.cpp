// Fuzzes page files: any bytes, opened and saved, come back unchanged in their encoding except that every
// line break is CR LF (as code units in UTF-16).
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

// Written apart from the core on purpose: CR LF, a lone CR and a lone LF each become CR LF. unit
// is the size of a character unit in bytes (2 in UTF-16), bigEndian its byte order; a CR or LF is
// a whole unit of that value.
std::string expectedFile(std::string_view bytes, std::size_t unit, bool bigEndian)
{
    const auto isUnit = [&](std::size_t i, char c) {
        if (unit == 1)
            return bytes[i] == c;
        return i + 1 < bytes.size() && bytes[i + (bigEndian ? 1 : 0)] == c && bytes[i + (bigEndian ? 0 : 1)] == 0;
    };
    const std::string cr = unit == 1 ? "\r" : bigEndian ? std::string("\0\r", 2) : std::string("\r\0", 2);
    const std::string lf = unit == 1 ? "\n" : bigEndian ? std::string("\0\n", 2) : std::string("\n\0", 2);
    std::string out(bytes.substr(0, unit == 1 ? 0 : 2)); // the byte-order mark
    for (std::size_t i = out.size(); i < bytes.size(); i += unit) {
        if (isUnit(i, '\r')) {
            out += cr + lf;
            if (i + unit < bytes.size() && isUnit(i + unit, '\n'))
                i += unit;
        } else if (isUnit(i, '\n')) {
            out += cr + lf;
        } else {
            out += bytes.substr(i, unit);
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

void writeRaw(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorvel::PageEncoding;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const fs::path in = workFolder() / "in.html";
    writeRaw(in, bytes);
    const quorvel::PageText page = quorvel::readPageFile(in.string());
    check(page.encoding == quorvel::detectEncoding(bytes), "the page opens in the encoding its bytes have");
    const bool utf16 = page.encoding == PageEncoding::Utf16Le || page.encoding == PageEncoding::Utf16Be;
    const std::string expected = expectedFile(bytes, utf16 ? 2 : 1, page.encoding == PageEncoding::Utf16Be);

    const std::string fileName = (workFolder() / "page.html").string();
    quorvel::writePageFile(fileName, page.text, page.encoding);
    check(fileBytes(fileName) == expected, "the saved file is the opened one with CR LF line breaks");
    // A Windows-1252 page that starts with the bytes of a UTF-16 byte-order mark and is odd in
    // length can become even by its line breaks and then read as UTF-16: its bytes are still kept.
    const quorvel::PageText again = quorvel::readPageFile(fileName);
    if (again.encoding == page.encoding)
        check(again.text == page.text, "the saved file opens as the same page");
    else
        check(page.encoding == PageEncoding::Windows1252 && bytes.size() >= 2 &&
                  ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)),
              "only a page that starts like UTF-16 opens in another encoding after a save");
    check(quorvel::normalizeLineBreaks(page.text) == page.text, "an opened page has CR LF line breaks only");
    return 0;
}
