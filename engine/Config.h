// CConfig: a configuration of [section] and key = value lines, read whole from
// an .ltx text, a scrambled ".binary" text, a compiled "btx" file or text in
// memory. Section and key names compare without regard to case; a later
// section of the same name hides an earlier one and the last duplicate key
// wins. Every typed getter has a default. The object owns its text; every
// name and value points into it.
#pragma once

#include "engine/DynArray.h"

#include <platform/types.h>

#include <vector>

struct SConfigPair {
    char* key;   // lower-case for text forms
    char* value; // case kept
};

struct SConfigSection {
    char* name;
    CDynArray<SConfigPair> pairs;
};

// A row of a GetEnum or GetFlags table; tables end with a row whose name is null.
struct SNameValue {
    const char* name;
    int value;
};

// false/true, off/on, no/yes: the table of every yes/no key, default row 0.
extern const SNameValue BoolTable[];

// Names, keys and values handed to callers fit in buffers of this size.
constexpr int kConfigValueSize = 256;

class CConfig {
public:
    enum EForm { FormNone, FormText, FormScrambled, FormCompiled };

    // kind 0: the form from the path's extension ("ltx", "binary", "btx"),
    // read through LoadFile; kind 1: path is itself configuration text. The
    // flag is ignored.
    CConfig(const char* path, int flag, int kind);
    // Text in memory: kind 1 plain text, kind 3 scrambled text; other kinds
    // give an empty configuration.
    CConfig(const void* bytes, int length, int word, int kind);
    // Bytes of any form, for the data tools.
    CConfig(const void* bytes, std::size_t length, EForm form);
    ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    bool SectionExists(const char* section);
    bool GetString(const char* section, const char* key, char* buffer);
    bool GetStringPtr(const char* section, const char* key, const char** value);
    bool GetLine(const char* section, int n, char* key, char* value);
    bool GetLinePtr(const char* section, int n, const char** key, const char** value);
    int GetLineCount(const char* section);
    void RemoveSection(const char* section);
    // The section stays owned by this configuration.
    void CollectSection(const char* section, CDynArray<SConfigSection*>& target);

    int GetInt(const char* section, const char* key, int def, int element = 0);
    float GetFloat(const char* section, const char* key, float def, int element = 0);
    bool ReadInt(const char* section, const char* key, int* out, int element = 0);
    bool ReadIntOr(const char* section, const char* key, int* out, int element = 0);
    bool ReadFloat(const char* section, const char* key, float* out, int element = 0);
    bool ReadFloatDefault(const char* section, const char* key, float* out, float def, int element = 0);
    int GetEnum(const char* section, const char* key, const SNameValue* table, int defaultRow);
    int GetFlags(const char* section, const char* key, const SNameValue* table, int defaultRow);
    int ReadFlags(const char* section, const char* key, const SNameValue* table, int* out);
    DWORD GetColor(const char* section, const char* key, DWORD def);
    bool ReadColor(const char* section, const char* key, BYTE out[4]);
    bool ReadVec2(const char* section, const char* key, float out[2]);
    bool GetVec3(const char* section, const char* key, float out[3], float x, float y, float z);
    bool ReadVec3(const char* section, const char* key, float out[3]);
    bool ReadVec4(const char* section, const char* key, float out[4]);
    // Element 0 of the key in section "variables" of the system configuration.
    static int GetIntVariable(const char* name);
    static float GetFloatVariable(const char* name);

    // Writes the form named by the path's last extension: "ltx" text,
    // "binary" scrambled text, "h" a C header of the text, "hcript" a header
    // of the scrambled text written as .h. Non-zero when it wrote or had
    // nothing to write.
    int Save(const char* path);
    // The compiled "btx" form of this configuration.
    std::vector<BYTE> Compile() const;
    // The configuration as text ("[name]", "key = value" lines, an empty line
    // after each section), with CR LF or LF line ends; false when it reaches
    // the 1 MiB that the scrambled and header writers allow.
    bool BuildText(bool crlf, std::vector<char>& text) const;

    const char* Name() const { return name; }
    int SectionCount() const { return sections.count; }
    const SConfigSection* Section(int i) const { return sections[i]; }

private:
    void Load(BYTE* data, std::size_t length, bool owned, EForm form);
    void ParseText();
    void ParseCompiled();
    SConfigSection* FindSection(const char* section);
    SConfigPair* FindPair(const char* section, const char* key);
    bool CopyValue(const char* section, const char* key, char* buffer);
    // Element n of the value copied into buffer, or null.
    const char* CopyElement(const char* section, const char* key, int element, char* buffer);
    // Elements 0..count-1 as floats, a missing one read as 0.
    bool ReadFloats(const char* section, const char* key, float* out, int count);
    int SaveHeader(const char* path, bool scrambled) const;

    int currentSection = -1;
    CDynArray<SConfigSection*> sections;
    char* text = nullptr; // std::malloc block
    int size = 0;
    char name[256] = {};
};

// The system configuration ("system.binary"), set by the program entry.
extern CConfig* pSystemConfig;

// The scrambling key: crypt_key of section application in the system
// configuration, else the built-in default (a build setting). The default
// key is used for the system configuration itself.
std::vector<BYTE> ScrambleKey(const CConfig* forObject);
const std::vector<BYTE>& DefaultScrambleKey();
// stored = reverse_bits(plain) ^ k, and back, key bytes in turn.
void Scramble(BYTE* data, std::size_t length, const std::vector<BYTE>& key);
void Unscramble(BYTE* data, std::size_t length, const std::vector<BYTE>& key);

char* TrimLeft(char* text);
char* TrimRight(char* text);
char* Trim(char* text);
// The text behind the first '.', or null.
const char* GetExtension(const char* path);
// Element n of a comma list, or null when the value has fewer commas.
const char* FindListElement(const char* value, int n);
// The element up to the next comma, untrimmed, cut to 255 characters.
char* CopyListElement(char* out, const char* element);
int GetListCount(const char* value);
// Element n trimmed, or def trimmed when the value has fewer elements.
char* GetListItem(char* out, const char* value, int n, const char* def);
// The value of the first row whose name equals word, -1 when none.
int LookupName(const SNameValue* table, const char* word);
int LookupListItem(const SNameValue* table, const char* value, int n);
void ReplaceChar(char* text, char from, char to);
