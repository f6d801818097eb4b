/*
 * Reads configuration text into sections of key and value pairs, and answers typed queries on
 * them. The parser cuts the loaded text up in place, so the names and values it stores are
 * pointers into that one block, which must live as long as the sections. Queries go through
 * FindSection and FindPair, which search from the end, so a later duplicate overrides an earlier
 * one. FindSection also remembers the section it found, and RemoveSection depends on that. The
 * typed getters copy a value into a local buffer, pick an element of its comma list and convert
 * it.
 */
#include "engine/Config.h"

#include "engine/Bytes.h"
#include "engine/Files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <locale.h>

// The row with the null name ends the table; the lookups stop there.
const SNameValue BoolTable[] = {
    {"false", 0}, {"true", 1}, {"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1}, {nullptr, 0},
};

// GetIntVariable and GetFloatVariable read the "variables" section of this object and answer zero
// while it is null.
CConfig* pSystemConfig = nullptr;

namespace {

// Space and the codes 9 to 13, tab to carriage return, fixed here so that the locale has no say.
bool IsBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

void LowerInPlace(char* s)
{
    for (; *s; ++s)
        *s = AsciiLower(*s);
}

bool EqualNoCase(const char* a, const char* b)
{
    return CompareNoCase(a, b) == 0;
}

// Copies at most 255 characters and always ends the copy.
void CopyBounded(char* out, const char* in)
{
    std::size_t n = std::strlen(in);
    if (n > kConfigValueSize - 1)
        n = kConfigValueSize - 1;
    std::memcpy(out, in, n);
    out[n] = 0;
}

// atol and atof of the C locale, whatever locale the process runs in.
int ParseInt(const char* s)
{
    // Parsing stops at the first character that is no digit, so "12,7" gives 12 and a list element
    // can be passed without cutting it off. Text without a number gives 0.
    long v = std::strtol(s, nullptr, 10);
    // Matters where long is wider than int: 3000000000 becomes INT_MAX instead of wrapping to a
    // negative number.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

float ParseFloat(const char* s)
{
    // Made on the first call and kept for the life of the process.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return static_cast<float>(strtod_l(s, nullptr, cLocale));
}

} // namespace

// --- string functions

char* TrimLeft(char* text)
{
    char* p = text;
    while (IsBlank(*p))
        ++p;
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    if (p != text)
        std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* TrimRight(char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1]))
        text[--n] = 0;
    return text;
}

char* Trim(char* text)
{
    return TrimLeft(TrimRight(text));
}

// The text after the first dot, not the last: "a.b.ltx" gives "b.ltx". Null when there is no dot.
const char* GetExtension(const char* path)
{
    const char* dot = std::strchr(path, '.');
    return dot ? dot + 1 : nullptr;
}

// Elements count from 0. The result points into value and runs on to its end: element 1 of
// "10,20,30" is "20,30". Use CopyListElement to cut it at the comma. Null means that the list is
// too short, while an empty element is still found.
const char* FindListElement(const char* value, int n)
{
    if (n < 0)
        return nullptr;
    const char* p = value;
    for (int i = 0; i < n; ++i) {
        p = std::strchr(p, ',');
        if (!p)
            return nullptr;
        ++p;
    }
    return p;
}

// out must hold kConfigValueSize bytes; a longer element is cut to fit.
char* CopyListElement(char* out, const char* element)
{
    std::size_t n = 0;
    while (element[n] && element[n] != ',' && n < kConfigValueSize - 1)
        ++n;
    std::memcpy(out, element, n);
    out[n] = 0;
    return out;
}

// Counts commas plus one, so an empty value still has one element.
int GetListCount(const char* value)
{
    int count = 1;
    for (const char* p = value; *p; ++p)
        if (*p == ',')
            ++count;
    return count;
}

// The default stands in only for an element past the end of the list. In "a,,b" item 1 exists and
// comes back empty.
char* GetListItem(char* out, const char* value, int n, const char* def)
{
    const char* element = FindListElement(value, n);
    if (element)
        CopyListElement(out, element);
    else
        CopyBounded(out, def);
    return Trim(out);
}

