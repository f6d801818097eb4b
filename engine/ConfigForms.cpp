// The compiled "btx" form of CConfig and its writers (text, scrambled text,
// C headers).
#include "engine/Config.h"

#include "engine/Bytes.h"
#include "engine/Log.h"

#include <platform/files.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The text of a configuration must stay below this many bytes: BuildText reports failure at
// 1048576 and beyond, and 1048575 still passes.
constexpr std::size_t kWriterBuffer = 1 << 20;

// A string offset of the compiled form: inside the data and ended inside it.
bool StringAt(const char* data, std::size_t size, std::uint32_t offset)
{
    // The range test comes first, so size - offset is at least 1 and memchr never looks past the
    // end. An offset equal to size is refused, even for an empty string.
    return offset < size && std::memchr(data + offset, 0, size - offset) != nullptr;
}

// Returns 1 only when the open, the write and the close all succeed. An empty body still creates
// the file, or empties an existing one.
int WriteWhole(const char* path, const char* mode, const std::vector<char>& body)
{
    std::FILE* f = OpenFile(path, mode);
    if (!f)
        return 0;
    bool ok = body.empty() || std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because buffered bytes may fail to reach the disk only at this point.
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

} // namespace

// Works in two passes over the loaded block: the first only checks, the second builds sections
// whose names, keys and values point straight into text. The block must therefore live as long as
// the sections.
void CConfig::ParseCompiled()
{
    // Check every offset before building anything: a damaged file must not
    // yield pointers outside the data.
    const std::size_t n = static_cast<std::size_t>(size);
    bool sound = n >= 8;
    std::uint64_t count = 0;
    std::uint64_t table = 0;
    if (sound) {
        count = ReadU32(text);
        // The second header word counts from the end of the 8-byte header, so 0 puts the section
        // table at offset 8. The sums are 64-bit, so a huge count cannot wrap round and pass the
        // test.
        table = 8 + static_cast<std::uint64_t>(ReadU32(text + 4));
        sound = table + count * 12 <= n;
    }
    for (std::uint64_t i = 0; sound && i < count; ++i) {
        const char* record = text + table + i * 12;
        std::uint64_t pairs = ReadU32(record + 4);
        std::uint64_t pairCount = ReadU32(record + 8);
        // Unlike the table offset, the pair offset counts from the start of the data. The check
        // also bounds pairCount by n / 8, which keeps the later cast to int in range.
        sound = StringAt(text, n, ReadU32(record)) && pairs + pairCount * 8 <= n;
        for (std::uint64_t k = 0; sound && k < pairCount; ++k) {
            const char* pair = text + pairs + k * 8;
            sound = StringAt(text, n, ReadU32(pair)) && StringAt(text, n, ReadU32(pair + 4));
        }
    }
    if (!sound) {
        std::free(text);
        text = nullptr;
        FatalError("Damaged compiled configuration", name);
    }

    for (std::uint64_t i = 0; i < count; ++i) {
        const char* record = text + table + i * 12;
        auto* section = new SConfigSection;
        section->name = text + ReadU32(record);
        const char* pairs = text + ReadU32(record + 4);
        int pairCount = static_cast<int>(ReadU32(record + 8));
        section->pairs.SetCount(pairCount);
        for (int k = 0; k < pairCount; ++k) {
            section->pairs[k].key = text + ReadU32(pairs + k * 8);
            section->pairs[k].value = text + ReadU32(pairs + k * 8 + 4);
        }
        sections.Append(section);
    }
    // The last section becomes the current one, or -1 when the data holds none.
    currentSection = sections.count - 1;
}

std::vector<BYTE> CConfig::Compile() const
{
    // Header, section table, pair tables, then the strings.
    std::size_t pairTotal = 0;
    for (const SConfigSection* s : sections)
        pairTotal += static_cast<std::size_t>(s->pairs.count);
    // The size of all tables is known before any string is added, so strings start right behind
    // them. Two sections with three pairs in total give 8 + 24 + 24 = 56, the offset of the first
    // string.
    std::size_t tables = 8 + 12 * static_cast<std::size_t>(sections.count) + 8 * pairTotal;
    std::vector<BYTE> out(tables);
    // Appends the string with its terminating zero and returns where it starts, counted from the
    // start of the output.
    auto addString = [&out](const char* s) {
        std::size_t at = out.size();
        out.insert(out.end(), s, s + std::strlen(s) + 1);
        return static_cast<std::uint32_t>(at);
    };
    PutU32(&out[0], static_cast<std::uint32_t>(sections.count));
    PutU32(&out[4], 0);
    // Pair tables follow the section table without gaps; pairAt moves on by 8 for each pair and so
    // also marks where the next section's pairs begin.
    std::size_t pairAt = 8 + 12 * static_cast<std::size_t>(sections.count);
    for (int i = 0; i < sections.count; ++i) {
        const SConfigSection* s = sections[i];
        std::size_t record = 8 + 12 * static_cast<std::size_t>(i);
        // Strings first: adding one may move the buffer.
        std::uint32_t nameAt = addString(s->name);
        PutU32(&out[record], nameAt);
        PutU32(&out[record + 4], static_cast<std::uint32_t>(pairAt));
        PutU32(&out[record + 8], static_cast<std::uint32_t>(s->pairs.count));
        for (const SConfigPair& p : s->pairs) {
            std::uint32_t keyAt = addString(p.key);
            std::uint32_t valueAt = addString(p.value);
            PutU32(&out[pairAt], keyAt);
            PutU32(&out[pairAt + 4], valueAt);
            pairAt += 8;
        }
    }
    return out;
}

