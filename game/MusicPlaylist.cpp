/*
 * Lists the mp3 files of the music folder, then selects the entry whose title matches the saved
 * one, or the first entry if none does. The selected title goes back into the settings, so the two
 * agree.
 */
#include "game/MusicPlaylist.h"

#include "engine/MCIMusic.h"
#include "game/ProgramSettings.h"

#include <platform/files.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

void LoadMusicPlaylist(CMCIMusic& music)
{
    for (const FoundFile& found : FindFiles("data\\musics\\*.*")) {
        if (found.directory)
            continue;
        std::string name = found.name;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name.find(".mp3") == std::string::npos)
            continue;
        char path[260];
        // A name too long for the entry would list a path that is not there.
        const int length = std::snprintf(path, sizeof path, "data\\musics\\%s", name.c_str());
        // The folder takes 12 of the 259 usable characters, so names of up to 247 fit.
        if (length < 0 || length >= static_cast<int>(sizeof path))
            continue;
        // The title ends at the first dot: "01.intro.mp3" is listed as "01".
        music.AddEntry(path, name.substr(0, name.find('.')).c_str());
    }
    music.currentIndex = 0;
    for (int i = 0; i < music.playlist.count; ++i)
        if (std::strcmp(music.playlist[i].title, g_program.szMusicTitle) == 0) {
            music.currentIndex = i;
            break;
        }
    // An empty list leaves the saved title as it was.
    if (music.playlist.count > 0) {
        const char* title = music.playlist[music.currentIndex].title;
        const std::size_t n = strnlen(title, sizeof g_program.szMusicTitle - 1);
        std::memcpy(g_program.szMusicTitle, title, n);
        g_program.szMusicTitle[n] = 0;
    }
}
