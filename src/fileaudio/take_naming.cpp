/*
 * Builds and checks the names of new recording files. It refuses destinations that would reach a
 * device or name a folder, tests whether a path is occupied, and picks a free numbered "-take"
 * sibling. chooseTakePath asks destinationRefusal first, then calls the exists test in a loop,
 * building each next candidate with numberedSibling from the directory prefix and stem. Case
 * comparisons fold only ASCII letters.
 */
#include "fileaudio/take_naming.h"

#include "core/text_utf.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace kestravel::plugins {

namespace {
// Returns the index one past the last '\' or '/', or 0 when there is none: "a/b.wav" gives 2.
size_t nameStart(const std::u16string& path)
{
    const size_t sep = path.find_last_of(u"\\/");
    return sep == std::u16string::npos ? 0 : sep + 1;
}

// The do-while makes n = 0 still yield "0". For 305 the digits build up as "5", "05", then "305".
std::u16string decimal(uint32_t n)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}
bool isSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// upperWord must already be upper case, since only text is folded.
bool equalsUpper(std::u16string_view text, std::u16string_view upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != upperWord[i])
            return false;
    return true;
}

// "\\.\x", "\\?\GLOBALROOT..." and "\\??\x" reach devices past the file system's names.
bool isDevicePath(const std::u16string& path)
{
    if (path.size() < 4 || !isSeparator(path[0]) || !isSeparator(path[3]))
        return false;
    if (isSeparator(path[1]) && path[2] == u'.')
        return true;
    if (path[1] == u'?' && path[2] == u'?')
        return true;
    if (isSeparator(path[1]) && path[2] == u'?') {
        // Takes at most ten characters, so "\\?\GLOBALROOT\x" matches on its prefix. A shorter
        // rest fails the size check.
        const std::u16string_view rest = std::u16string_view(path).substr(4, 10);
        return equalsUpper(rest, u"GLOBALROOT");
    }
    return false;
}

bool isReservedName(std::u16string_view name)
{
    // Only the part before the first dot counts: "con.txt" becomes "con", and "NUL  .wav" becomes
    // "NUL" once its spaces go.
    name = name.substr(0, name.find(u'.'));
    while (!name.empty() && name.back() == u' ')
        name.remove_suffix(1);
    for (const std::u16string_view word : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (equalsUpper(name, word))
            return true;
    if (name.size() != 4)
        return false;
    // COM1-9 and LPT1-9; Windows counts the superscript digits too.
    const char16_t digit = name[3];
    const bool numbered = (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
                          digit == u'\u00B3';
    return numbered && (equalsUpper(name.substr(0, 3), u"COM") || equalsUpper(name.substr(0, 3), u"LPT"));
}
} // namespace

const char* destinationRefusal(const std::u16string& path)
{
    if (isDevicePath(path))
        return kReservedDeviceName;
    // A trailing separator is caught here, before the reserved-name test, because the name after
    // it is empty.
    if (!path.empty() && isSeparator(path.back()))
        return kFolderNotFile;
    if (isReservedName(std::u16string_view(path).substr(nameStart(path))))
        return kReservedDeviceName;
    return nullptr;
}

bool pathExists(const std::u16string& path)
{
    std::filesystem::path fsPath;
    try {
        fsPath = toFsPath(path);
    } catch (const std::runtime_error&) {
        return false; // a name this platform cannot spell cannot be taken
    }
    std::error_code ec;
    // Not following links: a link, even a dangling one, occupies the name.
    const auto status = std::filesystem::symlink_status(fsPath, ec);
    // An unknown status means the lookup itself failed. Throwing keeps an unreadable name from
    // being taken as free.
    if (!std::filesystem::status_known(status))
        throw std::filesystem::filesystem_error("exists", fsPath, ec);
    return status.type() != std::filesystem::file_type::not_found;
}

std::u16string directoryPrefixOf(const std::u16string& path)
{
    return path.substr(0, nameStart(path));
}

std::u16string stemOf(const std::u16string& path)
{
    const std::u16string name = path.substr(nameStart(path));
    // ".." stays whole, since rfind would otherwise cut it to ".".
    if (name == u"..")
        return name;
    const size_t dot = name.rfind(u'.');
    // A leading dot is not an extension, so ".wav" keeps ".wav" as its stem.
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::u16string numberedSibling(const std::u16string& path, const std::u16string& tag, uint32_t n)
{
    // The extension is always ".wav": "d/song.aif" with tag "-take" and n = 3 gives
    // "d/song-take3.wav".
    return directoryPrefixOf(path) + stemOf(path) + tag + decimal(n) + u".wav";
}

std::u16string chooseTakePath(const std::u16string& storedPath, const PathExistsTest& exists,
                              uint32_t limit)
{
    // A refused destination is not looked up (a device "exists"); preparing it says why.
    if (destinationRefusal(storedPath))
        return storedPath;
    std::u16string candidate = storedPath;
    // With limit 2 and every name taken, the loop tests the stored path, then take1, then take2,
    // and returns take2 once n reaches 3. A limit of 0 returns the stored path.
    for (uint32_t n = 1; exists(candidate) && n <= limit; ++n)
        candidate = numberedSibling(storedPath, u"-take", n);
    return candidate;
}

} // namespace kestravel::plugins