bool CConfig::BuildText(bool crlf, std::vector<char>& out) const
{
    const char* end = crlf ? "\r\n" : "\n";
    std::string text;
    for (const SConfigSection* s : sections) {
        text += '[';
        text += s->name;
        text += ']';
        text += end;
        for (const SConfigPair& p : s->pairs) {
            text += p.key;
            text += " = ";
            text += p.value;
            text += end;
        }
        text += end;
    }
    // The text is handed over even when the result is false; the plain text branch of Save writes
    // it without looking at the limit.
    out.assign(text.begin(), text.end());
    return text.size() < kWriterBuffer;
}

int CConfig::SaveHeader(const char* path, bool scrambled) const
{
    std::vector<char> body;
    if (!BuildText(true, body))
        return 0;
    if (scrambled)
        Scramble(reinterpret_cast<BYTE*>(body.data()), body.size(), ScrambleKey(this));

    std::string file(path);
    std::size_t slash = file.find_last_of("/\\");
    // The guard and array names come from the file name without its directories: "data/menu.h"
    // becomes "MENU_H", giving the array szMENU_H.
    std::string id = slash == std::string::npos ? file : file.substr(slash + 1);
    std::size_t dot = id.find('.');
    if (dot != std::string::npos)
        id[dot] = '_';
    for (char& c : id)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');

    std::FILE* f = OpenFile(path, "wt");
    if (!f)
        return 0;
    std::fprintf(f, "#ifndef __%s__INCLUDED__\n", id.c_str());
    std::fprintf(f, "#define __%s__INCLUDED__\n\n", id.c_str());
    std::fprintf(f, "#pragma warning( disable : 4305 4309 )\n\n");
    // One element more than the body, for the closing 0 that ends the text as a C string.
    std::fprintf(f, "static char sz%s[%d] = {", id.c_str(), static_cast<int>(body.size()) + 1);
    for (std::size_t p = 0; p < body.size(); ++p) {
        if (p % 16 == 0)
            std::fprintf(f, "\n\t");
        // The cast through BYTE keeps a character above 0x7f at two digits; a negative char would
        // otherwise print as 0xffffff80.
        std::fprintf(f, "0x%02x, ", static_cast<unsigned>(static_cast<BYTE>(body[p])));
    }
    std::fprintf(f, "0\n };\n\n");
    std::fprintf(f, "#pragma warning( default : 4305 4309 )\n\n");
    std::fprintf(f, "#endif //__%s__INCLUDED__\n", id.c_str());
    return std::fclose(f) == 0 ? 1 : 0;
}

int CConfig::Save(const char* path)
{
    std::string file(path);
    std::size_t dot = file.rfind('.');
    // The extension is lower-cased and padded with blanks to eight characters, so the comparisons
    // below must include the blanks. A path without a dot stays blank, matches no form and returns
    // 1 without writing.
    char ext[9] = "        ";
    if (dot != std::string::npos) {
        for (std::size_t i = 0; i < 8 && dot + 1 + i < file.size(); ++i) {
            char c = file[dot + 1 + i];
            ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }

    if (std::strcmp(ext, "ltx     ") == 0) {
        std::vector<char> body;
        BuildText(false, body);
        return WriteWhole(path, "wt", body);
    }
    if (std::strcmp(ext, "binary  ") == 0) {
        std::vector<char> body;
        if (!BuildText(true, body))
            return 0;
        // Scrambled bytes may look like line ends, so the CR LF pairs are put in beforehand and
        // the file is opened in binary mode.
        Scramble(reinterpret_cast<BYTE*>(body.data()), body.size(), ScrambleKey(this));
        return WriteWhole(path, "wb", body);
    }
    if (std::strcmp(ext, "h       ") == 0)
        return SaveHeader(path, false);
    if (std::strcmp(ext, "hcript  ") == 0)
        return SaveHeader((file.substr(0, dot) + ".h").c_str(), true);
    return 1;
}