// -1 means that the word is not in the table, so a row whose value is -1 could not be told from a
// miss.
int LookupName(const SNameValue* table, const char* word)
{
    for (; table->name; ++table)
        if (EqualNoCase(table->name, word))
            return table->value;
    return -1;
}

int LookupListItem(const SNameValue* table, const char* value, int n)
{
    char item[kConfigValueSize];
    const char* element = FindListElement(value, n);
    if (!element)
        return -1;
    return LookupName(table, Trim(CopyListElement(item, element)));
}

void ReplaceChar(char* text, char from, char to)
{
    for (; *text; ++text)
        if (*text == from)
            *text = to;
}

// --- the text grammar

void CConfig::ParseText()
{
    // Every CR and LF ends a string; the text becomes a run of lines.
    for (int i = 0; i < size; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = 0;

    SConfigSection* open = nullptr;
    char* end = text + size;
    for (char* line = text, *next; line < end; line = next) {
        // Found before the comment and the trailing blanks are cut off. Those cuts write zeros
        // into the line, and a later strlen would stop at them and take the rest of a comment for
        // a new line.
        next = line + std::strlen(line) + 1;
        if (char* comment = std::strchr(line, ';'))
            *comment = 0;
        // Trim in place without moving the text: names point into it.
        char* first = line;
        while (IsBlank(*first))
            ++first;
        TrimRight(first);
        // Also drops the empty string that lies between the CR and the LF of one line end.
        if (!*first)
            continue;

        if (first[0] == '[') {
            auto* section = new SConfigSection;
            std::size_t n = std::strlen(first);
            // The name drops the first and the last character, whatever it is.
            first[n - 1] = 0;
            section->name = n >= 2 ? first + 1 : first + n - 1;
            LowerInPlace(section->name);
            sections.Append(section);
            open = section;
            continue;
        }
        // Pairs ahead of the first section header belong nowhere and are dropped.
        if (!open)
            continue;
        SConfigPair pair;
        // The search skips the first character, so a key is never empty: "=x" becomes a key "=x"
        // with no value. The first sign found splits the line, and "a=b=c" gives the value "b=c".
        char* eq = std::strchr(first + 1, '=');
        if (eq) {
            *eq = 0;
            pair.key = first;
            TrimRight(pair.key);
            pair.value = eq + 1;
            while (IsBlank(*pair.value))
                ++pair.value;
        } else {
            pair.key = first;
            // Points at the terminator of the key, so the value is an empty string and not null.
            pair.value = first + std::strlen(first);
        }
        // Only the key is folded; the value keeps its case.
        LowerInPlace(pair.key);
        open->pairs.Append(pair);
    }
    // The last section is the first one FindSection tries; with no sections this is -1, which its
    // range check rejects.
    currentSection = sections.count - 1;
}

// --- construction

CConfig::CConfig(const char* path, int flag, int kind)
{
    // With kind 1 the path argument is the configuration text itself; with kind 0 it names a file.
    // Any other kind leaves the object empty.
    if (kind == 1) {
        // The text is parsed in a copy: the caller's string stays as it was.
        std::snprintf(name, sizeof name, "%s", "Char buffer");
        std::size_t n = std::strlen(path);
        BYTE* copy = static_cast<BYTE*>(std::malloc(n + 1));
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, path, n + 1);
        Load(copy, n, true, FormText);
        return;
    }
    if (kind != 0)
        return;
    std::snprintf(name, sizeof name, "%s", path);
    LowerInPlace(name);
    EForm form = FormNone;
    if (const char* dot = std::strchr(path, '.')) {
        char ext[9];
        // Pads or cuts the extension to exactly eight characters, which is why the names below
        // carry trailing blanks. It is taken from path, not from the lower-cased name, so the
        // comparison is case-sensitive.
        std::snprintf(ext, sizeof ext, "%-8.8s", dot + 1);
        if (std::strcmp(ext, "ltx     ") == 0)
            form = FormText;
        else if (std::strcmp(ext, "binary  ") == 0)
            form = FormScrambled;
        else if (std::strcmp(ext, "btx     ") == 0)
            form = FormCompiled;
    }
    // An unknown extension leaves the configuration empty without reading the file.
    if (form == FormNone)
        return;
    DWORD length = 0;
    bool owned = false;
    BYTE* data = LoadFile(path, length, owned);
    Load(data, length, owned, form);
}

