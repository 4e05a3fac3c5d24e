// Fuzzes page files: any bytes, opened and saved, come back unchanged in their encoding except that every
// line break is CR LF (as code units in UTF-16).
#include "core/lexicon.h"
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
// is the size of a character unit in bytes (2 in UTF-16), bigEndian its byte order, mark the size
// of the byte-order mark kept at the start; a CR or LF is a whole unit of that value, and a byte
// left over after the last whole unit stays as it is.
std::string expectedFile(std::string_view bytes, std::size_t unit, bool bigEndian, std::size_t mark)
{
    const auto isUnit = [&](std::size_t i, char c) {
        if (unit == 1)
            return bytes[i] == c;
        return i + 1 < bytes.size() && bytes[i + (bigEndian ? 1 : 0)] == c && bytes[i + (bigEndian ? 0 : 1)] == 0;
    };
    const std::string cr = unit == 1 ? "\r" : bigEndian ? std::string("\0\r", 2) : std::string("\r\0", 2);
    const std::string lf = unit == 1 ? "\n" : bigEndian ? std::string("\0\n", 2) : std::string("\n\0", 2);
    std::string out(bytes.substr(0, mark));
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

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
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
    const PageEncoding e = page.encoding;
    const bool withMark = e == PageEncoding::Utf16Le || e == PageEncoding::Utf16Be;
    const bool utf16 = withMark || e == PageEncoding::Utf16LeNoBom || e == PageEncoding::Utf16BeNoBom;
    const bool bigEndian = e == PageEncoding::Utf16Be || e == PageEncoding::Utf16BeNoBom;
    const std::string expected = expectedFile(bytes, utf16 ? 2 : 1, bigEndian, withMark ? 2 : 0);
    if (bytes.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        check(withMark, "a file with a UTF-16 byte-order mark opens as UTF-16, whatever follows it");

    const std::string fileName = (workFolder() / "page.html").string();
    quorvel::writePageFile(fileName, page.text, page.encoding);
    const std::string saved = fileBytes(fileName);
    check(saved == expected, "the saved file is the opened one with CR LF line breaks");
    // Line breaks that grew can push an ASCII page's declaration past the bytes browsers read (the
    // text stays the same), or make a page of another encoding clean UTF-16 without a mark.
    const quorvel::PageText again = quorvel::readPageFile(fileName);
    const bool asciiEither = isAscii(page.text) && (e == PageEncoding::Windows1252 || e == PageEncoding::Utf8) &&
                             (again.encoding == PageEncoding::Windows1252 || again.encoding == PageEncoding::Utf8);
    if (again.encoding == e || asciiEither)
        check(again.text == page.text, "the saved file opens as the same page");
    else
        check(saved != bytes &&
                  (again.encoding == PageEncoding::Utf16LeNoBom || again.encoding == PageEncoding::Utf16BeNoBom),
              "only a page whose line breaks made it clean UTF-16 opens in another encoding after a save");
    check(quorvel::withCrLfLineBreaks(page.text) == page.text, "an opened page has CR LF line breaks only");
    return 0;
}
