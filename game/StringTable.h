// The program's string table: texts by id, compiled in from data-src/strings.txt
// and registered as the program module's strings, so that every module (the
// engine, the menu library) finds them through the program's handle.
#pragma once

// Makes the table the running program's strings; the program entry calls it first.
void RegisterStringTable();

// The text of string id, or null when it is missing or empty. The text stays
// valid until the next call (one shared buffer, as callers expect).
const char* LoadResString(int id);