CConfig::CConfig(const void* bytes, int length, int word, int kind)
{
    std::snprintf(name, sizeof name, "%s", "Char buffer");
    // A negative length has to be refused here, since the cast below would turn it into a huge
    // size.
    if ((kind != 1 && kind != 3) || length < 0)
        return;
    CConfig::EForm form = kind == 1 ? FormText : FormScrambled;
    // The cast only drops const: data that is not owned is copied by Load and not written to.
    Load(static_cast<BYTE*>(const_cast<void*>(bytes)), static_cast<std::size_t>(length), false, form);
}

CConfig::CConfig(const void* bytes, std::size_t length, EForm form)
{
    std::snprintf(name, sizeof name, "%s", "Char buffer");
    if (form != FormNone)
        Load(static_cast<BYTE*>(const_cast<void*>(bytes)), length, false, form);
}

// Takes the data as the object's text (copied, with an end of text, when not
// owned) and parses it in its form.
void CConfig::Load(BYTE* data, std::size_t length, bool owned, EForm form)
{
    // size is an int, so longer data is refused and the object stays empty. An owned block is
    // freed even then, because Load takes it over in every case.
    if (length > INT_MAX - 1) {
        if (owned)
            std::free(data);
        return;
    }
    if (owned) {
        text = reinterpret_cast<char*>(data);
    } else {
        text = static_cast<char*>(std::malloc(length + 1));
        if (!text)
            throw std::bad_alloc();
        // Empty data may come with a null pointer, which memcpy must not be given.
        if (length)
            std::memcpy(text, data, length);
    }
    // An owned block needs one spare byte past its length for this. The terminator is what stops
    // strlen on the last line in ParseText.
    text[length] = 0;
    size = static_cast<int>(length);
    switch (form) {
    case FormText:
        ParseText();
        break;
    case FormScrambled:
        // Works in the object's own block and has to come first, as ParseText looks for line ends
        // in the plain text.
        Unscramble(reinterpret_cast<BYTE*>(text), length, ScrambleKey(this));
        ParseText();
        break;
    case FormCompiled:
        ParseCompiled();
        break;
    case FormNone:
        break;
    }
}

CConfig::~CConfig()
{
    for (SConfigSection* s : sections)
        delete s;
    // The block comes from malloc, so it goes back through free.
    std::free(text);
}

// --- lookups

SConfigSection* CConfig::FindSection(const char* section)
{
    // Tries the section of the last hit first, since queries tend to come in runs on one section.
    // The range check covers -1, the state with nothing remembered.
    if (currentSection >= 0 && currentSection < sections.count &&
        EqualNoCase(sections[currentSection]->name, section))
        return sections[currentSection];
    for (int i = sections.count - 1; i >= 0; --i) {
        if (EqualNoCase(sections[i]->name, section)) {
            // On every successful return currentSection is the index of the result.
            currentSection = i;
            return sections[i];
        }
    }
    return nullptr;
}

SConfigPair* CConfig::FindPair(const char* section, const char* key)
{
    SConfigSection* s = FindSection(section);
    if (!s)
        return nullptr;
    // Backwards, so that the last of several equal keys counts.
    for (int i = s->pairs.count - 1; i >= 0; --i)
        if (EqualNoCase(s->pairs[i].key, key))
            return &s->pairs[i];
    return nullptr;
}

bool CConfig::SectionExists(const char* section)
{
    return FindSection(section) != nullptr;
}

bool CConfig::GetString(const char* section, const char* key, char* buffer)
{
    return CopyValue(section, key, buffer);
}

// buffer must hold kConfigValueSize bytes. A missing key leaves it as an empty string, and only
// the result tells that from an empty value.
bool CConfig::CopyValue(const char* section, const char* key, char* buffer)
{
    SConfigPair* pair = FindPair(section, key);
    if (!pair) {
        buffer[0] = 0;
        return false;
    }
    CopyBounded(buffer, pair->value);
    return true;
}

