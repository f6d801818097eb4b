// The program's string table: texts by id, compiled in from data-src/strings.txt.
#pragma once

// The text of string id, or null when it is missing or empty. The text stays
// valid until the next call (one shared buffer, as callers expect).
const char* LoadResString(int id);
