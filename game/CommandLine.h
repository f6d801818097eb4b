// The program's command line: a lower-cased copy of at most 255 characters,
// searched for its options wherever they stand.
#pragma once

struct CommandLine {
    bool bLight = false;
    bool bWidthOverride = false;
    int iWidth = 0;
};

CommandLine ParseCommandLine(const char* line);