// Hands out the stored value itself, without the 255 character limit of GetString. It belongs to
// the configuration and must not be used after that is destroyed.
bool CConfig::GetStringPtr(const char* section, const char* key, const char** value)
{
    SConfigPair* pair = FindPair(section, key);
    *value = pair ? pair->value : nullptr;
    return pair != nullptr;
}

// Lines count from 0 in the order they were added, and duplicate keys are listed too.
bool CConfig::GetLinePtr(const char* section, int n, const char** key, const char** value)
{
    SConfigSection* s = FindSection(section);
    if (!s || n < 0 || n >= s->pairs.count) {
        *key = *value = nullptr;
        return false;
    }
    *key = s->pairs[n].key;
    *value = s->pairs[n].value;
    return true;
}

bool CConfig::GetLine(const char* section, int n, char* key, char* value)
{
    const char* k;
    const char* v;
    if (!GetLinePtr(section, n, &k, &v)) {
        key[0] = value[0] = 0;
        return false;
    }
    CopyBounded(key, k);
    CopyBounded(value, v);
    return true;
}

int CConfig::GetLineCount(const char* section)
{
    SConfigSection* s = FindSection(section);
    return s ? s->pairs.count : 0;
}

void CConfig::RemoveSection(const char* section)
{
    SConfigSection* s = FindSection(section);
    if (!s)
        return;
    // FindSection has just left the index of s in currentSection.
    sections.RemoveAt(currentSection);
    delete s;
    // The remembered index would now name another section.
    currentSection = -1;
}

// The target gets the same pointer, not a copy. The section still belongs to this object and goes
// away with it or with RemoveSection.
void CConfig::CollectSection(const char* section, CDynArray<SConfigSection*>& target)
{
    if (SConfigSection* s = FindSection(section))
        target.Append(s);
}

// --- typed getters

int CConfig::GetInt(const char* section, const char* key, int def, int element)
{
    // def survives when the key or the element is missing. An element that is present but holds no
    // number gives 0, not def.
    int v = def;
    ReadInt(section, key, &v, element);
    return v;
}

float CConfig::GetFloat(const char* section, const char* key, float def, int element)
{
    float v = def;
    ReadFloat(section, key, &v, element);
    return v;
}

// The result points into buffer, so the caller must keep buffer alive while using it. Null stands
// for a missing key as well as for a list that is too short.
const char* CConfig::CopyElement(const char* section, const char* key, int element, char* buffer)
{
    return CopyValue(section, key, buffer) ? FindListElement(buffer, element) : nullptr;
}

bool CConfig::ReadInt(const char* section, const char* key, int* out, int element)
{
    char buffer[kConfigValueSize];
    const char* e = CopyElement(section, key, element, buffer);
    if (e)
        *out = ParseInt(e);
    return e != nullptr;
}

// Adds bits to what *out already holds: 1 with a value of 4 becomes 5. A miss leaves it as it was.
bool CConfig::ReadIntOr(const char* section, const char* key, int* out, int element)
{
    int v = 0;
    if (!ReadInt(section, key, &v, element))
        return false;
    *out |= v;
    return true;
}

bool CConfig::ReadFloat(const char* section, const char* key, float* out, int element)
{
    char buffer[kConfigValueSize];
    const char* e = CopyElement(section, key, element, buffer);
    if (e)
        *out = ParseFloat(e);
    return e != nullptr;
}

// *out is set in any case; the result tells whether the number came from the configuration.
bool CConfig::ReadFloatDefault(const char* section, const char* key, float* out, float def, int element)
{
    *out = def;
    return ReadFloat(section, key, out, element);
}

// defaultRow is an index into the table, not a value. It is used for a missing key and for an
// unknown word alike. The whole value is compared, so a list matches no single word.
int CConfig::GetEnum(const char* section, const char* key, const SNameValue* table, int defaultRow)
{
    char buffer[kConfigValueSize];
    if (CopyValue(section, key, buffer)) {
        for (const SNameValue* row = table; row->name; ++row)
            if (EqualNoCase(row->name, buffer))
                return row->value;
    }
    return table[defaultRow].value;
}

namespace {

// The sum of the table values of the elements, up to the first empty one.
int SumFlags(const char* value, const SNameValue* table)
{
    int sum = 0;
    char item[kConfigValueSize];
    for (int n = 0;; ++n) {
        const char* element = FindListElement(value, n);
        if (!element)
            break;
        Trim(CopyListElement(item, element));
        if (!item[0])
            break;
        int v = LookupName(table, item);
        // Unknown words are skipped. The values are added, not or-ed, so a word given twice counts
        // twice: "on,on" with BoolTable gives 2.
        if (v != -1)
            sum += v;
    }
    return sum;
}

} // namespace

// The default row is for a missing key only; a key with an empty value gives 0.
int CConfig::GetFlags(const char* section, const char* key, const SNameValue* table, int defaultRow)
{
    char buffer[kConfigValueSize];
    if (!CopyValue(section, key, buffer))
        return table[defaultRow].value;
    return SumFlags(buffer, table);
}

// *out keeps its old content when the key is missing. The result is 0 in both cases.
int CConfig::ReadFlags(const char* section, const char* key, const SNameValue* table, int* out)
{
    char buffer[kConfigValueSize];
    if (CopyValue(section, key, buffer))
        *out = SumFlags(buffer, table);
    return 0;
}

namespace {

DWORD PackColor(const char* value)
{
    DWORD c[4];
    for (int i = 0; i < 4; ++i) {
        const char* e = FindListElement(value, i);
        // Missing components are 0, alpha included: "255,128,0" packs to 0x00FF8000. Components
        // are not limited to 255, and a larger one carries into its neighbour.
        c[i] = e ? static_cast<DWORD>(ParseInt(e)) : 0;
    }
    // r, g, b, a -> a r g b
    return c[3] * 0x1000000u + c[0] * 0x10000u + c[1] * 0x100u + c[2];
}

} // namespace

DWORD CConfig::GetColor(const char* section, const char* key, DWORD def)
{
    char buffer[kConfigValueSize];
    if (!CopyValue(section, key, buffer))
        return def;
    return PackColor(buffer);
}

bool CConfig::ReadColor(const char* section, const char* key, BYTE out[4])
{
    char buffer[kConfigValueSize];
    if (!CopyValue(section, key, buffer))
        return false;
    DWORD c = PackColor(buffer);
    // Lowest byte first, so out is in the order b, g, r, a: "255,128,0,64" gives 0, 128, 255, 64.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(c >> (8 * i));
    return true;
}

// A missing key leaves out untouched, while a short list fills up with zeros: "1,2" read as three
// floats gives 1, 2, 0.
bool CConfig::ReadFloats(const char* section, const char* key, float* out, int count)
{
    char buffer[kConfigValueSize];
    if (!CopyValue(section, key, buffer))
        return false;
    for (int i = 0; i < count; ++i) {
        const char* e = FindListElement(buffer, i);
        out[i] = e ? ParseFloat(e) : 0.0f;
    }
    return true;
}

bool CConfig::ReadVec2(const char* section, const char* key, float out[2])
{
    return ReadFloats(section, key, out, 2);
}

// x, y and z are used together, and only when the key is missing; a short list gets zeros from
// ReadFloats instead. The result is true either way.
bool CConfig::GetVec3(const char* section, const char* key, float out[3], float x, float y, float z)
{
    if (!ReadVec3(section, key, out)) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
    return true;
}

bool CConfig::ReadVec3(const char* section, const char* key, float out[3])
{
    return ReadFloats(section, key, out, 3);
}

bool CConfig::ReadVec4(const char* section, const char* key, float out[4])
{
    return ReadFloats(section, key, out, 4);
}

int CConfig::GetIntVariable(const char* name)
{
    return pSystemConfig ? pSystemConfig->GetInt("variables", name, 0, 0) : 0;
}

float CConfig::GetFloatVariable(const char* name)
{
    return pSystemConfig ? pSystemConfig->GetFloat("variables", name, 0.0f, 0) : 0.0f;
}
